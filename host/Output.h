// Standard output through one large buffer: listings of 100,000 items are
// written in a few system calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class COutput {
 public:
  // bUtf8: the text is UTF-8 (JSON), not host text.
  explicit COutput(bool bUtf8 = false);
  ~COutput();
  COutput(const COutput&) = delete;
  COutput& operator=(const COutput&) = delete;

  COutput& Put(const char* pData, size_t nLength) {
    if (m_nUsed + nLength > m_nCapacity) Grow(nLength);
    std::memcpy(m_pBuffer + m_nUsed, pData, nLength);
    m_nUsed += nLength;
    return *this;
  }
  COutput& Put(const char* pszText) { return Put(pszText, std::strlen(pszText)); }
  COutput& Put(const std::string& text) { return Put(text.data(), text.size()); }
  COutput& Put(char c) { return Put(&c, 1); }
  COutput& PutNumber(uint64_t nValue);
  // The number right-aligned in a field of nWidth characters.
  COutput& PutNumber(uint64_t nValue, size_t nWidth);
  // Two digits with a leading zero.
  COutput& PutTwoDigits(unsigned nValue);
  COutput& PutSpaces(size_t nCount);

  // Writes what is buffered; false when standard output failed. Once its
  // reader has gone the program ends (EndAsTheReaderLeft).
  bool Flush();

 private:
  void Grow(size_t nLength);
  bool Write(size_t nLength);

  char* m_pBuffer;
  size_t m_nUsed = 0;
  size_t m_nCapacity;
  bool m_bFailed = false;
  bool m_bUtf8;
};
