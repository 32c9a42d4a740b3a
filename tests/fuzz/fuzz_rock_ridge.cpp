// libFuzzer target: the input is an image file, run as ImageFuzzing.h
// describes; its mutations go into the System Use entries of directory
// records and of continuation areas, where Rock Ridge lives, and leave the
// rest of the image as it was, so that the mutants keep a tree whose
// records carry the entries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/ImageFuzzing.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* pData, size_t nSize, size_t nMaxSize);

namespace {

constexpr size_t BLOCK = 2048;
// What one mutation may change from an entry on: the rest of a record's
// area and the records behind it in the block.
constexpr size_t REACH = 256;

bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// Where entries begin: two capitals, a length that holds the entry's
// header, version 1.
std::vector<size_t> FindEntries(const uint8_t* pData, size_t nSize) {
  std::vector<size_t> found;
  for (size_t nAt = 0; nAt + 4 <= nSize; ++nAt)
    if (IsUpper(pData[nAt]) && IsUpper(pData[nAt + 1]) && pData[nAt + 2] >= 4 && pData[nAt + 3] == 1 &&
        nAt % BLOCK + pData[nAt + 2] <= BLOCK)
      found.push_back(nAt);
  return found;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* pData, size_t nSize, size_t nMaxSize, unsigned int nSeed) {
  const std::vector<size_t> entries = FindEntries(pData, nSize);
  if (entries.empty()) return LLVMFuzzerMutate(pData, nSize, nMaxSize);
  const size_t nAt = entries[nSeed % entries.size()];
  // No further than the entry's block: records never cross one.
  const size_t nLength = std::min({REACH, nSize - nAt, BLOCK - nAt % BLOCK});
  std::vector<uint8_t> bytes(pData + nAt, pData + nAt + nLength);
  const size_t nGot = LLVMFuzzerMutate(bytes.data(), bytes.size(), bytes.size());
  std::memset(pData + nAt, 0, nLength);
  std::memcpy(pData + nAt, bytes.data(), nGot);
  return nSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  image_fuzzing::RunImage(pData, nSize);
  return 0;
}
