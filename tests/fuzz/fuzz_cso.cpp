// libFuzzer target: the input is a CSO or ZSO image, read at both ends.
#include "fuzz/SourceFuzzing.h"
#include "image/CsoSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (const auto pSource = source_fuzzing::Open<CCsoSource>(pData, nSize)) source_fuzzing::ReadEnds(*pSource);
  return 0;
}
