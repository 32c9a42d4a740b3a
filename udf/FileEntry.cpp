#include "udf/FileEntry.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "image/ByteOrder.h"
#include "udf/Layout.h"
#include "udf/Tag.h"

namespace udf {

namespace {

// Type 1 timestamps hold local time and its zone.
constexpr unsigned TS_TYPE_LOCAL = 1;
constexpr int MINUTES_PER_STEP = 15;
constexpr int MAX_ZONE_MINUTES = 1440;
constexpr uint32_t TS_DAY = 5;
constexpr uint32_t TS_HOUR = 6;
constexpr uint32_t TS_MINUTE = 7;
constexpr uint32_t TS_SECOND = 8;
constexpr int YEAR_BASE = 1900;
constexpr int MAX_YEAR_BYTE = 255;

CLocation LongAdLocation(const unsigned char* p) {
  return CLocation{ReadLE32(p, AD_POSITION), ReadLE16(p, LONG_AD_PARTITION)};
}

bool IsEntry(const unsigned char* p, uint32_t nSize, uint32_t nBlock) {
  return IsValidTag(p, nSize, TAG_FILE_ENTRY, nBlock) || IsValidTag(p, nSize, TAG_EXTENDED_FILE_ENTRY, nBlock);
}

// The direct entry an ICB leads to: indirect entries are followed, and with
// strategy 4096 the indirect entry in the block behind each direct one.
// The steps are counted, so entries that name each other end the search.
// Blocks are read into the two buffers in turn, so that the entry found
// last stays where it was read; returns where it is, or null.
const unsigned char* FindDirectEntry(CPartitions& partitions, CLocation location,
                                     unsigned char (&buffers)[2][MAX_BLOCK_SIZE], CLocation* pAt, uint64_t* pnSector) {
  const uint32_t nSize = partitions.GetBlockSize();
  const unsigned char* pFound = nullptr;
  unsigned char* pBuffer = buffers[0];
  // One sector a step at most: the count of steps bounds the list.
  uint64_t visited[MAX_ICB_STEPS];
  for (uint32_t nStep = 0; nStep < MAX_ICB_STEPS; ++nStep) {
    uint64_t nSector = 0;
    // An entry that leads back to one read before ends the search there.
    if (partitions.Resolve(location, &nSector) == 0 || std::find(visited, visited + nStep, nSector) != visited + nStep)
      break;
    visited[nStep] = nSector;
    const unsigned char* block = partitions.FetchBlock(location, pBuffer, &nSector);
    if (!block) break;
    if (IsValidTag(block, nSize, TAG_INDIRECT_ENTRY, location.nBlock)) {
      location = LongAdLocation(block + IE_NEXT);
      continue;
    }
    if (!IsEntry(block, nSize, location.nBlock)) break;
    pFound = block;
    *pAt = location;
    *pnSector = nSector;
    pBuffer = pBuffer == buffers[0] ? buffers[1] : buffers[0];
    if (ReadLE16(pFound, ICB_STRATEGY) != STRATEGY_CHAINED) break;
    const CLocation next{location.nBlock + 1, location.nPartition};
    block = partitions.FetchBlock(next, pBuffer, &nSector);
    if (!block || !IsValidTag(block, nSize, TAG_INDIRECT_ENTRY, next.nBlock)) break;
    location = LongAdLocation(block + IE_NEXT);
  }
  return pFound;
}

// Walks the allocation descriptors of an entry and the continuation
// extents they lead to, appending the extents' pieces up to nWanted bytes.
class CAllocationWalk {
 public:
  CAllocationWalk(CPartitions& partitions, CEntry& entry, uint16_t nAdType, uint16_t nOwnPartition, uint64_t nWanted)
      : m_partitions(partitions),
        m_entry(entry),
        m_nAdType(nAdType),
        m_nOwnPartition(nOwnPartition),
        m_nWanted(nWanted),
        m_nTaken(0) {}

  // The descriptors are read where they lie, in the entry's block and then
  // in each continuation's, which m_ads holds.
  void Walk(const unsigned char* pAds, uint32_t nLength) {
    const uint32_t nAdSize = m_nAdType == AD_SHORT ? SHORT_AD_SIZE : m_nAdType == AD_LONG ? LONG_AD_SIZE : EXT_AD_SIZE;
    for (uint32_t nContinuations = 0; nContinuations <= MAX_CONTINUATIONS; ++nContinuations) {
      CLocation next{0, 0};
      bool bContinued = false;
      for (uint32_t nAt = 0; nAt + nAdSize <= nLength && m_nTaken < m_nWanted; nAt += nAdSize) {
        const unsigned char* pAd = pAds + nAt;
        const uint32_t nRaw = ReadLE32(pAd, AD_LENGTH);
        const uint32_t nExtentLength = nRaw & AD_LENGTH_MASK;
        // A descriptor of length 0 ends the list.
        if (nExtentLength == 0) return;
        const CLocation location = LocationOf(pAd);
        if ((nRaw >> 30) == EXTENT_CONTINUATION) {
          next = location;
          bContinued = true;
          break;
        }
        if (!TakeExtent(nRaw >> 30, location, nExtentLength)) {
          m_entry.bNowhere = true;
          return;
        }
      }
      if (!bContinued || m_nTaken >= m_nWanted || !ReadContinuation(next)) return;
      pAds = m_ads.data();
      nLength = static_cast<uint32_t>(m_ads.size());
    }
  }

  uint64_t GetTaken() const { return m_nTaken; }

 private:
  CLocation LocationOf(const unsigned char* pAd) const {
    if (m_nAdType == AD_SHORT) return CLocation{ReadLE32(pAd, AD_POSITION), m_nOwnPartition};
    if (m_nAdType == AD_LONG) return LongAdLocation(pAd);
    return CLocation{ReadLE32(pAd, EXT_AD_LOCATION), ReadLE16(pAd, EXT_AD_PARTITION)};
  }

  // False where the extent lies (in part) nowhere, or the work allowance
  // runs out: the walk ends there, with what came before.
  bool TakeExtent(uint32_t nType, CLocation location, uint32_t nLength) {
    const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nLength, m_nWanted - m_nTaken));
    ++m_entry.nExtents;
    if (nType == EXTENT_RECORDED) {
      const uint32_t nPlaced = m_partitions.AppendExtent(m_entry.pieces, location, nTake);
      m_nTaken += nPlaced;
      return nPlaced == nTake;
    }
    if (!m_partitions.ChargeStep()) return false;
    AppendZeros(m_entry.pieces, nTake);
    m_nTaken += nTake;
    return true;
  }

  // The descriptors of an allocation extent descriptor replace those read.
  // A chain that comes back to a descriptor read before ends there.
  bool ReadContinuation(CLocation location) {
    const uint32_t nSize = m_partitions.GetBlockSize();
    unsigned char block[MAX_BLOCK_SIZE];
    uint64_t nSector = 0;
    if (m_partitions.Resolve(location, &nSector) == 0 || !m_visited.insert(nSector).second) return false;
    if (!m_partitions.ReadBlock(location, block, &nSector) ||
        !IsValidTag(block, nSize, TAG_ALLOCATION_EXTENT, location.nBlock))
      return false;
    const uint32_t nLength = std::min(ReadLE32(block, AED_AD_LENGTH), nSize - AED_FIXED_SIZE);
    m_ads.assign(block + AED_FIXED_SIZE, block + AED_FIXED_SIZE + nLength);
    return true;
  }

  CPartitions& m_partitions;
  CEntry& m_entry;
  uint16_t m_nAdType;
  uint16_t m_nOwnPartition;
  uint64_t m_nWanted;
  uint64_t m_nTaken;
  std::unordered_set<uint64_t> m_visited;
  std::vector<unsigned char> m_ads;
};

}  // namespace

void DecodeTimestamp(const unsigned char* p, unsigned char* pDate) {
  const uint16_t nTypeAndZone = ReadLE16(p, TS_TYPE_AND_ZONE);
  // The zone is a signed 12-bit count of minutes.
  int nZone = nTypeAndZone & 0x0FFF;
  if (nZone & 0x0800) nZone -= 0x1000;
  int nSteps = 0;
  if ((nTypeAndZone >> 12) == TS_TYPE_LOCAL && nZone != TS_ZONE_UNSPECIFIED && nZone >= -MAX_ZONE_MINUTES &&
      nZone <= MAX_ZONE_MINUTES)
    nSteps = nZone / MINUTES_PER_STEP;
  const int nYear = std::clamp(static_cast<int>(ReadLE16(p, TS_YEAR)) - YEAR_BASE, 0, MAX_YEAR_BYTE);
  pDate[0] = static_cast<unsigned char>(nYear);
  pDate[1] = p[TS_MONTH];
  pDate[2] = p[TS_DAY];
  pDate[3] = p[TS_HOUR];
  pDate[4] = p[TS_MINUTE];
  pDate[5] = p[TS_SECOND];
  pDate[6] = static_cast<unsigned char>(static_cast<signed char>(nSteps));
}

bool ReadEntry(CPartitions& partitions, CLocation location, CEntry& entry) {
  unsigned char buffers[2][MAX_BLOCK_SIZE];
  CLocation at{0, 0};
  // The pieces' room is kept for an entry read over the one before.
  std::vector<CPiece> pieces = std::move(entry.pieces);
  pieces.clear();
  entry = CEntry{};
  entry.pieces = std::move(pieces);
  const unsigned char* block = FindDirectEntry(partitions, location, buffers, &at, &entry.nSector);
  if (!block) return false;
  const uint32_t nSize = partitions.GetBlockSize();
  const bool bExtended = ReadLE16(block, TAG_IDENTIFIER) == TAG_EXTENDED_FILE_ENTRY;
  const uint32_t nFixed = bExtended ? EFE_FIXED_SIZE : FE_FIXED_SIZE;
  const uint32_t nEaLength = ReadLE32(block, bExtended ? EFE_EA_LENGTH : FE_EA_LENGTH);
  const uint32_t nAdLength = ReadLE32(block, bExtended ? EFE_AD_LENGTH : FE_AD_LENGTH);
  if (uint64_t{nFixed} + nEaLength + nAdLength > nSize) return false;
  entry.nFileType = block[ICB_FILE_TYPE];
  DecodeTimestamp(block + (bExtended ? EFE_MODIFICATION_TIME : FE_MODIFICATION_TIME), entry.date);
  // No file holds more than the image: a larger length is a hostile one,
  // and extraction would write it out as zeros.
  entry.nRecorded =
      std::min(ReadLE64(block, FE_INFORMATION_LENGTH), partitions.GetSectorCount() * partitions.GetBlockSize());
  const unsigned char* pAds = block + nFixed + nEaLength;
  const uint16_t nAdType = ReadLE16(block, ICB_FLAGS) & ICB_AD_MASK;
  if (nAdType == AD_IN_ENTRY) {
    entry.nLength = std::min<uint64_t>(entry.nRecorded, nAdLength);
    entry.nExtents = entry.nLength > 0 ? 1 : 0;
    return AppendImageBytes(entry.pieces, entry.nSector * nSize + nFixed + nEaLength,
                            static_cast<uint32_t>(entry.nLength));
  }
  if (nAdType > AD_EXTENDED) return false;
  CAllocationWalk walk(partitions, entry, nAdType, at.nPartition, entry.nRecorded);
  walk.Walk(pAds, nAdLength);
  entry.nLength = walk.GetTaken();
  return true;
}

}  // namespace udf
