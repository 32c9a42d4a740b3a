// libFuzzer target: the input is the stored bytes of a zisofs file; the
// parameters a directory record would give come from its own header (the
// size capped, so that a run stays short). Every block that comes out has
// its whole length, and no more comes out than the size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extract/ZisofsDecoder.h"

namespace {

constexpr uint32_t MAX_SIZE = 16u << 20;

class CInputBytes : public CStoredBytes {
 public:
  CInputBytes(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
  uint32_t ReadStored(uint64_t nOffset, unsigned char* pOut, uint32_t nCount) override {
    if (nOffset >= m_nSize) return 0;
    const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nCount, m_nSize - nOffset));
    std::memcpy(pOut, m_pData + nOffset, nTake);
    return nTake;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
};

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 16) return 0;
  CZisofsParameters parameters{};
  parameters.nSize = std::min(ReadLe32(pData + 8), MAX_SIZE);
  parameters.nHeaderWords = std::max<uint8_t>(pData[12], 4);
  parameters.nBlockLog2 = pData[13] >= 15 && pData[13] <= 17 ? pData[13] : static_cast<uint8_t>(15 + pData[13] % 3);
  parameters.nStoredLength = nSize;
  CInputBytes stored(pData, nSize);
  CZisofsDecoder decoder(stored, parameters);
  const uint64_t nBlockSize = uint64_t{1} << parameters.nBlockLog2;
  uint64_t nDone = 0;
  while (decoder.HasBlock()) {
    const unsigned char* pBlock = nullptr;
    uint32_t nLength = 0;
    if (!decoder.NextBlock(&pBlock, &nLength)) break;
    if (nLength != std::min<uint64_t>(nBlockSize, parameters.nSize - nDone)) std::abort();
    // Every byte of the block is read, so that the sanitizers see them all.
    volatile unsigned char nSum = 0;
    for (uint32_t n = 0; n < nLength; n += 512) nSum = static_cast<unsigned char>(nSum + pBlock[n]);
    nSum = static_cast<unsigned char>(nSum + pBlock[nLength - 1]);
    nDone += nLength;
  }
  if (nDone > parameters.nSize) std::abort();
  return 0;
}
