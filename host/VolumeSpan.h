// How far an image's volume reaches on the disc, from a few fixed fields of
// its first blocks, so that an image cut short can be told from a whole
// one. The plug-in's readers check far more; this takes only what bounds
// the volume's size from below, and says nothing where that is unsure.
#pragma once

#include <cstdint>
#include <functional>

// Reads the 2048 bytes of user data of the volume track's stored sector n
// into pBlock; false where the image holds no whole sector n.
using StoredSectorReader = std::function<bool(uint32_t nSector, unsigned char* pBlock)>;

struct CVolumeSpan {
  // The disc address of the track's first stored sector.
  uint32_t nAddress;
  // The disc address after the volume's last block.
  uint64_t nEnd;
};

// From an ISO 9660 primary descriptor at block 16, else a UDF anchor at
// block 256; false when neither is stored. nHint is where the disc says
// its track starts: a sheet's address or a raw sector header's.
bool FindVolumeSpan(const StoredSectorReader& read, uint32_t nHint, CVolumeSpan* pSpan);
