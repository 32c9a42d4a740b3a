// The ECC is a product code of Reed-Solomon codes over GF(2^8) (x^8 + x^4 +
// x^3 + x^2 + 1): bytes 12 to 2075 form two planes (even and odd bytes) of
// 43 x 24 words; P protects the 86 byte columns of 24 bytes (stride 86), Q
// the 52 diagonals of 43 bytes (stride 88, wrapping over the 2236 bytes
// that P extends them to). Each codeword c_0..c_{n-1} satisfies
// sum c_i = 0 and sum a^(n-1-i) c_i = 0.
#include "image/CdSectorCodes.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t ECC_START = 12;
constexpr size_t P_COLUMNS = 86, P_ROWS = 24, P_STRIDE = 86, P_OFFSET = 2076;
constexpr size_t Q_DIAGONALS = 52, Q_LENGTH = 43, Q_STRIDE = 88, Q_OFFSET = 2248;
constexpr size_t Q_SPAN = Q_DIAGONALS * Q_LENGTH;
constexpr uint8_t MODE2 = 2;

struct CGalois {
  std::array<uint8_t, 256> log{};
  std::array<uint8_t, 512> exp{};
  CGalois() {
    unsigned n = 1;
    for (unsigned i = 0; i < 255; ++i) {
      exp[i] = exp[i + 255] = static_cast<uint8_t>(n);
      log[n] = static_cast<uint8_t>(i);
      n <<= 1;
      if (n & 0x100) n ^= 0x11D;
    }
  }
  uint8_t Mul(uint8_t a, uint8_t b) const { return a && b ? exp[log[a] + log[b]] : 0; }
  uint8_t Div(uint8_t a, uint8_t b) const { return a ? exp[log[a] + 255 - log[b]] : 0; }
  uint8_t Power(unsigned n) const { return exp[n % 255]; }
};

const CGalois& Field() {
  static const CGalois field;
  return field;
}

std::array<uint32_t, 256> MakeEdcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t nValue = n;
    for (int i = 0; i < 8; ++i) nValue = (nValue >> 1) ^ ((nValue & 1) ? 0xD8018001u : 0);
    table[n] = nValue;
  }
  return table;
}

// The byte of codeword nWord at position i (0-based) inside the ECC area.
size_t PIndex(size_t nWord, size_t i) { return nWord + i * P_STRIDE; }
size_t QIndex(size_t nWord, size_t i) { return ((nWord >> 1) * P_STRIDE + (nWord & 1) + i * Q_STRIDE) % Q_SPAN; }

// Parity p0 (weight a) and p1 (weight 1) for k data bytes of weights a^(k+1)..a^2.
template <typename Index>
void Encode(const unsigned char* pArea, size_t nWords, size_t nLength, Index index, unsigned char* pParity) {
  const CGalois& gf = Field();
  for (size_t w = 0; w < nWords; ++w) {
    uint8_t nSum = 0, nWeighted = 0;
    for (size_t i = 0; i < nLength; ++i) {
      const uint8_t c = pArea[index(w, i)];
      nSum ^= c;
      nWeighted ^= gf.Mul(c, gf.Power(static_cast<unsigned>(nLength + 1 - i)));
    }
    // p0 + p1 = sum, a p0 + p1 = weighted.
    const uint8_t p0 = gf.Div(nSum ^ nWeighted, 3);
    pParity[w] = p0;
    pParity[w + nWords] = static_cast<uint8_t>(nSum ^ p0);
  }
}

template <typename Index>
bool Check(const unsigned char* pArea, size_t nWords, size_t nLength, Index index, const unsigned char* pParity) {
  const CGalois& gf = Field();
  for (size_t w = 0; w < nWords; ++w) {
    uint8_t s0 = 0, s1 = 0;
    for (size_t i = 0; i < nLength + 2; ++i) {
      const uint8_t c = i < nLength ? pArea[index(w, i)] : pParity[w + (i - nLength) * nWords];
      s0 ^= c;
      s1 ^= gf.Mul(c, gf.Power(static_cast<unsigned>(nLength + 1 - i)));
    }
    if (s0 || s1) return false;
  }
  return true;
}

// The bytes the codes cover, from the address on, with a Mode 2 sector's
// address as zeros.
void CopyArea(const unsigned char* pSector, size_t nEnd, unsigned char* pArea) {
  std::memcpy(pArea, pSector + ECC_START, nEnd - ECC_START);
  if (pSector[CD_MODE_OFFSET] == MODE2) std::memset(pArea, 0, 4);
}

}  // namespace

uint32_t CdEdc(const unsigned char* pData, size_t nLength, uint32_t nEdc) {
  static const std::array<uint32_t, 256> table = MakeEdcTable();
  for (size_t i = 0; i < nLength; ++i) nEdc = (nEdc >> 8) ^ table[(nEdc ^ pData[i]) & 0xFF];
  return nEdc;
}

void CdPutEcc(unsigned char* pSector) {
  unsigned char area[Q_SPAN];
  CopyArea(pSector, P_OFFSET, area);
  Encode(area, P_COLUMNS, P_ROWS, PIndex, pSector + P_OFFSET);
  std::memcpy(area + (P_OFFSET - ECC_START), pSector + P_OFFSET, Q_OFFSET - P_OFFSET);
  Encode(area, Q_DIAGONALS, Q_LENGTH, QIndex, pSector + Q_OFFSET);
}

bool CdEccChecks(const unsigned char* pSector) {
  unsigned char area[Q_SPAN];
  CopyArea(pSector, Q_OFFSET, area);
  return Check(area, P_COLUMNS, P_ROWS, PIndex, pSector + P_OFFSET) &&
         Check(area, Q_DIAGONALS, Q_LENGTH, QIndex, pSector + Q_OFFSET);
}
