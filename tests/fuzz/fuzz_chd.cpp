// libFuzzer target: the input is a CHD image. An image that opens reads
// at both ends, and its tracks lie in its frames.
#include "fuzz/SourceFuzzing.h"
#include "image/ChdSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const auto pSource = source_fuzzing::Open<CChdSource>(pData, nSize);
  if (!pSource) return 0;
  for (const CSourceTrack& track : pSource->Tracks())
    if (track.nOffset / track.nStride + track.nBlocks > pSource->UnitCount()) std::abort();
  source_fuzzing::ReadEnds(*pSource);
  return 0;
}
