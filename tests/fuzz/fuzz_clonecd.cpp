// libFuzzer target: the input is a CloneCD control file, read as the sheet
// of an .img of a fixed size.
#include "fuzz/SheetFuzzing.h"
#include "image/CloneCdSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CDiscLayout layout;
  if (ParseCloneCdSheet(pData, nSize, "disc.img", layout) == SHEET_OK &&
      CheckTracksAgainstFiles(layout, sheet_fuzzing::FixedSize) == SHEET_OK)
    sheet_fuzzing::CheckLayout(layout, sheet_fuzzing::DATA_FILE_SIZE);
  return 0;
}
