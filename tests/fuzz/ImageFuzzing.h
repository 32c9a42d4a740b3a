// What the image fuzz targets share: each run writes the input to an image
// file, opens it, walks and expands the whole tree, asks for totals and
// folder paths of every item, deletes a few nodes and extracts the volume
// into a fresh folder, then checks that nothing was created beside that
// folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "torva.h"

namespace image_fuzzing {

namespace fs = std::filesystem;

// Bounds on one run's work, so that a wide tree costs time in proportion
// to the limits rather than to what the image claims.
constexpr size_t MAX_ITEMS = 4000;
constexpr int MAX_FILES_EXTRACTED = 200;
constexpr uint32_t MAX_BYTES_PER_FILE = 1u << 20;
constexpr size_t DELETIONS = 3;

struct Workspace {
  fs::path base;   // holds the image and the run folder, nothing else
  fs::path image;  // base/image.iso
  fs::path run;    // base/run, holding only dest
  fs::path dest;   // base/run/dest
};

inline const Workspace& GetWorkspace() {
  static const Workspace workspace = [] {
    std::string pattern = (fs::temp_directory_path() / "torva-fuzz-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) std::abort();
    Workspace w;
    w.base = pattern;
    w.image = w.base / "image.iso";
    w.run = w.base / "run";
    w.dest = w.run / "dest";
    // Removed at exit; a crash leaves it for the post-mortem.
    std::atexit([] { fs::remove_all(GetWorkspace().base); });
    return w;
  }();
  return workspace;
}

inline volatile unsigned char g_bCancel = 0;
inline int g_nFilesStarted = 0;

inline int32_t TORVA_CALL Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  if (pRecord->szName[255] != 0) std::abort();
  if (nCode == EXTRACT_PROGRESS && nBytesDone == 0 && ++g_nFilesStarted >= MAX_FILES_EXTRACTED) g_bCancel = 1;
  if (nCode == EXTRACT_PROGRESS && nBytesDone > MAX_BYTES_PER_FILE) return ANSWER_STOP;
  return 0;
}

// Every item once, breadth first, expanding each directory on the way.
inline std::vector<ItemRecord*> WalkAll() {
  std::vector<ItemRecord*> items;
  ItemRecord* pRoot = TORVA_GetRootItem();
  if (!pRoot) return items;
  items.push_back(pRoot);
  for (size_t n = 0; n < items.size() && items.size() < MAX_ITEMS; ++n) {
    ItemRecord* pItem = items[n];
    if (pItem->szName[255] != 0) std::abort();
    if (pItem->bDirectory) TORVA_ExpandTree(pItem);
    for (ItemRecord* pChild = TORVA_GetFirstChild(pItem); pChild && items.size() < MAX_ITEMS;
         pChild = TORVA_GetNextSibling(pChild))
      items.push_back(pChild);
  }
  return items;
}

inline void Query(const std::vector<ItemRecord*>& items) {
  for (ItemRecord* pItem : items) {
    uint32_t nFiles = 0, nBytes = 0;
    // Totals of the root expand everything; those of the others add nothing new.
    if (TORVA_GetItemInfo(pItem, &nFiles, &nBytes) == RESULT_BAD_IMAGE) return;
    if (const char* pszPath = TORVA_GetFullPath(pItem)) (void)std::string(pszPath);
  }
}

// Deletes a few items picked by the last bytes of the input, walking the
// tree again after each deletion since records below a deleted item go too.
// The root (index 0) is never one of them.
inline void DeleteSome(const uint8_t* pData, size_t nSize) {
  for (size_t nRound = 1; nRound <= DELETIONS && nRound <= nSize; ++nRound) {
    const std::vector<ItemRecord*> items = WalkAll();
    if (items.size() < 2) return;
    TORVA_DeleteNode(items[1 + pData[nSize - nRound] % (items.size() - 1)]->pNode);
  }
}

inline void CheckNothingOutside(const Workspace& w) {
  for (const fs::directory_entry& entry : fs::directory_iterator(w.base))
    if (entry.path() != w.image && entry.path() != w.run) {
      std::fprintf(stderr, "created outside the destination: %s\n", entry.path().c_str());
      std::abort();
    }
  for (const fs::directory_entry& entry : fs::directory_iterator(w.run))
    if (entry.path() != w.dest) {
      std::fprintf(stderr, "created outside the destination: %s\n", entry.path().c_str());
      std::abort();
    }
}

inline void RunImage(const uint8_t* pData, size_t nSize) {
  const Workspace& w = GetWorkspace();
  {
    std::ofstream out(w.image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
  }
  fs::remove_all(w.run);
  fs::create_directories(w.dest);
  if (TORVA_OpenFile(w.image.c_str()) == RESULT_OK) {
    std::vector<ItemRecord*> items = WalkAll();
    Query(items);
    DeleteSome(pData, nSize);
    g_bCancel = 0;
    g_nFilesStarted = 0;
    const std::string dest = w.dest.string() + "/";
    TORVA_ExtractISO(nullptr, dest.c_str(), &g_bCancel, 1, Callback);
    CheckNothingOutside(w);
  }
  TORVA_CloseFile();
}

}  // namespace image_fuzzing
