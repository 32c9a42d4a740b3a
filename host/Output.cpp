#include "Output.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Console.h"

namespace {
// Enough that a write costs little per line; a listing of a large tree
// keeps its memory for the tree.
constexpr size_t BUFFER_SIZE = 64 << 10;
}  // namespace

COutput::COutput() : m_pBuffer(static_cast<char*>(std::malloc(BUFFER_SIZE))), m_nCapacity(BUFFER_SIZE) {
  if (!m_pBuffer) throw std::bad_alloc();
}

COutput::~COutput() {
  Flush();
  std::free(m_pBuffer);
}

void COutput::Grow(size_t nLength) {
  Flush();
  // Room for a single piece larger than the buffer.
  if (nLength > m_nCapacity) {
    char* pLarger = static_cast<char*>(std::realloc(m_pBuffer, nLength));
    if (!pLarger) throw std::bad_alloc();
    m_pBuffer = pLarger;
    m_nCapacity = nLength;
  }
}

bool COutput::Flush() {
  errno = 0;
  bool bWritten = m_nUsed == 0 || std::fwrite(m_pBuffer, 1, m_nUsed, stdout) == m_nUsed;
  m_nUsed = 0;
  bWritten = std::fflush(stdout) == 0 && bWritten;
  if (!bWritten && ReaderHasLeft()) EndAsTheReaderLeft();
  m_bFailed = m_bFailed || !bWritten;
  return !m_bFailed;
}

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
