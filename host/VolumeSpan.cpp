#include "VolumeSpan.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"

namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t DESCRIPTOR_BLOCK = 16;
constexpr uint32_t VD_TYPE = 0;
constexpr uint32_t VD_IDENTIFIER = 1;
constexpr unsigned char VD_PRIMARY = 1;
constexpr uint32_t VD_VOLUME_BLOCKS = 80;
constexpr uint32_t VD_ROOT_EXTENT = 156 + 2;
constexpr uint32_t DR_EXTENT = 2;
constexpr uint32_t DR_NAME_LENGTH = 32;
constexpr uint32_t DR_MIN_LENGTH = 34;
// Where the plug-in looks for a root that names itself: the blocks after
// the descriptor set.
constexpr uint32_t SEARCHED_BLOCKS = 128;

constexpr uint32_t ANCHOR_BLOCK = 256;
constexpr uint32_t TAG_IDENTIFIER = 0;
constexpr uint32_t TAG_CHECKSUM = 4;
constexpr uint32_t TAG_LOCATION = 12;
constexpr uint32_t TAG_SIZE = 16;
constexpr uint16_t TAG_ANCHOR = 2;
constexpr uint16_t TAG_PARTITION = 5;
constexpr uint16_t TAG_TERMINATING = 8;
constexpr uint32_t ANCHOR_MAIN_LENGTH = 16;
constexpr uint32_t ANCHOR_MAIN_LOCATION = 20;
constexpr uint32_t PD_START = 188;
constexpr uint32_t PD_LENGTH = 192;
// A main sequence longer than this is no sequence to trust.
constexpr uint32_t MAX_SEQUENCE_BLOCKS = 256;

// Whether stored sector n opens with the root's own record.
bool RootAt(const StoredSectorReader& read, uint32_t n, uint32_t nRoot) {
  unsigned char block[BLOCK];
  return read(n, block) && block[0] >= DR_MIN_LENGTH && block[DR_NAME_LENGTH] == 1 &&
         ReadLE32(block, DR_EXTENT) == nRoot;
}

// The disc address of the track's first block: where its root checks out,
// else the hint.
uint32_t AddressOf(const StoredSectorReader& read, uint32_t nHint, uint32_t nRoot) {
  for (uint32_t nAddress : {nHint, 0u})
    if (nRoot >= nAddress && RootAt(read, nRoot - nAddress, nRoot)) return nAddress;
  for (uint32_t n = DESCRIPTOR_BLOCK + 1; n < DESCRIPTOR_BLOCK + SEARCHED_BLOCKS && n <= nRoot; ++n)
    if (RootAt(read, n, nRoot)) return nRoot - n;
  return nHint;
}

bool IsoSpan(const StoredSectorReader& read, uint32_t nHint, CVolumeSpan* pSpan) {
  unsigned char descriptor[BLOCK];
  if (!read(DESCRIPTOR_BLOCK, descriptor) || descriptor[VD_TYPE] != VD_PRIMARY ||
      std::memcmp(descriptor + VD_IDENTIFIER, "CD001", 5) != 0)
    return false;
  pSpan->nAddress = AddressOf(read, nHint, ReadLE32(descriptor, VD_ROOT_EXTENT));
  pSpan->nEnd = ReadLE32(descriptor, VD_VOLUME_BLOCKS);
  return true;
}

// A descriptor tag of that identifier whose checksum holds and which names
// the sector it lies in.
bool IsTag(const unsigned char* pBlock, uint16_t nIdentifier, uint64_t nLocation) {
  unsigned char nSum = 0;
  for (uint32_t i = 0; i < TAG_SIZE; ++i)
    if (i != TAG_CHECKSUM) nSum = static_cast<unsigned char>(nSum + pBlock[i]);
  return nSum == pBlock[TAG_CHECKSUM] && (pBlock[TAG_IDENTIFIER] | (pBlock[TAG_IDENTIFIER + 1] << 8)) == nIdentifier &&
         ReadLE32(pBlock, TAG_LOCATION) == nLocation;
}

// A UDF volume's last block is known only from its end (the last anchor),
// which a cut image has lost. Its partitions must lie inside it, so the end
// of the farthest partition its main sequence describes is the least the
// volume takes. Only volumes of 2048-byte blocks, whose anchor is at block
// 256 of the session, are read.
bool UdfSpan(const StoredSectorReader& read, uint32_t nHint, CVolumeSpan* pSpan) {
  unsigned char block[BLOCK];
  if (!read(ANCHOR_BLOCK, block)) return false;
  bool bAnchor = false;
  for (uint32_t nAddress : {nHint, 0u})
    if (!bAnchor && IsTag(block, TAG_ANCHOR, uint64_t{nAddress} + ANCHOR_BLOCK)) {
      bAnchor = true;
      pSpan->nAddress = nAddress;
    }
  if (!bAnchor) return false;
  const uint64_t nFirst = ReadLE32(block, ANCHOR_MAIN_LOCATION);
  const uint32_t nBlocks = std::min(ReadLE32(block, ANCHOR_MAIN_LENGTH) / BLOCK, MAX_SEQUENCE_BLOCKS);
  pSpan->nEnd = 0;
  for (uint64_t nAt = nFirst; nAt < nFirst + nBlocks && nAt >= pSpan->nAddress; ++nAt) {
    const uint64_t nSector = nAt - pSpan->nAddress;
    if (nSector > UINT32_MAX || !read(static_cast<uint32_t>(nSector), block) || IsTag(block, TAG_TERMINATING, nAt))
      break;
    if (IsTag(block, TAG_PARTITION, nAt))
      pSpan->nEnd = std::max<uint64_t>(pSpan->nEnd, uint64_t{ReadLE32(block, PD_START)} + ReadLE32(block, PD_LENGTH));
  }
  return pSpan->nEnd != 0;
}

}  // namespace

bool FindVolumeSpan(const StoredSectorReader& read, uint32_t nHint, CVolumeSpan* pSpan) {
  return IsoSpan(read, nHint, pSpan) || UdfSpan(read, nHint, pSpan);
}
