// The plug-in as the host sees it: the ten exports, reached through
// function pointers of the types that torva.h declares.
#pragma once

#include <string>

#include "DynamicLibrary.h"
#include "torva.h"

class CPlugIn {
 public:
  // Loads the plug-in from path, or when path is empty from TORVA_PLUGIN or
  // beside the program. False with a reason when it or an export is missing.
  bool Load(const std::string& path, std::string& error);
  // The file loaded, as it was named.
  const std::string& Path() const { return m_path; }
  // The release the plug-in carries, or empty when it names none.
  std::string Version() const;

  int32_t OpenFile(const char* pszPath) const { return m_pfnOpenFile(pszPath); }
  int32_t CloseFile() const { return m_pfnCloseFile(); }
  ItemRecord* GetRootItem() const { return m_pfnGetRootItem(); }
  ItemRecord* GetFirstChild(ItemRecord* pItem) const { return m_pfnGetFirstChild(pItem); }
  ItemRecord* GetNextSibling(ItemRecord* pItem) const { return m_pfnGetNextSibling(pItem); }
  int32_t GetItemInfo(ItemRecord* pItem, uint32_t* pnFiles, uint32_t* pnBytes) const {
    return m_pfnGetItemInfo(pItem, pnFiles, pnBytes);
  }
  const char* GetFullPath(ItemRecord* pItem) const { return m_pfnGetFullPath(pItem); }
  int32_t ExpandTree(ItemRecord* pItem) const { return m_pfnExpandTree(pItem); }
  int32_t DeleteNode(void* pNode) const { return m_pfnDeleteNode(pNode); }
  int32_t ExtractISO(ItemRecord* pItem, const char* pszDest, const volatile unsigned char* pbCancel,
                     int32_t bSubFolders, PFNEXTRACTCALLBACK pfnCallback) const {
    return m_pfnExtractISO(pItem, pszDest, pbCancel, bSubFolders, pfnCallback);
  }

 private:
  template <typename T>
  bool Bind(T& pfn, const char* pszName, std::string& error);

  CDynamicLibrary m_library;
  std::string m_path;
  decltype(&TORVA_OpenFile) m_pfnOpenFile = nullptr;
  decltype(&TORVA_CloseFile) m_pfnCloseFile = nullptr;
  decltype(&TORVA_GetRootItem) m_pfnGetRootItem = nullptr;
  decltype(&TORVA_GetFirstChild) m_pfnGetFirstChild = nullptr;
  decltype(&TORVA_GetNextSibling) m_pfnGetNextSibling = nullptr;
  decltype(&TORVA_GetItemInfo) m_pfnGetItemInfo = nullptr;
  decltype(&TORVA_GetFullPath) m_pfnGetFullPath = nullptr;
  decltype(&TORVA_ExpandTree) m_pfnExpandTree = nullptr;
  decltype(&TORVA_DeleteNode) m_pfnDeleteNode = nullptr;
  decltype(&TORVA_ExtractISO) m_pfnExtractISO = nullptr;
};
