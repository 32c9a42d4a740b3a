#include "Totals.h"

#include <vector>

#include "ItemText.h"
#include "TreeWalk.h"

void CountItem(const ItemRecord& item, CTotals& totals) {
  if (item.bDirectory) {
    ++totals.m_nFolders;
    return;
  }
  ++totals.m_nFiles;
  totals.m_nBytes += item.dwSize;
  totals.m_nLikelyBytes += item.dwSize;
  if (item.dwSize == SATURATED_SIZE) totals.m_bExact = false;
}

bool AddTotals(const CPlugIn& plugIn, ItemRecord* pItem, CTotals& totals) {
  uint32_t nFiles = 0, nBytes = 0;
  if (plugIn.GetItemInfo(pItem, &nFiles, &nBytes) != RESULT_OK) return false;
  // The walk's paths are not used; any prefix that ends in '/' serves.
  CTreeWalk walk(plugIn, pItem, "/", false);
  while (const ItemRecord* p = walk.Next()) CountItem(*p, totals);
  return true;
}

namespace {

constexpr uint64_t WRAP = uint64_t{1} << 32;

uint32_t BytesOf(const CPlugIn& plugIn, ItemRecord* pItem, bool& bRead) {
  uint32_t nFiles = 0, nBytes = 0;
  bRead = bRead && plugIn.GetItemInfo(pItem, &nFiles, &nBytes) == RESULT_OK;
  return nBytes;
}

// The least sum of nCount sizes of at least SATURATED_SIZE each whose low
// 32 bits are nLow.
uint64_t LeastSum(uint64_t nCount, uint32_t nLow) {
  const uint64_t nFloor = nCount * SATURATED_SIZE;
  const uint64_t nCandidate = (nFloor & ~(WRAP - 1)) | nLow;
  return nCandidate >= nFloor ? nCandidate : nCandidate + WRAP;
}

// What the saturated files of one directory add beyond their records.
uint64_t LikelyExcess(const CPlugIn& plugIn, ItemRecord* pDirectory, bool& bRead) {
  uint64_t nSaturated = 0;
  uint32_t nOwnLow = BytesOf(plugIn, pDirectory, bRead);
  for (ItemRecord* p = plugIn.GetFirstChild(pDirectory); p; p = plugIn.GetNextSibling(p)) {
    if (p->bDirectory)
      nOwnLow -= BytesOf(plugIn, p, bRead);
    else if (p->dwSize == SATURATED_SIZE)
      ++nSaturated;
    else
      nOwnLow -= p->dwSize;
  }
  return nSaturated ? LeastSum(nSaturated, nOwnLow) - nSaturated * SATURATED_SIZE : 0;
}

}  // namespace

bool AddLikelyTotals(const CPlugIn& plugIn, ItemRecord* pItem, CTotals& totals) {
  if (!AddTotals(plugIn, pItem, totals)) return false;
  if (totals.m_bExact || !pItem->bDirectory) return true;
  // AddTotals read every directory in.
  bool bRead = true;
  std::vector<ItemRecord*> pending{pItem};
  while (!pending.empty()) {
    ItemRecord* pDirectory = pending.back();
    pending.pop_back();
    bool bSaturated = false;
    for (ItemRecord* p = plugIn.GetFirstChild(pDirectory); p; p = plugIn.GetNextSibling(p)) {
      if (p->bDirectory) pending.push_back(p);
      bSaturated = bSaturated || (!p->bDirectory && p->dwSize == SATURATED_SIZE);
    }
    if (bSaturated) totals.m_nLikelyBytes += LikelyExcess(plugIn, pDirectory, bRead);
  }
  return bRead;
}
