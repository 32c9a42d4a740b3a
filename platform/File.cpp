// CFile over the system backend. Reads are served from buffers of our own
// that grow while access runs forward (file copies, directory extents) and
// stay small when it jumps (the path table walk reads 32 bytes of each
// directory); writes collect in a buffer flushed in large pieces and at
// close. Every failure is raised as CFileException, a write failure no
// later than the close of that file.
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/FaultInjection.h"
#include "platform/FileIo.h"
#include "platform/KernelCopy.h"

namespace os = platform::os;

namespace {

constexpr uint32_t MIN_READ_AHEAD = 4096;
// Large enough that a system call costs little per byte, small enough that
// a read window and the write buffer of a file copy stay in a core's cache
// together while every block passes through both.
constexpr uint32_t MAX_READ_AHEAD = 128u << 10;
// A read at least this large goes straight into the caller's buffer.
constexpr uint32_t DIRECT_READ = MAX_READ_AHEAD;
// A run at least this large goes straight into the caller's buffer even
// where it would straddle a window: a copy of big files then reads each
// byte once, into the write buffer, as the system's copy would not.
constexpr uint32_t DIRECT_RUN = 32u << 10;
// A forward jump this small (the header and tail of a raw sector) still
// counts as sequential access.
constexpr uint64_t SEQUENTIAL_SLACK = 4096;
constexpr uint32_t PAGE = CAlignedBuffer::PAGE;

[[noreturn]] void Raise(long nError) {
  const int cause = nError == os::ErrorDiskFull() ? CFileException::diskFull : CFileException::generic;
  throw CFileException(cause, nError);
}

void Check(long nError) {
  if (nError != 0) Raise(nError);
}

}  // namespace

void CFile::RaiseInjected(platform::FileOp op) {
  if (op == platform::FileOp::Write) Raise(platform::FailureCode(op, os::ErrorDiskFull()));
  Raise(os::ErrorIo());
}

CFile::CFile() = default;

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError) {
  if (!Open(platform::CSystemPath(pszFileName), nOpenFlags, pError)) return false;
  m_strFileName = pszFileName;
  return true;
}

bool CFile::Open(const platform::CSystemPath& path, unsigned nOpenFlags, CFileException* pError) {
  Abort();
  m_strFileName.clear();
  m_bWriting = (nOpenFlags & modeWrite) != 0;
  intptr_t hFile = hFileNull;
  const long nError =
      m_bWriting ? os::CreateForWriting(path.GetText(), &hFile) : os::OpenForReading(path.GetText(), &hFile);
  if (nError != 0) {
    if (pError) *pError = CFileException(CFileException::generic, nError);
    return false;
  }
  m_hFile = hFile;
  return true;
}

void CFile::AdoptForWriting(intptr_t hFile) {
  Abort();
  m_strFileName.clear();
  m_bWriting = true;
  m_hFile = hFile;
}

uint64_t CFile::Seek(int64_t nOffset, SeekPosition nFrom) {
  if (platform::ShouldFail(platform::FileOp::Seek)) RaiseInjected(platform::FileOp::Seek);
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

// A read that goes on where a window ends continues that window's stream;
// any other takes the window not read from last, so that the stream the
// jump leaves stays buffered for the way back.
CFile::CReadWindow& CFile::ChooseWindow() {
  for (CReadWindow& window : m_windows) {
    if (window.nFill > 0 && m_nPosition >= window.End() && m_nPosition - window.End() <= SEQUENTIAL_SLACK) {
      window.nReadAhead = std::min(MAX_READ_AHEAD, window.nReadAhead * 2);
      return window;
    }
  }
  CReadWindow& window = m_windows[1 - m_nRecent];
  window.nReadAhead = MIN_READ_AHEAD;
  return window;
}

void CFile::FillWindow(CReadWindow& window, uint32_t nWanted) {
  if (!window.buffer.Data()) window.buffer.Allocate(MAX_READ_AHEAD + PAGE);
  // From the page that holds the position, so that the file's pages and
  // the buffer's line up (see CAlignedBuffer).
  const auto nLead = static_cast<uint32_t>(m_nPosition % PAGE);
  const uint32_t nSize = std::max(window.nReadAhead, nLead + nWanted);
  window.nStart = m_nPosition - nLead;
  window.nFill = 0;
  while (window.nFill < nSize) {
    uint32_t nRead = 0;
    Check(os::ReadAt(m_hFile, window.buffer.Data() + window.nFill, nSize - window.nFill, window.End(), &nRead));
    if (nRead == 0) break;
    window.nFill += nRead;
  }
}

uint32_t CFile::ReadDirect(unsigned char* pOut, uint32_t nCount) {
  uint32_t nRead = 0;
  Check(os::ReadAt(m_hFile, pOut, nCount, m_nPosition, &nRead));
  m_nPosition += nRead;
  return nRead;
}

uint32_t CFile::Read(void* pBuffer, uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Read)) RaiseInjected(platform::FileOp::Read);
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  return ReadBuffered(static_cast<unsigned char*>(pBuffer), nCount);
}

// What a window holds is taken from there, so that bytes read ahead count.
uint32_t CFile::TakeFromWindow(unsigned char* pOut, uint32_t nCount) {
  const int nHolder = m_windows[m_nRecent].Holds(m_nPosition) ? m_nRecent : 1 - m_nRecent;
  const CReadWindow& window = m_windows[nHolder];
  if (!window.Holds(m_nPosition)) return 0;
  const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nCount, window.End() - m_nPosition));
  std::memcpy(pOut, window.buffer.Data() + (m_nPosition - window.nStart), nTake);
  m_nPosition += nTake;
  m_nRecent = nHolder;
  return nTake;
}

uint32_t CFile::ReadThrough(unsigned char* pOut, uint32_t nCount) {
  uint32_t nDone = TakeFromWindow(pOut, nCount);
  while (nDone < nCount) {
    const uint32_t nRead = ReadDirect(pOut + nDone, nCount - nDone);
    if (nRead == 0) break;
    nDone += nRead;
  }
  return nDone;
}

uint32_t CFile::ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  m_nPosition = nPosition;
  if (nCount < DIRECT_RUN) return ReadBuffered(pOut, nCount);
  return ReadThrough(pOut, nCount);
}

uint32_t CFile::ReadExact(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Read)) RaiseInjected(platform::FileOp::Read);
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  m_nPosition = nPosition;
  return ReadThrough(pOut, nCount);
}

uint32_t CFile::ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const {
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  uint32_t nDone = 0;
  while (nDone < nCount) {
    uint32_t nRead = 0;
    Check(os::ReadAt(m_hFile, static_cast<unsigned char*>(pOut) + nDone, nCount - nDone, nPosition + nDone, &nRead));
    if (nRead == 0) break;
    nDone += nRead;
  }
  return nDone;
}

bool CFile::NoteRead() const { return !platform::ShouldFail(platform::FileOp::Read); }

uint32_t CFile::ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                            unsigned char* pOut) {
  if (!IsOpen() || m_bWriting) Raise(os::ErrorBadHandle());
  uint32_t nRead = 0;
  Check(os::ReadRecords(m_hFile, nPosition, nStride, nSize, nCount, pOut, &nRead));
  m_nPosition = nPosition + (nSize == 0 ? 0 : uint64_t{nRead / nSize} * nStride + nRead % nSize);
  return nRead;
}

uint32_t CFile::ReadBuffered(unsigned char* pOut, uint32_t nCount) {
  uint32_t nDone = 0;
  while (nDone < nCount) {
    if (const uint32_t nTaken = TakeFromWindow(pOut + nDone, nCount - nDone)) {
      nDone += nTaken;
      continue;
    }
    if (nCount - nDone >= DIRECT_READ) {
      const uint32_t nRead = ReadDirect(pOut + nDone, nCount - nDone);
      if (nRead == 0) break;
      nDone += nRead;
      continue;
    }
    CReadWindow& target = ChooseWindow();
    FillWindow(target, nCount - nDone);
    // Nothing at the position: the file ends before it.
    if (!target.Holds(m_nPosition)) break;
    m_nRecent = static_cast<int>(&target - m_windows);
  }
  return nDone;
}

void CFile::WriteOut(const unsigned char* pData, uint32_t nCount) {
  uint32_t nDone = 0;
  while (nDone < nCount) {
    uint32_t nWritten = 0;
    long nError = os::WriteSome(m_hFile, pData + nDone, nCount - nDone, &nWritten);
    if (nError == 0 && nWritten == 0) nError = os::ErrorDiskFull();
    if (nError != 0) Raise(nError);
    nDone += nWritten;
  }
}

void CFile::FlushWrites() {
  const uint32_t nPending = m_nPending;
  // Dropped before it goes out, so that after a failure Abort does not try it again.
  m_nPending = 0;
  if (nPending > 0) WriteOut(m_writeBuffer.Data(), nPending);
}

void CFile::Write(const void* pBuffer, uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Write)) RaiseInjected(platform::FileOp::Write);
  if (!IsOpen() || !m_bWriting) Raise(os::ErrorBadHandle());
  const auto* pIn = static_cast<const unsigned char*>(pBuffer);
  while (nCount > 0) {
    // A whole buffer's worth with nothing pending goes out without a copy.
    if (m_nPending == 0 && nCount >= WRITE_BUFFER) {
      WriteOut(pIn, nCount);
      m_nPosition += nCount;
      return;
    }
    if (!m_writeBuffer.Data()) m_writeBuffer.Allocate(WRITE_BUFFER);
    const uint32_t nTake = std::min(nCount, WRITE_BUFFER - m_nPending);
    std::memcpy(m_writeBuffer.Data() + m_nPending, pIn, nTake);
    m_nPending += nTake;
    m_nPosition += nTake;
    pIn += nTake;
    nCount -= nTake;
    if (m_nPending == WRITE_BUFFER) FlushWrites();
  }
}

unsigned char* CFile::ReserveWrite(uint32_t nCount) {
  if (!IsOpen() || !m_bWriting || nCount > WRITE_BUFFER) Raise(os::ErrorBadHandle());
  if (!m_writeBuffer.Data()) m_writeBuffer.Allocate(WRITE_BUFFER);
  if (WRITE_BUFFER - m_nPending < nCount) FlushWrites();
  return m_writeBuffer.Data() + m_nPending;
}

void CFile::CommitWrite(uint32_t nCount) {
  if (platform::ShouldFail(platform::FileOp::Write)) RaiseInjected(platform::FileOp::Write);
  CommitRun(nCount);
}

void CFile::WriteRun(const unsigned char* pData, uint32_t nCount) {
  if (!IsOpen() || !m_bWriting) Raise(os::ErrorBadHandle());
  FlushWrites();
  WriteOut(pData, nCount);
  m_nPosition += nCount;
}

void CFile::CommitRun(uint32_t nCount) {
  m_nPending += nCount;
  m_nPosition += nCount;
  if (m_nPending == WRITE_BUFFER) FlushWrites();
}

uint64_t CFile::CopyFrom(CFile& source, uint64_t nFrom, uint64_t nCount, bool* pbRefused) {
  *pbRefused = false;
  if (!IsOpen() || !m_bWriting || !source.IsOpen() || source.m_bWriting) Raise(os::ErrorBadHandle());
  FlushWrites();
  if (platform::AreKernelCopiesRefused()) {
    *pbRefused = true;
    return 0;
  }
  uint64_t nCopied = 0;
  const long nError = os::CopyRange(source.m_hFile, nFrom, m_hFile, nCount, &nCopied);
  m_nPosition += nCopied;
  if (nError != 0 && !os::IsCopyRefused(nError)) Raise(nError);
  *pbRefused = nError != 0;
  return nCopied;
}

void CFile::SetLength(uint64_t nLength) {
  if (!IsOpen() || !m_bWriting) Raise(os::ErrorBadHandle());
  FlushWrites();
  Check(os::Truncate(m_hFile, nLength));
  Check(os::SeekTo(m_hFile, nLength));
  m_nPosition = nLength;
}

void CFile::Flush() {
  if (IsOpen() && m_bWriting) FlushWrites();
}

void CFile::Close() {
  if (!IsOpen()) return;
  long nError = 0;
  try {
    if (m_bWriting) FlushWrites();
  } catch (const CFileException& e) {
    nError = e.m_lOsError;
  }
  GiveBackRoom();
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
    GiveBackRoom();
    os::CloseHandle(m_hFile);
  }
  ReleaseHandle();
}

void CFile::SetAsideRoom(uint64_t nLength) {
  if (IsOpen() && m_bWriting && os::SetAsideRoom(m_hFile, nLength)) m_nSetAside = nLength;
}

// Room past the end stays the file's until it is cut there, even at the
// length it has.
void CFile::GiveBackRoom() noexcept {
  uint64_t nSize = 0;
  if (m_nSetAside > 0 && os::SizeOf(m_hFile, &nSize) == 0 && nSize < m_nSetAside) os::Truncate(m_hFile, nSize);
  m_nSetAside = 0;
}

void CFile::ReleaseHandle() noexcept {
  m_hFile = hFileNull;
  m_nSetAside = 0;
  for (CReadWindow& window : m_windows) {
    window.buffer.Free();
    window.nStart = window.nFill = window.nReadAhead = 0;
  }
  m_nRecent = 0;
  m_writeBuffer.Free();
  m_nPending = 0;
  m_nPosition = 0;
}

std::string CFile::GetFileName() const {
  const size_t nCut = m_strFileName.find_last_of("/\\");
  return nCut == std::string::npos ? m_strFileName : m_strFileName.substr(nCut + 1);
}
