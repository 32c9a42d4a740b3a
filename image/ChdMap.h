// The hunk map of a CHD image: where each hunk's data lies and how it is
// stored. A version 5 map is either a table of hunk positions (images
// stored uncompressed) or Huffman and run coded, with a CRC of the decoded
// entries. References of one hunk to another are resolved here, so every
// entry the map keeps names data in the file.
#pragma once

#include <cstdint>
#include <vector>

#include "image/ChdHeader.h"
#include "image/SectorSource.h"

enum HunkKind : uint8_t {
  // Compressed with the codec in that slot of the header.
  HUNK_CODEC0 = 0,
  HUNK_CODEC3 = 3,
  // Stored as it is, with a CRC.
  HUNK_STORED = 4,
  // Stored as it is in an image without a compressed map, which keeps no CRC.
  HUNK_STORED_UNCHECKED = 5,
  // A hunk never written: zeros.
  HUNK_ZERO = 6,
  // Versions 3 and 4: deflated or stored, checked against the low 16 bits
  // of a CRC-32; deflated without a check; eight bytes repeated (the
  // value kept as the entry's length and offset).
  HUNK_LEGACY_DEFLATED = 7,
  HUNK_LEGACY_STORED = 8,
  HUNK_LEGACY_DEFLATED_UNCHECKED = 9,
  HUNK_MINI = 10,
};

// One hunk in 12 bytes: the map is the only memory an image costs beyond
// its cache.
class CHunkEntry {
 public:
  CHunkEntry() = default;
  CHunkEntry(HunkKind kind, uint32_t nLength, uint64_t nOffset, uint16_t nCrc)
      : m_nKindLength(static_cast<uint32_t>(kind) << 24 | (nLength & 0xFFFFFF)),
        m_nOffsetLow(static_cast<uint32_t>(nOffset)),
        m_nOffsetHigh(static_cast<uint16_t>(nOffset >> 32)),
        m_nCrc(nCrc) {}
  HunkKind Kind() const { return static_cast<HunkKind>(m_nKindLength >> 24); }
  uint32_t Length() const { return m_nKindLength & 0xFFFFFF; }
  uint64_t Offset() const { return uint64_t{m_nOffsetHigh} << 32 | m_nOffsetLow; }
  uint16_t Crc() const { return m_nCrc; }
  // A mini hunk's value: its length and offset fields together.
  uint64_t MiniValue() const { return uint64_t{Length()} << 48 | Offset(); }

 private:
  uint32_t m_nKindLength = 0;
  uint32_t m_nOffsetLow = 0;
  uint16_t m_nOffsetHigh = 0;
  uint16_t m_nCrc = 0;
};
static_assert(sizeof(CHunkEntry) == 12, "a hunk costs 12 bytes of map");

// What a compressed map's decoding needs beside its bytes.
struct CMapShape {
  uint64_t nHunkCount;
  uint32_t nHunkBytes;
  uint32_t nUnitBytes;
  // Data may lie only in [nDataStart, nFileSize).
  uint64_t nDataStart;
  uint64_t nFileSize;
};

// Decodes a compressed map: its 16-byte header and the coded entries after
// it, nLength bytes in all. damaged for anything that is not a map of
// nHunkCount hunks whose data lies in the file; needsParent for a hunk kept
// in a parent image.
SourceStatus DecodeChdMap(const unsigned char* pMap, size_t nLength, const CMapShape& shape,
                          std::vector<CHunkEntry>& out);

// Reads the map of the image header describes: a version 5 map,
// compressed or not, or the table of 16-byte entries of versions 3 and 4.
SourceStatus ReadChdMap(CByteInput& input, const CChdHeader& header, std::vector<CHunkEntry>& out);
