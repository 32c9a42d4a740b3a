/*
 * Turns the first bytes of an image into a CChdHeader whose sizes agree with each other.
 * ReadChdHeader checks signature, version and header length, lets ReadV5 or ReadLegacy pick out
 * the fields of that layout, then puts both through the same size checks. The version and header
 * size must be set before ReadLegacy runs, since it takes the hunk size's place and the map's
 * position from them.
 */
#include "image/ChdHeader.h"

#include <algorithm>
#include <cstring>

#include "image/BlockedSource.h"
#include "image/ByteOrder.h"

namespace {

constexpr char SIGNATURE[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr size_t LENGTH_OFFSET = 8;
constexpr size_t VERSION_OFFSET = 12;
constexpr size_t SHA1_SIZE = 20;

// Version 5.
constexpr size_t CODECS_OFFSET = 16;
constexpr size_t LOGICAL_OFFSET = 32;
constexpr size_t MAP_OFFSET = 40;
constexpr size_t META_OFFSET = 48;
constexpr size_t HUNK_BYTES_OFFSET = 56;
constexpr size_t UNIT_BYTES_OFFSET = 60;
constexpr size_t PARENT_SHA1_OFFSET = 104;

// Versions 3 and 4: one compression for every hunk, the hunk count given,
// the map right after the header.
constexpr uint32_t V3_HEADER_SIZE = 120;
constexpr uint32_t V4_HEADER_SIZE = 108;
constexpr size_t LEGACY_FLAGS_OFFSET = 16;
constexpr size_t LEGACY_COMPRESSION_OFFSET = 20;
constexpr size_t LEGACY_HUNKS_OFFSET = 24;
constexpr size_t LEGACY_LOGICAL_OFFSET = 28;
constexpr size_t LEGACY_META_OFFSET = 36;
// Of the fields read here, only the hunk size lies at different places in versions 3 and 4.
constexpr size_t V3_HUNK_BYTES_OFFSET = 76;
constexpr size_t V4_HUNK_BYTES_OFFSET = 44;
constexpr uint32_t FLAG_HAS_PARENT = 1;
// Compressions of versions 3 and 4: none, zlib, zlib with mini hunks, A/V.
constexpr uint32_t LEGACY_ZLIB = 1, LEGACY_ZLIB_PLUS = 2;
// Units of a hard disk's sectors; a CD image's frames are known only from
// its metadata.
constexpr uint32_t LEGACY_UNIT = 512;

void ReadV5(const unsigned char* head, CChdHeader& out) {
  for (unsigned i = 0; i < CHD_CODEC_SLOTS; ++i) out.codecs[i] = ReadBE32(head, CODECS_OFFSET + 4 * i);
  out.nLogicalBytes = ReadBE64(head, LOGICAL_OFFSET);
  out.nMapOffset = ReadBE64(head, MAP_OFFSET);
  out.nMetaOffset = ReadBE64(head, META_OFFSET);
  out.nHunkBytes = ReadBE32(head, HUNK_BYTES_OFFSET);
  out.nUnitBytes = ReadBE32(head, UNIT_BYTES_OFFSET);
  // No flag is consulted for version 5: any nonzero byte in the parent's SHA-1 means there is a
  // parent.
  out.bHasParent = std::any_of(head + PARENT_SHA1_OFFSET, head + PARENT_SHA1_OFFSET + SHA1_SIZE,
                               [](unsigned char c) { return c != 0; });
}

SourceStatus ReadLegacy(const unsigned char* head, CChdHeader& out) {
  const uint32_t nCompression = ReadBE32(head, LEGACY_COMPRESSION_OFFSET);
  // Mini hunks, which the second zlib form adds, are read in either.
  if (nCompression != 0 && nCompression != LEGACY_ZLIB && nCompression != LEGACY_ZLIB_PLUS)
    return SourceStatus::unsupported;
  out.codecs[0] = nCompression == 0 ? 0 : ChdTag("zlib");
  out.nLogicalBytes = ReadBE64(head, LEGACY_LOGICAL_OFFSET);
  out.nMetaOffset = ReadBE64(head, LEGACY_META_OFFSET);
  out.nMapOffset = out.nHeaderSize;
  out.nHunkBytes = ReadBE32(head, out.nVersion == 3 ? V3_HUNK_BYTES_OFFSET : V4_HUNK_BYTES_OFFSET);
  // A 4096-byte hunk gets 512-byte units; 19584 bytes leave 128 over, so the whole hunk becomes
  // the unit and ReadChdHeader's divisibility check still holds.
  out.nUnitBytes = out.nHunkBytes % LEGACY_UNIT == 0 ? LEGACY_UNIT : out.nHunkBytes;
  out.bHasParent = (ReadBE32(head, LEGACY_FLAGS_OFFSET) & FLAG_HAS_PARENT) != 0;
  out.nHunkCount = ReadBE32(head, LEGACY_HUNKS_OFFSET);
  return SourceStatus::ok;
}

}  // namespace

std::string ChdTagText(uint32_t nTag) {
  std::string text;
  for (int nShift = 24; nShift >= 0; nShift -= 8) text += static_cast<char>(nTag >> nShift);
  return text;
}

SourceStatus ReadChdHeader(CByteInput& input, CChdHeader& out) {
  unsigned char head[CHD_V5_HEADER_SIZE] = {};
  if (input.Size() < VERSION_OFFSET + 4) return SourceStatus::notFormat;
  // A version 4 header needs only 108 bytes, so a file shorter than head is read to its end and
  // the rest stays zero.
  const SourceStatus status =
      input.ReadAt(0, head, static_cast<uint32_t>(std::min<uint64_t>(input.Size(), sizeof head)));
  if (status != SourceStatus::ok) return status;
  if (std::memcmp(head, SIGNATURE, sizeof SIGNATURE) != 0) return SourceStatus::notFormat;
  out.nVersion = ReadBE32(head, VERSION_OFFSET);
  const uint32_t sizes[] = {0, 0, 0, V3_HEADER_SIZE, V4_HEADER_SIZE, CHD_V5_HEADER_SIZE};
  if (out.nVersion < 3 || out.nVersion > 5) return SourceStatus::unsupported;
  out.nHeaderSize = sizes[out.nVersion];
  if (input.Size() < out.nHeaderSize || ReadBE32(head, LENGTH_OFFSET) != out.nHeaderSize) return SourceStatus::damaged;
  if (out.nVersion == 5) {
    ReadV5(head, out);
    // Rounds up to count a part-filled last hunk: 10000 bytes in 4096-byte hunks make 3. A zero
    // hunk size skips the division and is refused below, as is a sum that wraps past 64 bits,
    // whose count comes out too small for the logical size.
    out.nHunkCount = out.nHunkBytes ? (out.nLogicalBytes + out.nHunkBytes - 1) / out.nHunkBytes : 0;
  } else if (ReadLegacy(head, out) != SourceStatus::ok) {
    return SourceStatus::unsupported;
  }
  // The unit size is tested for zero before the remainder divides by it.
  if (out.nUnitBytes == 0 || out.nHunkBytes == 0 || out.nHunkBytes % out.nUnitBytes != 0 ||
      out.nHunkBytes > MAX_BLOCK_SIZE || out.nLogicalBytes > out.nHunkCount * uint64_t{out.nHunkBytes})
    return SourceStatus::damaged;
  // Comes last, so bad sizes count as damage even in an image with a parent.
  if (out.bHasParent) return SourceStatus::needsParent;
  return SourceStatus::ok;
}
