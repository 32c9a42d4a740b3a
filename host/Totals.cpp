#include "Totals.h"

#include "ItemText.h"
#include "TreeWalk.h"

void CountItem(const ItemRecord& item, CTotals& totals) {
  if (item.bDirectory) {
    ++totals.m_nFolders;
    return;
  }
  ++totals.m_nFiles;
  totals.m_nBytes += item.dwSize;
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
