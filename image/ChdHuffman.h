// The bit reader and canonical Huffman decoder of CHD images, which code
// both the hunk map and the "huff" hunks with them. Bits come most
// significant first; codes are assigned from the longest length down, so
// the longest codes take the lowest values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBitReader {
 public:
  CBitReader(const unsigned char* pData, size_t nLength) : m_pData(pData), m_nLength(nLength) {}
  // The next nBits bits (at most 32); past the end they read as zeros and
  // the reader counts as overrun.
  uint32_t Read(unsigned nBits);
  uint32_t Peek(unsigned nBits);
  void Skip(unsigned nBits) { m_nBit += nBits; }
  bool Overrun() const { return m_nBit > uint64_t{m_nLength} * 8; }
  // Whole bytes taken so far, the last partial one included.
  size_t BytesTaken() const { return static_cast<size_t>((m_nBit + 7) / 8); }

 private:
  const unsigned char* m_pData;
  size_t m_nLength;
  uint64_t m_nBit = 0;
};

class CHuffmanDecoder {
 public:
  CHuffmanDecoder(unsigned nCodes, unsigned nMaxBits);
  // Reads the code lengths in the form the hunk map stores them: run
  // coded. False for lengths that make no prefix code.
  bool ImportRunCoded(CBitReader& bits);
  // Reads them in the form "huff" hunks store them: coded with a small
  // Huffman code of their own.
  bool ImportHuffmanCoded(CBitReader& bits);
  // The next symbol; false for a bit pattern that is no code.
  bool Decode(CBitReader& bits, uint32_t& nSymbol) const;

 private:
  bool BuildTable();

  unsigned m_nCodes;
  unsigned m_nMaxBits;
  // The longest code there is: the table need be no wider (a hunk's code
  // rarely uses all 16 bits it may, and the table is built for each hunk).
  unsigned m_nTableBits = 1;
  std::vector<uint8_t> m_lengths;
  // Indexed by the next m_nTableBits bits: symbol << 5 | code length, or 0.
  std::vector<uint32_t> m_table;
};
