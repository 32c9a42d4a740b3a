#include "image/ChdHuffman.h"

#include <algorithm>

uint32_t CBitReader::Peek(unsigned nBits) {
  if (nBits == 0) return 0;
  // Five bytes hold any 32 bits that start inside the first of them.
  const uint64_t nByte = m_nBit / 8;
  uint64_t nWindow = 0;
  for (uint64_t i = nByte; i < nByte + 5; ++i) nWindow = nWindow << 8 | (i < m_nLength ? m_pData[i] : 0);
  return static_cast<uint32_t>((nWindow >> (40 - m_nBit % 8 - nBits)) & ((uint64_t{1} << nBits) - 1));
}

uint32_t CBitReader::Read(unsigned nBits) {
  const uint32_t nValue = Peek(nBits);
  m_nBit += nBits;
  return nValue;
}

CHuffmanDecoder::CHuffmanDecoder(unsigned nCodes, unsigned nMaxBits)
    : m_nCodes(nCodes), m_nMaxBits(nMaxBits), m_lengths(nCodes) {}

bool CHuffmanDecoder::ImportRunCoded(CBitReader& bits) {
  const unsigned nFieldBits = m_nMaxBits >= 16 ? 5 : m_nMaxBits >= 8 ? 4 : 3;
  unsigned nCode = 0;
  while (nCode < m_nCodes) {
    uint32_t nLength = bits.Read(nFieldBits);
    // A length of 1 escapes: 1 again is a literal 1, anything else is
    // repeated the count that follows, plus 3.
    uint32_t nRepeat = 1;
    if (nLength == 1) {
      nLength = bits.Read(nFieldBits);
      if (nLength != 1) nRepeat = bits.Read(nFieldBits) + 3;
    }
    if (nRepeat > m_nCodes - nCode || bits.Overrun()) return false;
    std::fill_n(m_lengths.begin() + nCode, nRepeat, static_cast<uint8_t>(nLength));
    nCode += nRepeat;
  }
  return BuildTable();
}

bool CHuffmanDecoder::ImportHuffmanCoded(CBitReader& bits) {
  constexpr unsigned SMALL_CODES = 24, SMALL_BITS = 6, NO_MORE = 7;
  CHuffmanDecoder small(SMALL_CODES, SMALL_BITS);
  small.m_lengths[0] = static_cast<uint8_t>(bits.Read(3));
  const uint32_t nStart = bits.Read(3) + 1;
  uint32_t nLast = 0;
  for (unsigned i = 1; i < SMALL_CODES; ++i) {
    if (i < nStart || nLast == NO_MORE) continue;
    nLast = bits.Read(3);
    small.m_lengths[i] = static_cast<uint8_t>(nLast == NO_MORE ? 0 : nLast);
  }
  if (!small.BuildTable()) return false;
  // A run's count takes 3 bits, then as many more as a count of every
  // code beyond the first nine needs when those three are all ones.
  unsigned nRunBits = 0;
  for (uint32_t n = m_nCodes - 9; n != 0; n >>= 1) ++nRunBits;
  uint8_t nPrevious = 0;
  for (unsigned nCode = 0; nCode < m_nCodes;) {
    uint32_t nValue = 0;
    if (!small.Decode(bits, nValue) || bits.Overrun()) return false;
    if (nValue != 0) {
      m_lengths[nCode++] = nPrevious = static_cast<uint8_t>(nValue - 1);
      continue;
    }
    uint32_t nCount = bits.Read(3) + 2;
    if (nCount == 9) nCount += bits.Read(nRunBits);
    for (; nCount != 0 && nCode < m_nCodes; --nCount) m_lengths[nCode++] = nPrevious;
  }
  return BuildTable();
}

bool CHuffmanDecoder::BuildTable() {
  uint32_t histogram[33] = {};
  for (uint8_t nLength : m_lengths) {
    if (nLength > m_nMaxBits) return false;
    ++histogram[nLength];
  }
  // The first code of each length, from the longest: two codes of one
  // length make one of the length above, and every length above 1 must
  // pair up exactly.
  uint32_t nStart = 0;
  for (unsigned nLength = 32; nLength > 0; --nLength) {
    const uint32_t nNext = (nStart + histogram[nLength]) >> 1;
    if (nLength != 1 && nNext * 2 != nStart + histogram[nLength]) return false;
    histogram[nLength] = nStart;
    nStart = nNext;
  }
  m_nTableBits = std::max<unsigned>(1, *std::max_element(m_lengths.begin(), m_lengths.end()));
  m_table.assign(size_t{1} << m_nTableBits, 0);
  for (uint32_t nSymbol = 0; nSymbol < m_nCodes; ++nSymbol) {
    const unsigned nLength = m_lengths[nSymbol];
    if (nLength == 0) continue;
    const uint32_t nCode = histogram[nLength]++;
    if (nCode >= (1u << nLength)) return false;
    const unsigned nShift = m_nTableBits - nLength;
    std::fill(m_table.begin() + (size_t{nCode} << nShift), m_table.begin() + (size_t{nCode + 1} << nShift),
              nSymbol << 5 | nLength);
  }
  return true;
}

bool CHuffmanDecoder::Decode(CBitReader& bits, uint32_t& nSymbol) const {
  const uint32_t nEntry = m_table[bits.Peek(m_nTableBits)];
  if (nEntry == 0) return false;
  bits.Skip(nEntry & 31);
  nSymbol = nEntry >> 5;
  return true;
}
