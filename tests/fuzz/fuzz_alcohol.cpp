// libFuzzer target: the input is an Alcohol media descriptor, whose data
// files all have a fixed size. The sheet's folder does not exist, so that
// looking for a name in it costs nothing.
#include "fuzz/SheetFuzzing.h"
#include "image/AlcoholSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CDiscLayout layout;
  if (ParseAlcoholSheet(pData, nSize, "torva-fuzz-absent/disc.mds", layout) == SHEET_OK &&
      CheckTracksAgainstFiles(layout, sheet_fuzzing::FixedSize) == SHEET_OK)
    sheet_fuzzing::CheckLayout(layout, sheet_fuzzing::DATA_FILE_SIZE);
  return 0;
}
