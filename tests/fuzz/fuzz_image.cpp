// libFuzzer target: the input is an image file, run as ImageFuzzing.h
// describes.
#include "fuzz/ImageFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  image_fuzzing::RunImage(pData, nSize);
  return 0;
}
