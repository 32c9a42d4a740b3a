// The ten exports: thin frames over the image object. Nothing the library
// raises ever reaches the host.
#include <new>

#include "plugin/FileISO.h"
#include "torva.h"

namespace {

CFileISO* g_pImage = nullptr;

CNode* NodeOf(const ItemRecord* pItem) { return static_cast<CNode*>(pItem->pNode); }

// The frame of the exports that read the image: a failure of the file (or
// exhausted memory) closes and resets the image object.
template <class Work>
int32_t Reading(Work work) noexcept {
  try {
    return work();
  } catch (...) {
    g_pImage->CloseAndReset();
    return RESULT_BAD_IMAGE;
  }
}

// The frame of the others: a failure gives their "nothing" value.
template <class Result, class Work>
Result Quietly(Result nothing, Work work) noexcept {
  try {
    return work();
  } catch (...) {
    return nothing;
  }
}

}  // namespace

extern "C" {

int32_t TORVA_CALL TORVA_OpenFile(const char* pszPath) {
  if (!g_pImage) {
    g_pImage = new (std::nothrow) CFileISO;
    if (!g_pImage) return RESULT_BAD_IMAGE;
  }
  g_pImage->CloseAndReset();
  return Reading([&] { return g_pImage->OpenImagePath(pszPath); });
}

int32_t TORVA_CALL TORVA_CloseFile(void) {
  if (!g_pImage) return RESULT_NO_IMAGE;
  g_pImage->CloseAndReset();
  delete g_pImage;
  g_pImage = nullptr;
  return RESULT_OK;
}

ItemRecord* TORVA_CALL TORVA_GetRootItem(void) {
  if (!g_pImage || !g_pImage->GetTree()) return nullptr;
  CNode* pRoot = g_pImage->GetTree()->GetRoot();
  return pRoot ? Quietly<ItemRecord*>(nullptr, [&] { return pRoot->FillItemRecord(); }) : nullptr;
}

ItemRecord* TORVA_CALL TORVA_GetFirstChild(ItemRecord* pItem) {
  if (!g_pImage || !pItem) return nullptr;
  CNode* pChild = NodeOf(pItem)->GetFirstChild();
  return pChild ? Quietly<ItemRecord*>(nullptr, [&] { return pChild->FillItemRecord(); }) : nullptr;
}

ItemRecord* TORVA_CALL TORVA_GetNextSibling(ItemRecord* pItem) {
  if (!g_pImage || !pItem) return nullptr;
  CNode* pNext = NodeOf(pItem)->GetNextSibling();
  return pNext ? Quietly<ItemRecord*>(nullptr, [&] { return pNext->FillItemRecord(); }) : nullptr;
}

int32_t TORVA_CALL TORVA_GetItemInfo(ItemRecord* pItem, uint32_t* pnFiles, uint32_t* pnBytes) {
  if (!g_pImage) return RESULT_NO_IMAGE;
  if (!pItem) return RESULT_NO_ITEM;
  CNode* pNode = NodeOf(pItem);
  return Reading([&] {
    ItemTotals totals{pNode->GetDataLength(), 1};
    if (pNode->IsDirectory()) totals = g_pImage->GetTotals(pNode);
    *pnFiles = totals.nFiles;
    *pnBytes = totals.nBytes;
    return RESULT_OK;
  });
}

const char* TORVA_CALL TORVA_GetFullPath(ItemRecord* pItem) {
  if (!g_pImage || !pItem) return nullptr;
  return Quietly<const char*>(nullptr, [&] { return g_pImage->GetFullPath(NodeOf(pItem)); });
}

int32_t TORVA_CALL TORVA_ExpandTree(ItemRecord* pItem) {
  if (!g_pImage) return RESULT_NO_IMAGE;
  if (!pItem) return RESULT_NO_ITEM;
  return Reading([&] {
    uint32_t nIgnored = 0;
    return g_pImage->ExpandNode(NodeOf(pItem), &nIgnored);
  });
}

int32_t TORVA_CALL TORVA_DeleteNode(void* pNode) {
  if (!g_pImage) return RESULT_NO_IMAGE;
  if (g_pImage->GetTree()) g_pImage->GetTree()->DeleteNode(static_cast<CNode*>(pNode));
  return RESULT_OK;
}

int32_t TORVA_CALL TORVA_ExtractISO(ItemRecord* pItem, const char* pszDest, const volatile unsigned char* pbCancel,
                                    int32_t bSubFolders, PFNEXTRACTCALLBACK pfnCallback) {
  if (!g_pImage) return RESULT_NO_IMAGE;
  if (!pItem && !g_pImage->GetTree()) return RESULT_NO_IMAGE;
  // Without a destination every file would land in the file system's root.
  if (!pszDest) return RESULT_NO_IMAGE;
  CNode* pNode = pItem ? NodeOf(pItem) : g_pImage->GetTree()->GetRoot();
  return Reading([&] {
    g_pImage->GetTotals(pNode);
    g_pImage->SetCallback(pfnCallback);
    g_pImage->ForgetAnswers();
    g_pImage->ExtractItem(pbCancel, bSubFolders, pNode, pszDest);
    return RESULT_OK;
  });
}

}  // extern "C"
