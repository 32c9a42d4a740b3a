#include "udf/Recognition.h"

#include <cstring>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "udf/Layout.h"
#include "udf/Partitions.h"
#include "udf/Tag.h"

namespace udf {

namespace {

bool IsIdentifier(const unsigned char* p, const char* pszIdentifier) {
  return std::memcmp(p + VRS_IDENTIFIER, pszIdentifier, VRS_IDENTIFIER_LENGTH) == 0;
}

// Descriptors are 2048 bytes apart, or a block apart when blocks are larger.
bool ScanSequence(CDisc& disc, uint32_t nStep) {
  unsigned char descriptor[CONTAINER_BLOCK];
  bool bExtended = false;
  bool bNsr = false;
  for (uint32_t i = 0; i < VRS_MAX_DESCRIPTORS; ++i) {
    std::memset(descriptor, 0, sizeof descriptor);
    if (disc.ReadUserData(disc.GetFirstDescriptor() + i * nStep, 0, descriptor, CONTAINER_BLOCK) != CONTAINER_BLOCK)
      return false;
    if (IsIdentifier(descriptor, "BEA01")) {
      bExtended = true;
    } else if (IsIdentifier(descriptor, "NSR02") || IsIdentifier(descriptor, "NSR03")) {
      bNsr = bNsr || bExtended;
    } else if (IsIdentifier(descriptor, "TEA01")) {
      if (bNsr) return true;
      bExtended = false;
    } else if (!IsIdentifier(descriptor, "CD001") && !IsIdentifier(descriptor, "CDW02") &&
               !IsIdentifier(descriptor, "BOOT2")) {
      return false;
    }
  }
  return false;
}

}  // namespace

bool HasRecognitionSequence(CDisc& disc) {
  // Other geometries than 2048 bytes of user data hold no UDF volume.
  if (disc.GetDataSize() != CONTAINER_BLOCK) return false;
  return ScanSequence(disc, 1) || ScanSequence(disc, MAX_BLOCK_SIZE / CONTAINER_BLOCK);
}

bool ReadAnchor(CPartitions& partitions, int nPlace, CAnchor& anchor) {
  // The first place counts from the session's start.
  const uint64_t nFirst = partitions.GetFirstSector() + ANCHOR_BLOCK;
  const uint64_t nLast = partitions.GetSectorCount() > 0 ? partitions.GetSectorCount() - 1 : 0;
  uint64_t nSector = nFirst;
  if (nPlace == 1) nSector = nLast >= ANCHOR_BLOCK ? nLast - ANCHOR_BLOCK : 0;
  if (nPlace == 2) nSector = nLast;
  if (nSector > 0xFFFFFFFFu || (nPlace > 0 && nSector <= nFirst)) return false;
  unsigned char block[MAX_BLOCK_SIZE];
  if (!partitions.ReadSector(nSector, block) ||
      !IsValidTag(block, partitions.GetBlockSize(), TAG_ANCHOR, static_cast<uint32_t>(nSector)))
    return false;
  anchor.nMainLength = ReadLE32(block, AVDP_MAIN_VDS + EXTENT_LENGTH);
  anchor.nMainLocation = ReadLE32(block, AVDP_MAIN_VDS + EXTENT_LOCATION);
  anchor.nReserveLength = ReadLE32(block, AVDP_RESERVE_VDS + EXTENT_LENGTH);
  anchor.nReserveLocation = ReadLE32(block, AVDP_RESERVE_VDS + EXTENT_LOCATION);
  return true;
}

}  // namespace udf
