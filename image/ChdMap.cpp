/*
 * Builds the table of CHunkEntry that says where each hunk's bytes lie, from one of three stored
 * forms that ReadChdMap chooses between by version and first codec. The compressed form is one bit
 * stream read in strict order: code lengths, then a code for each hunk, then the fields those
 * codes call for. Self references are first kept as marked entries holding a hunk number, and are
 * replaced once the whole table is there. Only then are the entries checked against the file's
 * bounds, because a hunk number is no file position.
 */
#include "image/ChdMap.h"

#include <algorithm>

#include "image/ByteOrder.h"
#include "image/ChdHuffman.h"
#include "image/Crc16.h"

namespace {

// The codes of a compressed map's entries, before references are resolved.
enum MapCode : uint32_t {
  // Codes 0 to 3 are the header's codec slots. Codes 0 to 4 equal the HunkKind values, so
  // DecodeFields can cast them straight to a kind.
  CODE_STORED = 4,
  CODE_SELF = 5,
  CODE_PARENT = 6,
  CODE_RUN_SHORT = 7,
  CODE_RUN_LONG = 8,
  CODE_SELF_SAME = 9,
  CODE_SELF_NEXT = 10,
  CODE_PARENT_SAME_PLACE = 11,
  CODE_PARENT_SAME = 12,
  CODE_PARENT_NEXT = 13,
  MAP_CODES = 16,
};
// At 8 bits, ImportRunCoded reads each code length as a 4-bit field.
constexpr unsigned MAP_CODE_BITS = 8;

constexpr size_t MAP_HEADER_SIZE = 16;
constexpr size_t MAP_LENGTH_OFFSET = 0;
constexpr size_t FIRST_OFFSET_OFFSET = 4;
constexpr size_t MAP_CRC_OFFSET = 10;
constexpr size_t LENGTH_BITS_OFFSET = 12;
constexpr size_t SELF_BITS_OFFSET = 13;
constexpr size_t PARENT_BITS_OFFSET = 14;
constexpr size_t ENTRY_SIZE = 12;

// More hunks than any disc holds (a 100 GB disc in 4 KiB hunks is 25
// million): beyond this a map's memory would be the attacker's to choose.
constexpr uint64_t MAX_HUNKS = uint64_t{1} << 25;

// Marks of a self reference, and of one being resolved, in place of a kind.
constexpr HunkKind KIND_SELF = static_cast<HunkKind>(0x7F);
// Neither mark may outlive ResolveSelfReferences: both lie outside the kinds the header declares.
constexpr HunkKind KIND_RESOLVING = static_cast<HunkKind>(0x7E);

uint64_t ReadBE48(const unsigned char* p, size_t nOffset) {
  return uint64_t{ReadBE16(p, nOffset)} << 32 | ReadBE32(p, nOffset + 2);
}

// The entry as the map's CRC covers it: code, 24-bit length, 48-bit
// offset, CRC, all big-endian.
uint16_t AddToCrc(uint16_t nCrc, uint32_t nCode, uint32_t nLength, uint64_t nOffset, uint16_t nHunkCrc) {
  unsigned char raw[ENTRY_SIZE];
  raw[0] = static_cast<unsigned char>(nCode);
  for (int i = 0; i < 3; ++i) raw[1 + i] = static_cast<unsigned char>(nLength >> (16 - 8 * i));
  for (int i = 0; i < 6; ++i) raw[4 + i] = static_cast<unsigned char>(nOffset >> (40 - 8 * i));
  raw[10] = static_cast<unsigned char>(nHunkCrc >> 8);
  raw[11] = static_cast<unsigned char>(nHunkCrc);
  return Crc16(raw, sizeof raw, nCrc);
}

// The first pass: each hunk's code, runs expanded.
bool DecodeCodes(CBitReader& bits, const CHuffmanDecoder& huffman, uint64_t nHunks, std::vector<uint8_t>& codes) {
  // A run that comes before any plain code repeats code 0.
  uint32_t nLast = 0;
  uint32_t nRepeat = 0;
  for (uint64_t n = 0; n < nHunks; ++n) {
    if (nRepeat > 0) {
      codes.push_back(static_cast<uint8_t>(nLast));
      --nRepeat;
      continue;
    }
    uint32_t nCode = 0, nHigh = 0, nLow = 0;
    if (!huffman.Decode(bits, nCode) || bits.Overrun()) return false;
    if (nCode == CODE_RUN_SHORT) {
      if (!huffman.Decode(bits, nLow)) return false;
      // This hunk takes one copy itself, so a low value of 0 makes 3 hunks in all and 15 makes 18.
      nRepeat = 2 + nLow;
    } else if (nCode == CODE_RUN_LONG) {
      if (!huffman.Decode(bits, nHigh) || !huffman.Decode(bits, nLow)) return false;
      // Carries on where the short form ends: 0 and 0 make 19 hunks counting this one, and high 1
      // with low 2 makes 37. A run longer than the hunks left is cut off by the loop.
      nRepeat = 2 + 16 + (nHigh << 4) + nLow;
    } else {
      nLast = nCode;
    }
    codes.push_back(static_cast<uint8_t>(nLast));
  }
  // Past the end the bits read as zeros, which may still decode, so a run count taken from there
  // is caught here at the latest.
  return !bits.Overrun();
}

struct CFieldBits {
  unsigned nLength, nSelf, nParent;
};

// The second pass: each hunk's fields, by its code. Self references keep
// the hunk they name as their offset until they are resolved.
SourceStatus DecodeFields(CBitReader& bits, const std::vector<uint8_t>& codes, const CMapShape& shape,
                          const CFieldBits& widths, uint64_t nFirstOffset, uint16_t& nCrc,
                          std::vector<CHunkEntry>& out) {
  // Offsets of stored and compressed hunks are not in the stream: their data lies back to back.
  // From 1000, a hunk of 300 bytes puts the next at 1300.
  uint64_t nNext = nFirstOffset;
  uint64_t nLastSelf = 0;
  for (uint64_t n = 0; n < codes.size(); ++n) {
    uint32_t nCode = codes[n];
    uint32_t nLength = 0;
    uint64_t nOffset = nNext;
    uint16_t nHunkCrc = 0;
    if (nCode <= CODE_STORED) {
      // A stored hunk has no length field, as it fills the hunk; reading one would shift every
      // field after it.
      nLength = nCode == CODE_STORED ? shape.nHunkBytes : bits.Read(widths.nLength);
      nHunkCrc = static_cast<uint16_t>(bits.Read(16));
      nNext += nLength;
    } else if (nCode == CODE_SELF) {
      nOffset = nLastSelf = bits.Read(widths.nSelf);
    } else if (nCode == CODE_SELF_SAME || nCode == CODE_SELF_NEXT) {
      // After a reference to hunk 10, this code names 11, and CODE_SELF_SAME then names 11 again.
      if (nCode == CODE_SELF_NEXT) ++nLastSelf;
      // The short forms become plain self references before the CRC is taken, which covers the
      // entry in that form.
      nCode = CODE_SELF;
      nOffset = nLastSelf;
    } else if (nCode == CODE_PARENT || (nCode >= CODE_PARENT_SAME_PLACE && nCode <= CODE_PARENT_NEXT)) {
      return SourceStatus::needsParent;
    } else {
      return SourceStatus::damaged;
    }
    if (bits.Overrun()) return SourceStatus::damaged;
    // For a self reference the CRC covers the hunk number, so it has to be computed before
    // references are resolved.
    nCrc = AddToCrc(nCrc, nCode, nLength, nOffset, nHunkCrc);
    const HunkKind kind = nCode == CODE_SELF ? KIND_SELF : static_cast<HunkKind>(nCode);
    out.emplace_back(kind, nLength, nOffset, nHunkCrc);
  }
  return SourceStatus::ok;
}

// Replaces every self reference by the entry its chain ends at. Each
// entry is visited a bounded number of times: a chain is walked once and
// every hunk on it is resolved together.
bool ResolveSelfReferences(std::vector<CHunkEntry>& map) {
  std::vector<uint64_t> chain;
  for (uint64_t n = 0; n < map.size(); ++n) {
    uint64_t nAt = n;
    // With hunk 5 naming 3 and 3 naming 1, the walk marks 5 and 3, stops at 1 and copies its entry
    // to both. References may point forwards as well as back.
    while (map[nAt].Kind() == KIND_SELF) {
      const uint64_t nTarget = map[nAt].Offset();
      if (nTarget >= map.size()) return false;
      chain.push_back(nAt);
      map[nAt] = CHunkEntry(KIND_RESOLVING, 0, nTarget, 0);
      nAt = nTarget;
    }
    // The walk has come back to a hunk it marked itself, so the references form a loop with no
    // data at its end. Marks of earlier chains are already overwritten.
    if (map[nAt].Kind() == KIND_RESOLVING) return false;
    for (uint64_t nLink : chain) map[nLink] = map[nAt];
    chain.clear();
  }
  return true;
}

bool LiesInData(const CHunkEntry& entry, const CMapShape& shape) {
  // These have no bytes in the file; a mini hunk's length and offset are its value, not a place.
  if (entry.Kind() == HUNK_ZERO || entry.Kind() == HUNK_MINI) return true;
  if (entry.Length() == 0 || entry.Length() > shape.nHunkBytes) return false;
  // The offset is compared with the file size first, so the subtraction cannot go below zero;
  // adding offset and length is avoided.
  return entry.Offset() >= shape.nDataStart && entry.Offset() <= shape.nFileSize &&
         entry.Length() <= shape.nFileSize - entry.Offset();
}

}  // namespace

SourceStatus DecodeChdMap(const unsigned char* pMap, size_t nLength, const CMapShape& shape,
                          std::vector<CHunkEntry>& out) {
  out.clear();
  if (nLength < MAP_HEADER_SIZE || shape.nHunkCount > MAX_HUNKS) return SourceStatus::damaged;
  const uint32_t nCoded = ReadBE32(pMap, MAP_LENGTH_OFFSET);
  const CFieldBits widths{pMap[LENGTH_BITS_OFFSET], pMap[SELF_BITS_OFFSET], pMap[PARENT_BITS_OFFSET]};
  // An entry keeps 24 bits of length, and the bit reader returns at most 32 bits at once.
  if (nCoded > nLength - MAP_HEADER_SIZE || widths.nLength > 24 || widths.nSelf > 32 || widths.nParent > 32)
    return SourceStatus::damaged;
  // The reader is limited to the coded bytes, and each step below goes on from the bit where the
  // last one stopped.
  CBitReader bits(pMap + MAP_HEADER_SIZE, nCoded);
  CHuffmanDecoder huffman(MAP_CODES, MAP_CODE_BITS);
  std::vector<uint8_t> codes;
  if (!huffman.ImportRunCoded(bits) || !DecodeCodes(bits, huffman, shape.nHunkCount, codes))
    return SourceStatus::damaged;
  uint16_t nCrc = 0xFFFF;
  const SourceStatus status = DecodeFields(bits, codes, shape, widths, ReadBE48(pMap, FIRST_OFFSET_OFFSET), nCrc, out);
  if (status != SourceStatus::ok) return status;
  // The CRC is compared first, so references are followed only in a map that matches it.
  if (nCrc != ReadBE16(pMap, MAP_CRC_OFFSET) || !ResolveSelfReferences(out)) return SourceStatus::damaged;
  for (const CHunkEntry& entry : out)
    if (!LiesInData(entry, shape)) return SourceStatus::damaged;
  return SourceStatus::ok;
}

namespace {

SourceStatus ReadUncompressedMap(CByteInput& input, const CMapShape& shape, uint64_t nMapOffset,
                                 std::vector<CHunkEntry>& out) {
  // Four bytes a hunk: its position in hunks, 0 for one never written.
  constexpr uint32_t BATCH = 4096;
  unsigned char batch[4 * BATCH];
  // The limit on hunks is tested first, which keeps the multiplication within 64 bits.
  if (shape.nHunkCount > MAX_HUNKS || shape.nHunkCount * 4 > shape.nFileSize) return SourceStatus::damaged;
  for (uint64_t n = 0; n < shape.nHunkCount; n += BATCH) {
    const uint32_t nTake = static_cast<uint32_t>(std::min<uint64_t>(BATCH, shape.nHunkCount - n));
    const SourceStatus status = input.ReadAt(nMapOffset + 4 * n, batch, 4 * nTake);
    if (status != SourceStatus::ok) return status;
    for (uint32_t i = 0; i < nTake; ++i) {
      // The position counts hunks from the start of the file: 3 with 4096-byte hunks is offset
      // 12288.
      const uint64_t nHunk = ReadBE32(batch, 4 * i);
      if (nHunk == 0)
        out.emplace_back(HUNK_ZERO, 0, 0, 0);
      else
        out.emplace_back(HUNK_STORED_UNCHECKED, shape.nHunkBytes, nHunk * shape.nHunkBytes, 0);
      if (!LiesInData(out.back(), shape)) return SourceStatus::damaged;
    }
  }
  return SourceStatus::ok;
}

// Versions 3 and 4: the data's position (8 bytes), its CRC-32, the low 16
// bits of its length, flags (the kind in the low four bits, and whether
// the CRC is kept), the length's high 8 bits.
constexpr size_t LEGACY_ENTRY_SIZE = 16;
constexpr uint8_t LEGACY_DEFLATED = 1, LEGACY_STORED = 2, LEGACY_MINI = 3, LEGACY_SELF = 4, LEGACY_PARENT = 5;
constexpr uint8_t LEGACY_NO_CRC = 0x10;

SourceStatus LegacyEntryOf(const unsigned char* p, const CMapShape& shape, CHunkEntry& out) {
  const uint64_t nOffset = ReadBE64(p, 0);
  // Bytes 12 and 13 of 0x2345 with byte 15 of 0x01 give 0x012345, or 74565.
  const uint32_t nLength = ReadBE16(p, 12) | uint32_t{p[15]} << 16;
  const auto nCrc = static_cast<uint16_t>(ReadBE32(p, 8));
  const uint8_t nFlags = p[14];
  switch (nFlags & 0x0F) {
    case LEGACY_DEFLATED:
      out = CHunkEntry(nFlags & LEGACY_NO_CRC ? HUNK_LEGACY_DEFLATED_UNCHECKED : HUNK_LEGACY_DEFLATED, nLength, nOffset,
                       nCrc);
      break;
    case LEGACY_STORED:
      // The length comes from the hunk size; the entry's own length is ignored for stored hunks.
      out = CHunkEntry(nFlags & LEGACY_NO_CRC ? HUNK_STORED_UNCHECKED : HUNK_LEGACY_STORED, shape.nHunkBytes, nOffset,
                       nCrc);
      break;
    // The value 0x1122334455667788 is split into length 0x1122 and offset 0x334455667788, since
    // the entry keeps only 48 bits of offset; MiniValue joins them again.
    case LEGACY_MINI: out = CHunkEntry(HUNK_MINI, static_cast<uint32_t>(nOffset >> 48), nOffset, 0); break;
    // The offset here is the number of another hunk.
    case LEGACY_SELF: out = CHunkEntry(KIND_SELF, 0, nOffset, 0); break;
    case LEGACY_PARENT: return SourceStatus::needsParent;
    default: return SourceStatus::damaged;
  }
  return SourceStatus::ok;
}

SourceStatus ReadLegacyMap(CByteInput& input, const CMapShape& shape, uint64_t nMapOffset,
                           std::vector<CHunkEntry>& out) {
  constexpr uint32_t BATCH = 1024;
  unsigned char batch[LEGACY_ENTRY_SIZE * BATCH];
  // The subtraction relies on ReadChdMap having refused a map offset at or past the end of the
  // file.
  if (shape.nHunkCount > MAX_HUNKS || shape.nHunkCount * LEGACY_ENTRY_SIZE > shape.nFileSize - nMapOffset)
    return SourceStatus::damaged;
  for (uint64_t n = 0; n < shape.nHunkCount; n += BATCH) {
    const uint32_t nTake = static_cast<uint32_t>(std::min<uint64_t>(BATCH, shape.nHunkCount - n));
    SourceStatus status = input.ReadAt(nMapOffset + LEGACY_ENTRY_SIZE * n, batch, LEGACY_ENTRY_SIZE * nTake);
    // After a failed read the loop does not start, so no stale bytes of the batch are decoded.
    for (uint32_t i = 0; i < nTake && status == SourceStatus::ok; ++i) {
      CHunkEntry entry;
      status = LegacyEntryOf(batch + LEGACY_ENTRY_SIZE * i, shape, entry);
      out.push_back(entry);
    }
    if (status != SourceStatus::ok) return status;
  }
  // Waits until all batches are in, as a hunk may refer to one in a later batch.
  if (!ResolveSelfReferences(out)) return SourceStatus::damaged;
  for (const CHunkEntry& entry : out)
    if (!LiesInData(entry, shape)) return SourceStatus::damaged;
  return SourceStatus::ok;
}

}  // namespace

SourceStatus ReadChdMap(CByteInput& input, const CChdHeader& header, std::vector<CHunkEntry>& out) {
  // Data may start right after the header, so an entry pointing into the header is refused.
  const CMapShape shape{header.nHunkCount, header.nHunkBytes, header.nUnitBytes, header.nHeaderSize, input.Size()};
  out.clear();
  if (header.nMapOffset < header.nHeaderSize || header.nMapOffset >= input.Size()) return SourceStatus::damaged;
  // The version is tested before the codec: an uncompressed image of version 3 or 4 also has 0 in
  // the first slot, but keeps the 16-byte table.
  if (header.nVersion < 5) return ReadLegacyMap(input, shape, header.nMapOffset, out);
  if (header.codecs[0] == 0) return ReadUncompressedMap(input, shape, header.nMapOffset, out);
  unsigned char head[MAP_HEADER_SIZE];
  SourceStatus status = input.ReadAt(header.nMapOffset, head, MAP_HEADER_SIZE);
  if (status != SourceStatus::ok) return status;
  const uint64_t nCoded = ReadBE32(head, MAP_LENGTH_OFFSET);
  // The coded length is held against the file before the buffer is sized by it.
  if (nCoded > input.Size() - header.nMapOffset - MAP_HEADER_SIZE) return SourceStatus::damaged;
  std::vector<unsigned char> map(MAP_HEADER_SIZE + nCoded);
  // Reads the 16-byte header again with the coded bytes, because DecodeChdMap expects both in one
  // block.
  status = input.ReadAt(header.nMapOffset, map.data(), static_cast<uint32_t>(map.size()));
  if (status != SourceStatus::ok) return status;
  return DecodeChdMap(map.data(), map.size(), shape, out);
}
