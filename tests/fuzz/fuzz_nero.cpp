// libFuzzer target: the input is a whole Nero image, footer and chunks
// included; its tracks must lie in the input itself.
#include "fuzz/SheetFuzzing.h"
#include "image/NeroImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CDiscLayout layout;
  if (ParseNeroImage(pData, nSize, "disc.nrg", layout) == SHEET_OK) sheet_fuzzing::CheckLayout(layout, nSize);
  return 0;
}
