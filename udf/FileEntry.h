// File entries and extended file entries: what an identifier leads to,
// with the file's data as pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "tree/Piece.h"
#include "udf/Partitions.h"

namespace udf {

struct CEntry {
  uint8_t nFileType = 0;
  // The information length, no more than the image holds.
  uint64_t nRecorded = 0;
  // What the pieces hold: the information length, cut where the
  // allocation descriptors end or lead nowhere.
  uint64_t nLength = 0;
  // A descriptor led where nothing can be read (a partition that does not
  // exist, past the image), or the work allowance ran out on the way.
  bool bNowhere = false;
  // Extents the data lies in.
  uint32_t nExtents = 0;
  // Absolute sector of the entry that was read.
  uint64_t nSector = 0;
  unsigned char date[7] = {};
  std::vector<CPiece> pieces;
};

// Reads the entry that the ICB at location leads to, following indirect
// entries to the last one; false when no entry can be read.
bool ReadEntry(CPartitions& partitions, CLocation location, CEntry& entry);

// The seven date bytes of a node (years since 1900 up to the offset from
// Greenwich in 15-minute steps) from a 12-byte timestamp.
void DecodeTimestamp(const unsigned char* p, unsigned char* pDate);

}  // namespace udf
