// Totals of a subtree in 64 bits, from the records of its files.
#pragma once

#include <cstdint>

#include "PlugIn.h"

struct CTotals {
  uint64_t m_nFiles = 0;
  uint64_t m_nFolders = 0;
  uint64_t m_nBytes = 0;
  // False when a file of 4 GiB or more shows only the saturated size, so
  // that m_nBytes falls short of the real total.
  bool m_bExact = true;
  // With such files, the least total that agrees with the plug-in's byte
  // sums modulo 2^32 (see AddLikelyTotals): exact while no such file
  // reaches 8 GiB. m_nBytes otherwise.
  uint64_t m_nLikelyBytes = 0;
};

// Counts one record: a folder, or a file and its bytes.
void CountItem(const ItemRecord& item, CTotals& totals);

// Adds the files, folders below and bytes of an item. TORVA_GetItemInfo
// reads in every directory of the subtree first; its byte total wraps at
// 2^32, so the records are summed here. False after a read failure.
bool AddTotals(const CPlugIn& plugIn, ItemRecord* pItem, CTotals& totals);

// AddTotals, and m_nLikelyBytes besides: the records of a directory's files
// say of each file of 4 GiB or more only that much, but the directory's sum
// from TORVA_GetItemInfo keeps their sizes modulo 2^32.
bool AddLikelyTotals(const CPlugIn& plugIn, ItemRecord* pItem, CTotals& totals);
