// torva_extract_bench IMAGE DEST
//
// The plug-in's own extraction of a whole volume, for the host to be
// measured against: opens the image and extracts everything into DEST
// (which must exist) through the exports, with a callback that answers 0.
#include <cstdio>
#include <string>

#include "torva.h"

namespace {

int32_t TORVA_CALL GoOn(ItemRecord*, uint32_t, int32_t) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: torva_extract_bench IMAGE DEST\n");
    return 2;
  }
  if (TORVA_OpenFile(argv[1]) != RESULT_OK) {
    std::fprintf(stderr, "torva_extract_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string dest = std::string(argv[2]) + "/";
  const int32_t nResult = TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, GoOn);
  TORVA_CloseFile();
  return nResult == RESULT_OK ? 0 : 1;
}
