// A second session's volume records disc addresses counted from the start
// of the disc, which its sheet may have lost: the lead-out and lead-in
// between sessions are in no data file.
#include "iso9660/SessionAddress.h"

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/Layout.h"
#include "tree/Allowance.h"
#include "tree/Node.h"

namespace {

// Lead-out of the first session (6,750 blocks) and lead-in of the next
// (4,500), followed by the next session's pregap of 150.
constexpr uint32_t SESSION_GAP = 11400;
constexpr uint32_t BLOCKS_AFTER_SET = 64;
// A set longer than this is no set the search can trust.
constexpr uint32_t MAX_SET_BLOCKS = 64;

// Track-relative: stored sector nSector of the volume's track.
bool ReadStored(CDisc& disc, uint32_t nSector, unsigned char* pBlock) {
  return disc.ReadUserData(disc.GetDiscAddress() + nSector, 0, pBlock, BLOCK_SIZE) == BLOCK_SIZE;
}

bool RootNamesItself(CDisc& disc, uint32_t nAddress, uint32_t nRoot) {
  if (nRoot < nAddress) return false;
  disc.SetDiscAddress(nAddress);
  unsigned char record[DR_HEAD_SIZE + 2] = {};
  if (disc.ReadUserData(nRoot, 0, record, sizeof record) != sizeof record) return false;
  return record[DR_LENGTH] >= sizeof record && record[DR_NAME_LENGTH] == 1 && record[DR_NAME] == 0 &&
         ReadLE32(record, DR_EXTENT) == nRoot && (record[DR_FLAGS] & FLAG_DIRECTORY);
}

}  // namespace

uint32_t FindSessionAddress(CDisc& disc, uint32_t nSheetAddress, bool* pbFound) {
  disc.SetDiscAddress(nSheetAddress);
  unsigned char block[BLOCK_SIZE];
  uint32_t nRoot = 0;
  uint32_t nSector = 16;
  bool bPrimary = false;
  for (; nSector < 16 + MAX_SET_BLOCKS; ++nSector) {
    if (!ReadStored(disc, nSector, block)) break;
    if (block[VD_TYPE] == VD_TYPE_PRIMARY && !bPrimary) {
      bPrimary = true;
      nRoot = ReadLE32(block, VD_ROOT_RECORD + DR_EXTENT);
    }
    if (block[VD_TYPE] == VD_TYPE_TERMINATOR) break;
  }
  bool bFound =
      bPrimary &&
      (RootNamesItself(disc, nSheetAddress, nRoot) ||
       (nSheetAddress <= UINT32_MAX - SESSION_GAP && RootNamesItself(disc, nSheetAddress + SESSION_GAP, nRoot)));
  for (uint32_t k = 0; bPrimary && !bFound && k < BLOCKS_AFTER_SET; ++k) {
    const uint32_t nStored = nSector + 1 + k;
    if (nRoot >= nStored && RootNamesItself(disc, nRoot - nStored, nRoot)) bFound = true;
  }
  const uint32_t nAddress = bFound ? disc.GetDiscAddress() : nSheetAddress;
  if (pbFound) *pbFound = bFound;
  disc.SetDiscAddress(nSheetAddress);
  return nAddress;
}
