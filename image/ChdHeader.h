// The header of a CHD image (big-endian fields at fixed offsets): versions
// 3 and 4, whose hunks are all zlib or all stored, and version 5, whose
// hunks each name one of four codecs. Earlier versions are refused.
#pragma once

#include <cstdint>
#include <string>

#include "image/SectorSource.h"

constexpr uint32_t CHD_V5_HEADER_SIZE = 124;
constexpr unsigned CHD_CODEC_SLOTS = 4;

// Four characters as the header stores a codec: "cdlz" is 0x63646C7A.
constexpr uint32_t ChdTag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}

// The four characters of a codec's tag: "cdlz".
std::string ChdTagText(uint32_t nTag);

struct CChdHeader {
  uint32_t nVersion = 0;
  uint32_t nHeaderSize = 0;
  // Zero in the first slot: the hunks are stored uncompressed.
  uint32_t codecs[CHD_CODEC_SLOTS] = {};
  uint64_t nLogicalBytes = 0;
  uint64_t nMapOffset = 0;
  uint64_t nMetaOffset = 0;
  uint32_t nHunkBytes = 0;
  // Versions 3 and 4 keep no unit size: 512 (a hard disk's sector) where
  // the hunk allows, until a CD image's metadata says frames.
  uint32_t nUnitBytes = 0;
  bool bHasParent = false;
  uint64_t nHunkCount = 0;
};

// notFormat without the signature; unsupported for another version or the
// A/V compression of version 4;
// damaged for sizes that make no image (a hunk that is no whole number of
// units, or larger than any source decodes); needsParent when the header
// names a parent image.
SourceStatus ReadChdHeader(CByteInput& input, CChdHeader& out);
