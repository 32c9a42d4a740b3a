// Whether the image holds a UDF volume, and where its descriptor sequences lie.
#pragma once

#include <cstdint>

class CDisc;

namespace udf {

class CPartitions;

// True when the volume recognition sequence behind the ISO 9660
// descriptors has BEA01, then NSR02 or NSR03, then TEA01.
bool HasRecognitionSequence(CDisc& disc);

struct CAnchor {
  uint32_t nMainLength;
  uint32_t nMainLocation;
  uint32_t nReserveLength;
  uint32_t nReserveLocation;
};

// The anchor at the nth of its places (block 256, the last block minus 256,
// the last block) in logical blocks of the partitions' size.
bool ReadAnchor(CPartitions& partitions, int nPlace, CAnchor& anchor);
constexpr int ANCHOR_PLACES = 3;

}  // namespace udf
