// A Windows host in miniature (32 or 64 bits), as an archive manager uses the plug-in: it
// loads the DLL, finds the ten exports by name and by ordinal, checks that
// they clean up their own arguments (on 32 bits), walks the whole tree and extracts it
// with a __stdcall callback; then one file on its own, twice (the second
// time it exists), and the volume into a folder where a file blocks a folder.
// With --full-disk it extracts one file onto a disk too small for it instead;
// with --names it extracts the volume once per thread code page (1252, 932,
// 1251, set by SetThreadLocale) into DEST\en, DEST\ja and DEST\ru, keeping
// a file that exists, and prints each name as the host reads it, in UTF-8.
// With --bulk it opens a large image, expands every directory and reads
// every item's folder path as a list view does, takes the totals, deletes
// every item one at a time and prints what it counted and the peak memory
// of its process.
//
// Usage: host_program DLL IMAGE WHOLE_DEST SINGLE_DEST SINGLE_NAME BLOCKED_DEST
//        host_program DLL --full-disk IMAGE FULL_DEST BIG_NAME OTHER_DEST SMALL_NAME
//        host_program DLL --names IMAGE DEST
//        host_program DLL --bulk IMAGE
// each DEST a folder that ends in a backslash.
// Prints one line per item and per callback call (names as the DLL gives
// them, in the ANSI code page) and exits non-zero at the first fault.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "torva.h"

// Where the DLL writes pNode, which the header must agree with.
#ifdef _WIN64
constexpr size_t NODE_OFFSET = 280;
static_assert(sizeof(ItemRecord) == 288, "the 64-bit record is 288 bytes");
#else
constexpr size_t NODE_OFFSET = 276;
static_assert(sizeof(ItemRecord) == 280, "the 32-bit record is 280 bytes");
#endif
static_assert(offsetof(ItemRecord, pNode) == NODE_OFFSET, "pNode is the last field");

namespace {

const char* const EXPORT_NAMES[10] = {
    "TORVA_CloseFile",   "TORVA_DeleteNode",  "TORVA_ExpandTree",     "TORVA_ExtractISO",  "TORVA_GetFirstChild",
    "TORVA_GetFullPath", "TORVA_GetItemInfo", "TORVA_GetNextSibling", "TORVA_GetRootItem", "TORVA_OpenFile",
};

struct Exports {
  decltype(&TORVA_CloseFile) pCloseFile;
  decltype(&TORVA_DeleteNode) pDeleteNode;
  decltype(&TORVA_ExpandTree) pExpandTree;
  decltype(&TORVA_ExtractISO) pExtractISO;
  decltype(&TORVA_GetFirstChild) pGetFirstChild;
  decltype(&TORVA_GetFullPath) pGetFullPath;
  decltype(&TORVA_GetItemInfo) pGetItemInfo;
  decltype(&TORVA_GetNextSibling) pGetNextSibling;
  decltype(&TORVA_GetRootItem) pGetRootItem;
  decltype(&TORVA_OpenFile) pOpenFile;
};

Exports g_dll;
const char* g_pszPhase = "";

void Require(bool bOk, const char* pszWhat) {
  if (bOk) return;
  std::printf("FAIL: %s\n", pszWhat);
  std::exit(1);
}

template <class Pointer>
void Bind(HMODULE hDll, int nOrdinal, Pointer* ppfn) {
  FARPROC pByName = GetProcAddress(hDll, EXPORT_NAMES[nOrdinal - 1]);
  FARPROC pByOrdinal = GetProcAddress(hDll, MAKEINTRESOURCEA(nOrdinal));
  Require(pByName != nullptr, EXPORT_NAMES[nOrdinal - 1]);
  Require(pByName == pByOrdinal, "an export's ordinal is not its place in the alphabet");
  *ppfn = reinterpret_cast<Pointer>(reinterpret_cast<void*>(pByName));
}

void BindAll(HMODULE hDll) {
  Bind(hDll, 1, &g_dll.pCloseFile);
  Bind(hDll, 2, &g_dll.pDeleteNode);
  Bind(hDll, 3, &g_dll.pExpandTree);
  Bind(hDll, 4, &g_dll.pExtractISO);
  Bind(hDll, 5, &g_dll.pGetFirstChild);
  Bind(hDll, 6, &g_dll.pGetFullPath);
  Bind(hDll, 7, &g_dll.pGetItemInfo);
  Bind(hDll, 8, &g_dll.pGetNextSibling);
  Bind(hDll, 9, &g_dll.pGetRootItem);
  Bind(hDll, 10, &g_dll.pOpenFile);
  Require(GetProcAddress(hDll, MAKEINTRESOURCEA(11)) == nullptr, "an eleventh export");
}

#ifndef _WIN64
// Bytes that a call of a one-argument function leaves on the stack: 0 when
// the callee removes its argument, as the standard calling convention has it.
uint32_t LeftOnStack(const void* pfn, uint32_t nArgument) {
  uint32_t nLeft;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %2\n\t"
      "call *%1\n\t"
      "movl %%esi, %%eax\n\t"
      "subl %%esp, %%eax\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(nLeft)
      : "r"(pfn), "r"(nArgument)
      : "ecx", "edx", "esi", "memory", "cc");
  return nLeft;
}

void CheckCallingConvention() {
  Require(LeftOnStack(reinterpret_cast<const void*>(g_dll.pGetFirstChild), 0) == 0, "GetFirstChild is not __stdcall");
  const char* pszMissing = "Z:\\no such folder\\no such image.iso";
  Require(LeftOnStack(reinterpret_cast<const void*>(g_dll.pOpenFile), reinterpret_cast<uint32_t>(pszMissing)) == 0,
          "OpenFile is not __stdcall");
  Require(g_dll.pCloseFile() == RESULT_OK, "CloseFile after a failed OpenFile");
}
#else
// 64-bit Windows has one calling convention, in which the caller owns the stack.
void CheckCallingConvention() {}
#endif

void ListTree(ItemRecord* pItem) {
  for (; pItem; pItem = g_dll.pGetNextSibling(pItem)) {
    const char* pszPath = g_dll.pGetFullPath(pItem);
    if (pItem->bDirectory) {
      const int32_t nAdded = g_dll.pExpandTree(pItem);
      Require(nAdded >= 0 || nAdded == RESULT_ALREADY_EXPANDED, "ExpandTree");
      std::printf("item|%s|%s|dir\n", pszPath ? pszPath : "", pItem->szName);
      // The host's own copy of a record names the item as well.
      ItemRecord copy = *pItem;
      ListTree(g_dll.pGetFirstChild(&copy));
    } else {
      std::printf("item|%s|%s|%lu\n", pszPath ? pszPath : "", pItem->szName, static_cast<unsigned long>(pItem->dwSize));
    }
  }
}

int32_t TORVA_CALL OnExtract(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  std::printf("%s|%s|%lu|%ld\n", g_pszPhase, pRecord->szName, static_cast<unsigned long>(nBytesDone),
              static_cast<long>(nCode));
  return 0;
}

ItemRecord* FindChild(ItemRecord* pParent, const char* pszName) {
  for (ItemRecord* pItem = g_dll.pGetFirstChild(pParent); pItem; pItem = g_dll.pGetNextSibling(pItem))
    if (std::strcmp(pItem->szName, pszName) == 0) return pItem;
  return nullptr;
}

ItemRecord* OpenAndFind(const char* pszImage, const char* pszName) {
  Require(g_dll.pOpenFile(pszImage) == RESULT_OK, "OpenFile");
  ItemRecord* pRoot = g_dll.pGetRootItem();
  Require(pRoot && g_dll.pExpandTree(pRoot) >= 0, "ExpandTree of the root");
  ItemRecord* pItem = FindChild(pRoot, pszName);
  Require(pItem != nullptr, "the file is not in the root");
  return pItem;
}

// Prints the size of what a failed extraction left; opening it with no
// sharing at all proves that the DLL holds no handle to it any more.
void ReportPartialFile(const std::string& path) {
  HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Require(hFile != INVALID_HANDLE_VALUE, "the partial file is missing or still open");
  LARGE_INTEGER size;
  Require(GetFileSizeEx(hFile, &size) != 0, "GetFileSizeEx");
  CloseHandle(hFile);
  std::printf("partial|%lld\n", static_cast<long long>(size.QuadPart));
}

// A full disk fails the extraction as a bad image would: the image object is
// reset, and the next image opens and extracts as usual.
int FullDisk(char** argv) {
  const char* pszImage = argv[3];
  volatile unsigned char bCancel = 0;
  g_pszPhase = "full";
  ItemRecord* pBig = OpenAndFind(pszImage, argv[5]);
  Require(g_dll.pExtractISO(pBig, argv[4], &bCancel, 0, OnExtract) == RESULT_BAD_IMAGE,
          "ExtractISO onto a full disk did not fail as a bad image");
  Require(g_dll.pGetRootItem() == nullptr, "the image object still has a tree");
  ReportPartialFile(std::string(argv[4]) + argv[5]);
  g_pszPhase = "other";
  ItemRecord* pSmall = OpenAndFind(pszImage, argv[7]);
  Require(g_dll.pExtractISO(pSmall, argv[6], &bCancel, 0, OnExtract) == RESULT_OK, "ExtractISO after the full disk");
  Require(g_dll.pCloseFile() == RESULT_OK, "CloseFile");
  std::printf("done\n");
  return 0;
}

// The record's name read in the thread's code page, as a host shows it.
std::string ThreadNameAsUtf8(const char* pszName) {
  wchar_t wide[260] = {};
  MultiByteToWideChar(CP_THREAD_ACP, 0, pszName, -1, wide, 260);
  char utf8[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

int32_t TORVA_CALL OnExtractKeeping(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  std::printf("%s|%s|%lu|%ld\n", g_pszPhase, ThreadNameAsUtf8(pRecord->szName).c_str(),
              static_cast<unsigned long>(nBytesDone), static_cast<long>(nCode));
  return nCode == EXTRACT_EXISTS ? ANSWER_SKIP : 0;
}

int ThreadCodePages(char** argv) {
  struct Run {
    const char* pszTag;
    LANGID nLanguage;
    UINT nCodePage;
  };
  const Run runs[] = {{"en", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1252},
                      {"ja", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), 932},
                      {"ru", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), 1251}};
  volatile unsigned char bCancel = 0;
  for (const Run& run : runs) {
    Require(SetThreadLocale(MAKELCID(run.nLanguage, SORT_DEFAULT)) != 0, "SetThreadLocale");
    char szCodePage[8] = {};
    GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, szCodePage, sizeof szCodePage);
    Require(static_cast<UINT>(std::atoi(szCodePage)) == run.nCodePage, "the thread's code page");
    // The destination is the process's text whatever the thread's code page.
    const std::string dest = std::string(argv[4]) + run.pszTag + "\\";
    Require(CreateDirectoryA(dest.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryA");
    g_pszPhase = run.pszTag;
    Require(g_dll.pOpenFile(argv[3]) == RESULT_OK, "OpenFile");
    Require(g_dll.pExtractISO(nullptr, dest.c_str(), &bCancel, 1, OnExtractKeeping) == RESULT_OK, "ExtractISO");
    Require(g_dll.pCloseFile() == RESULT_OK, "CloseFile");
  }
  std::printf("done\n");
  return 0;
}

struct BulkCounts {
  unsigned long nDirs = 0, nFiles = 0, nPaths = 0, nDeleted = 0;
};

void ListEverything(ItemRecord* pItem, BulkCounts* pCounts) {
  for (; pItem; pItem = g_dll.pGetNextSibling(pItem)) {
    if (g_dll.pGetFullPath(pItem)) ++pCounts->nPaths;
    if (!pItem->bDirectory) {
      ++pCounts->nFiles;
      continue;
    }
    ++pCounts->nDirs;
    Require(g_dll.pExpandTree(pItem) >= 0, "ExpandTree");
    ListEverything(g_dll.pGetFirstChild(pItem), pCounts);
  }
}

// Children first, then the item, each with its own call.
void DeleteEverything(ItemRecord* pDirectory, BulkCounts* pCounts) {
  while (ItemRecord* pChild = g_dll.pGetFirstChild(pDirectory)) {
    if (pChild->bDirectory) DeleteEverything(pChild, pCounts);
    Require(g_dll.pDeleteNode(pChild->pNode) == RESULT_OK, "DeleteNode");
    ++pCounts->nDeleted;
  }
}

int Bulk(char** argv) {
  Require(g_dll.pOpenFile(argv[3]) == RESULT_OK, "OpenFile");
  ItemRecord* pRoot = g_dll.pGetRootItem();
  Require(pRoot && g_dll.pExpandTree(pRoot) >= 0, "ExpandTree of the root");
  BulkCounts counts;
  ListEverything(g_dll.pGetFirstChild(pRoot), &counts);
  uint32_t nFiles = 0, nBytes = 0;
  Require(g_dll.pGetItemInfo(pRoot, &nFiles, &nBytes) == RESULT_OK, "GetItemInfo");
  DeleteEverything(pRoot, &counts);
  Require(g_dll.pGetFirstChild(pRoot) == nullptr, "the root still has items");
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  Require(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) != 0, "GetProcessMemoryInfo");
  Require(g_dll.pCloseFile() == RESULT_OK, "CloseFile");
  std::printf("bulk|%lu dirs|%lu files|%lu paths|%lu deleted\n", counts.nDirs, counts.nFiles, counts.nPaths,
              counts.nDeleted);
  std::printf("totals|%lu|%lu\n", static_cast<unsigned long>(nFiles), static_cast<unsigned long>(nBytes));
  std::printf("peak|%lu KiB\n", static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bFullDisk = argc == 8 && std::strcmp(argv[2], "--full-disk") == 0;
  const bool bNames = argc == 5 && std::strcmp(argv[2], "--names") == 0;
  const bool bBulk = argc == 4 && std::strcmp(argv[2], "--bulk") == 0;
  Require(argc == 7 || bFullDisk || bNames || bBulk,
          "usage: host_program DLL IMAGE WHOLE_DEST SINGLE_DEST SINGLE_NAME BLOCKED_DEST");
  Require(GetACP() == 1252, "the ANSI code page is not 1252");
  HMODULE hDll = LoadLibraryA(argv[1]);
  Require(hDll != nullptr, "LoadLibraryA");
  BindAll(hDll);
  CheckCallingConvention();
  if (bFullDisk) return FullDisk(argv);
  if (bNames) return ThreadCodePages(argv);
  if (bBulk) return Bulk(argv);

  Require(g_dll.pOpenFile(argv[2]) == RESULT_OK, "OpenFile");
  ItemRecord* pRoot = g_dll.pGetRootItem();
  Require(pRoot && pRoot->bDirectory && pRoot->pNode, "GetRootItem");
  Require(reinterpret_cast<unsigned char*>(pRoot) + NODE_OFFSET == reinterpret_cast<unsigned char*>(&pRoot->pNode),
          "pNode offset");
  std::printf("root|%s\n", pRoot->szName);
  Require(g_dll.pExpandTree(pRoot) >= 0, "ExpandTree of the root");
  ListTree(g_dll.pGetFirstChild(pRoot));
  uint32_t nFiles = 0, nBytes = 0;
  Require(g_dll.pGetItemInfo(pRoot, &nFiles, &nBytes) == RESULT_OK, "GetItemInfo");
  std::printf("totals|%lu|%lu\n", static_cast<unsigned long>(nFiles), static_cast<unsigned long>(nBytes));

  volatile unsigned char bCancel = 0;
  g_pszPhase = "whole";
  Require(g_dll.pExtractISO(nullptr, argv[3], &bCancel, 1, OnExtract) == RESULT_OK, "ExtractISO of the volume");
  ItemRecord* pSingle = FindChild(pRoot, argv[5]);
  Require(pSingle != nullptr, "the single file is not in the root");
  g_pszPhase = "single";
  Require(g_dll.pExtractISO(pSingle, argv[4], &bCancel, 0, OnExtract) == RESULT_OK, "ExtractISO of one file");
  g_pszPhase = "again";
  Require(g_dll.pExtractISO(pSingle, argv[4], &bCancel, 0, OnExtract) == RESULT_OK, "ExtractISO of an existing file");
  g_pszPhase = "blocked";
  Require(g_dll.pExtractISO(nullptr, argv[6], &bCancel, 1, OnExtract) == RESULT_OK, "ExtractISO with a blocked folder");

  Require(g_dll.pDeleteNode(pSingle->pNode) == RESULT_OK, "DeleteNode");
  Require(FindChild(g_dll.pGetRootItem(), argv[5]) == nullptr, "a deleted item is still there");
  Require(g_dll.pCloseFile() == RESULT_OK, "CloseFile");
  Require(g_dll.pCloseFile() == RESULT_NO_IMAGE, "second CloseFile");
  FreeLibrary(hDll);
  std::printf("done\n");
  return 0;
}
