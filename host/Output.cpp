#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Console.h"

namespace {
// Enough that a write costs little per line; a listing of a large tree
// keeps its memory for the tree.
constexpr size_t BUFFER_SIZE = 64 << 10;
}  // namespace

COutput::COutput(bool bUtf8)
    : m_pBuffer(static_cast<char*>(std::malloc(BUFFER_SIZE))), m_nCapacity(BUFFER_SIZE), m_bUtf8(bUtf8) {
  if (!m_pBuffer) throw std::bad_alloc();
}

COutput::~COutput() {
  Flush();
  std::free(m_pBuffer);
}

void COutput::Grow(size_t nLength) {
  // Whole lines, so that no character is cut in two for the console.
  size_t nLines = m_nUsed;
  while (nLines > 0 && m_pBuffer[nLines - 1] != '\n') --nLines;
  Write(nLines ? nLines : m_nUsed);
  // Room for a single piece larger than the buffer.
  if (m_nUsed + nLength > m_nCapacity) {
    char* pLarger = static_cast<char*>(std::realloc(m_pBuffer, m_nUsed + nLength));
    if (!pLarger) throw std::bad_alloc();
    m_pBuffer = pLarger;
    m_nCapacity = m_nUsed + nLength;
  }
}

// Writes the first nLength bytes and keeps the rest.
bool COutput::Write(size_t nLength) {
  errno = 0;
  bool bWritten = nLength == 0 || WriteText(stdout, m_pBuffer, nLength, m_bUtf8);
  std::memmove(m_pBuffer, m_pBuffer + nLength, m_nUsed - nLength);
  m_nUsed -= nLength;
  bWritten = std::fflush(stdout) == 0 && bWritten;
  if (!bWritten && ReaderHasLeft()) EndAsTheReaderLeft();
  m_bFailed = m_bFailed || !bWritten;
  return !m_bFailed;
}

bool COutput::Flush() { return Write(m_nUsed); }

COutput& COutput::PutNumber(uint64_t nValue) {
  char digits[20];
  size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + nValue % 10);
    nValue /= 10;
  } while (nValue != 0);
  return Put(digits + n, sizeof digits - n);
}

COutput& COutput::PutNumber(uint64_t nValue, size_t nWidth) {
  size_t nDigits = 1;
  for (uint64_t n = nValue; n >= 10; n /= 10) ++nDigits;
  if (nDigits < nWidth) PutSpaces(nWidth - nDigits);
  return PutNumber(nValue);
}

COutput& COutput::PutTwoDigits(unsigned nValue) {
  const char digits[2] = {static_cast<char>('0' + nValue / 10 % 10), static_cast<char>('0' + nValue % 10)};
  return Put(digits, 2);
}

COutput& COutput::PutSpaces(size_t nCount) {
  static const char SPACES[] = "                                ";
  while (nCount > 0) {
    const size_t nTake = nCount < sizeof SPACES - 1 ? nCount : sizeof SPACES - 1;
    Put(SPACES, nTake);
    nCount -= nTake;
  }
  return *this;
}
