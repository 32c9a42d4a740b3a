// libFuzzer target: the input is an image file, run as ImageFuzzing.h
// describes; its mutations go into one UDF descriptor at a time (file
// entries, extended file entries, allocation extent descriptors, indirect
// entries, the file identifiers of a directory) and reseal it afterwards:
// the tag keeps its identifier and location, and its checksum and CRC are
// computed again, so that the mutant gets past the tag and reaches the
// parser behind it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/ImageFuzzing.h"
#include "udf/Tag.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* pData, size_t nSize, size_t nMaxSize);

namespace {

constexpr size_t BLOCK = 2048;
constexpr size_t TAG_SIZE = 16;
constexpr uint16_t TAG_IDENTIFIER = 257;
constexpr uint16_t TAG_ALLOCATION_EXTENT = 258;
constexpr uint16_t TAG_INDIRECT_ENTRY = 259;
constexpr uint16_t TAG_FILE_ENTRY = 261;
constexpr uint16_t TAG_EXTENDED_FILE_ENTRY = 266;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint8_t Checksum(const uint8_t* p) {
  unsigned nSum = 0;
  for (size_t i = 0; i < TAG_SIZE; ++i)
    if (i != 4) nSum += p[i];
  return static_cast<uint8_t>(nSum);
}

bool IsTagOf(const uint8_t* p, size_t nAvailable) {
  if (nAvailable < TAG_SIZE || Checksum(p) != p[4]) return false;
  const uint16_t nId = Le16(p);
  return nId == TAG_ALLOCATION_EXTENT || nId == TAG_INDIRECT_ENTRY || nId == TAG_FILE_ENTRY ||
         nId == TAG_EXTENDED_FILE_ENTRY;
}

// Block starts that hold one of the descriptors fuzzed here; a directory's
// blocks are those that begin with an identifier.
std::vector<size_t> FindDescriptors(const uint8_t* pData, size_t nSize) {
  std::vector<size_t> found;
  for (size_t nAt = 0; nAt + TAG_SIZE <= nSize; nAt += BLOCK)
    if (IsTagOf(pData + nAt, nSize - nAt) ||
        (Le16(pData + nAt) == TAG_IDENTIFIER && Checksum(pData + nAt) == pData[nAt + 4]))
      found.push_back(nAt);
  return found;
}

// The CRC over what the tag says it covers, as far as the block holds it.
void Reseal(uint8_t* p, size_t nAvailable) {
  size_t nLength = Le16(p + 10);
  if (TAG_SIZE + nLength > nAvailable) {
    nLength = nAvailable - TAG_SIZE;
    p[10] = static_cast<uint8_t>(nLength);
    p[11] = static_cast<uint8_t>(nLength >> 8);
  }
  const uint16_t nCrc = udf::Crc16(p + TAG_SIZE, nLength);
  p[8] = static_cast<uint8_t>(nCrc);
  p[9] = static_cast<uint8_t>(nCrc >> 8);
  p[4] = Checksum(p);
}

// The identifiers one after another from the block's start, each resealed
// where its lengths put it.
void ResealIdentifiers(uint8_t* pBlock, size_t nAvailable) {
  constexpr size_t FIXED = 38;
  for (size_t nAt = 0; nAt + FIXED <= nAvailable && Le16(pBlock + nAt) == TAG_IDENTIFIER;) {
    uint8_t* p = pBlock + nAt;
    const size_t nLength = (FIXED + Le16(p + 36) + p[19] + 3) & ~size_t{3};
    p[10] = static_cast<uint8_t>(nLength - TAG_SIZE);
    p[11] = static_cast<uint8_t>((nLength - TAG_SIZE) >> 8);
    Reseal(p, nAvailable - nAt);
    nAt += nLength;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* pData, size_t nSize, size_t nMaxSize, unsigned int nSeed) {
  const std::vector<size_t> descriptors = FindDescriptors(pData, nSize);
  if (descriptors.empty()) return LLVMFuzzerMutate(pData, nSize, nMaxSize);
  const size_t nAt = descriptors[nSeed % descriptors.size()];
  const size_t nAvailable = std::min(BLOCK, nSize - nAt);
  uint8_t* p = pData + nAt;
  uint8_t tag[TAG_SIZE];
  std::memcpy(tag, p, TAG_SIZE);
  // The descriptor's bytes behind its tag change, never its length.
  std::vector<uint8_t> body(p + TAG_SIZE, p + nAvailable);
  const size_t nGot = LLVMFuzzerMutate(body.data(), body.size(), body.size());
  std::memset(p + TAG_SIZE, 0, nAvailable - TAG_SIZE);
  std::memcpy(p + TAG_SIZE, body.data(), nGot);
  std::memcpy(p, tag, TAG_SIZE);
  if (Le16(tag) == TAG_IDENTIFIER)
    ResealIdentifiers(p, nAvailable);
  else
    Reseal(p, nAvailable);
  return nSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  image_fuzzing::RunImage(pData, nSize);
  return 0;
}
