// libFuzzer target: the input is an ECM image, read at both ends and
// checked against its EDC.
#include "fuzz/SourceFuzzing.h"
#include "image/EcmSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const auto pSource = source_fuzzing::Open<CEcmSource>(pData, nSize);
  if (!pSource) return 0;
  source_fuzzing::ReadEnds(*pSource);
  // The whole image only when it is small: a few records may claim 10 TB.
  if (pSource->ByteCount() <= (8u << 20)) pSource->Verify();
  return 0;
}
