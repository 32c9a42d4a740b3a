// CFile over the system backend. Reads are served from a buffer of our own
// that grows while access runs forward (file copies, directory extents) and
// stays small when it jumps (the path table walk reads 32 bytes of each
// directory); writes collect in a buffer flushed in large pieces and at
// close. Every failure is raised as CFileException, a write failure no
// later than the close of that file.
#include "platform/File.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/FaultInjection.h"
#include "platform/FileIo.h"

namespace os = platform::os;

namespace {

constexpr uint32_t MIN_READ_AHEAD = 4096;
constexpr uint32_t MAX_READ_AHEAD = 1u << 20;
constexpr uint32_t WRITE_BUFFER = 1u << 20;
// A read at least this large goes straight into the caller's buffer.
constexpr uint32_t DIRECT_READ = MAX_READ_AHEAD;
// A forward jump this small (the header and tail of a raw sector) still
// counts as sequential access.
constexpr uint64_t SEQUENTIAL_SLACK = 4096;

[[noreturn]] void Raise(long nError) {
  const int cause = nError == os::ErrorDiskFull() ? CFileException::diskFull : CFileException::generic;
  throw CFileException(cause, nError);
}

void Check(long nError) {
  if (nError != 0) Raise(nError);
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError) {
  Abort();
  m_bWriting = (nOpenFlags & modeWrite) != 0;
  intptr_t hFile = hFileNull;
  const long nError = m_bWriting ? os::CreateForWriting(pszFileName, &hFile) : os::OpenForReading(pszFileName, &hFile);
  if (nError != 0) {
    if (pError) *pError = CFileException(CFileException::generic, nError);
    return false;
  }
  m_hFile = hFile;
  m_strFileName = pszFileName;
  m_nReadAhead = MIN_READ_AHEAD;
  return true;
}

uint64_t CFile::Seek(int64_t nOffset, SeekPosition nFrom) {
  if (platform::ShouldFail(platform::FileOp::Seek)) Raise(os::ErrorIo());
  if (!IsOpen()) Raise(os::ErrorBadHandle());
  if (m_bWriting) FlushWrites();
  int64_t nBase = 0;
  if (nFrom == current) nBase = static_cast<int64_t>(m_nPosition);
  if (nFrom == end) {
    uint64_t nSize = 0;
    Check(os::SizeOf(m_hFile, &nSize));
    nBase = static_cast<int64_t>(nSize);
  }
  const int64_t nTarget = nBase + nOffset;
  if (nTarget < 0) Raise(os::ErrorInvalidArgument());
  if (m_bWriting) Check(os::SeekTo(m_hFile, static_cast<uint64_t>(nTarget)));
  m_nPosition = static_cast<uint64_t>(nTarget);
  return m_nPosition;
}

uint64_t CFile::GetPosition() const { return m_nPosition; }

void CFile::FillReadBuffer(uint32_t nWanted) {
  const bool bForward = m_nPosition >= m_nLastReadEnd && m_nPosition - m_nLastReadEnd <= SEQUENTIAL_SLACK;
  m_nReadAhead = bForward ? std::min(MAX_READ_AHEAD, m_nReadAhead * 2) : MIN_READ_AHEAD;
  const uint32_t nSize = std::max(m_nReadAhead, nWanted);
  if (nSize > m_nBufferCapacity) {
    auto* pNew = static_cast<unsigned char*>(std::realloc(m_pBuffer, nSize));
    if (!pNew) throw std::bad_alloc();
    m_pBuffer = pNew;
    m_nBufferCapacity = nSize;
  }
  m_nBufferStart = m_nPosition;
  m_nBufferFill = 0;
  while (m_nBufferFill < nSize) {
    uint32_t nRead = 0;
    Check(
        os::ReadAt(m_hFile, m_pBuffer + m_nBufferFill, nSize - m_nBufferFill, m_nBufferStart + m_nBufferFill, &nRead));
    if (nRead == 0) break;
    m_nBufferFill += nRead;
  }
}

uint32_t CFile::Read(void* pBuffer, uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Read)) Raise(os::ErrorIo());
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  auto* pOut = static_cast<unsigned char*>(pBuffer);
  uint32_t nDone = 0;
  while (nDone < nCount) {
    const uint64_t nBufferEnd = m_nBufferStart + m_nBufferFill;
    if (m_nPosition >= m_nBufferStart && m_nPosition < nBufferEnd) {
      const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nCount - nDone, nBufferEnd - m_nPosition));
      std::memcpy(pOut + nDone, m_pBuffer + (m_nPosition - m_nBufferStart), nTake);
      nDone += nTake;
      m_nPosition += nTake;
      continue;
    }
    if (nCount - nDone >= DIRECT_READ) {
      uint32_t nRead = 0;
      Check(os::ReadAt(m_hFile, pOut + nDone, nCount - nDone, m_nPosition, &nRead));
      if (nRead == 0) break;
      nDone += nRead;
      m_nPosition += nRead;
      continue;
    }
    FillReadBuffer(nCount - nDone);
    if (m_nBufferFill == 0) break;
  }
  m_nLastReadEnd = m_nPosition;
  return nDone;
}

void CFile::FlushWrites() {
  uint32_t nDone = 0;
  while (nDone < m_nPending) {
    uint32_t nWritten = 0;
    long nError = os::WriteSome(m_hFile, m_pBuffer + nDone, m_nPending - nDone, &nWritten);
    if (nError == 0 && nWritten == 0) nError = os::ErrorDiskFull();
    if (nError != 0) {
      // Drop what did not go out, so that Abort does not try it again.
      m_nPending = 0;
      Raise(nError);
    }
    nDone += nWritten;
  }
  m_nPending = 0;
}

void CFile::Write(const void* pBuffer, uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Write)) Raise(os::ErrorDiskFull());
  if (!IsOpen() || !m_bWriting) Raise(os::ErrorBadHandle());
  if (m_nBufferCapacity < WRITE_BUFFER) {
    auto* pNew = static_cast<unsigned char*>(std::realloc(m_pBuffer, WRITE_BUFFER));
    if (!pNew) throw std::bad_alloc();
    m_pBuffer = pNew;
    m_nBufferCapacity = WRITE_BUFFER;
  }
  const auto* pIn = static_cast<const unsigned char*>(pBuffer);
  while (nCount > 0) {
    const uint32_t nTake = std::min(nCount, m_nBufferCapacity - m_nPending);
    std::memcpy(m_pBuffer + m_nPending, pIn, nTake);
    m_nPending += nTake;
    m_nPosition += nTake;
    pIn += nTake;
    nCount -= nTake;
    if (m_nPending == m_nBufferCapacity) FlushWrites();
  }
}

void CFile::Close() {
  if (!IsOpen()) return;
  long nError = 0;
  try {
    if (m_bWriting) FlushWrites();
  } catch (const CFileException& e) {
    nError = e.m_lOsError;
  }
  const long nCloseError = os::CloseHandle(m_hFile);
  if (nError == 0 && m_bWriting) nError = nCloseError;
  ReleaseHandle();
  if (nError != 0) Raise(nError);
}

void CFile::Abort() {
  if (IsOpen()) {
    try {
      if (m_bWriting) FlushWrites();
    } catch (const CFileException&) {
      // What could not be written is lost either way; the file still closes.
    }
    os::CloseHandle(m_hFile);
  }
  ReleaseHandle();
}

void CFile::ReleaseHandle() noexcept {
  m_hFile = hFileNull;
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_nBufferCapacity = m_nBufferFill = m_nPending = 0;
  m_nBufferStart = m_nLastReadEnd = m_nPosition = 0;
}

std::string CFile::GetFileName() const {
  const size_t nCut = m_strFileName.find_last_of("/\\");
  return nCut == std::string::npos ? m_strFileName : m_strFileName.substr(nCut + 1);
}
