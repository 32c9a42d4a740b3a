// The header of a CHD image (big-endian fields at fixed offsets). Version 5
// is read; earlier versions are recognised and refused.
#pragma once

#include <cstdint>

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

struct CChdHeader {
  uint32_t nVersion = 0;
  // Zero in the first slot: the hunks are stored uncompressed.
  uint32_t codecs[CHD_CODEC_SLOTS] = {};
  uint64_t nLogicalBytes = 0;
  uint64_t nMapOffset = 0;
  uint64_t nMetaOffset = 0;
  uint32_t nHunkBytes = 0;
  uint32_t nUnitBytes = 0;
  bool bHasParent = false;
  uint64_t nHunkCount = 0;
};

// notFormat without the signature; unsupported for another version;
// damaged for sizes that make no image (a hunk that is no whole number of
// units, or larger than any source decodes); needsParent when the header
// names a parent image.
SourceStatus ReadChdHeader(CByteInput& input, CChdHeader& out);
