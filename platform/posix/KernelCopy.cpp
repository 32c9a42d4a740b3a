// The system's own copy between files. On a local file system both ways
// the kernel offers move pages through a pipe inside it and copy each byte
// once, and where the two files' pages line up copy_file_range is as fast
// as any. Where they do not (a file that starts in the second half of an
// image's page) its small pipe makes it cost half as much again, and it
// refuses most pairs of file systems; a large pipe of ours does not, so
// such runs are spliced through one. Where both files lie on one network
// file system copy_file_range lets the server copy, and the bytes never
// cross the network. Each way stands in where the other is declined.
//
// Splicing page-aligned runs through the large pipe was faster still on a
// warm machine but, its writes filling large folios, up to twice as slow
// after memory had been handed back to a virtual machine's host: stable
// beats best.
#include "platform/KernelCopy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace os {
namespace {

int Fd(intptr_t hFile) { return static_cast<int>(hFile); }

// The kernel copies at most about 2 GiB a call anyway.
constexpr uint64_t MAX_CALL = 1u << 30;
// What a user may ask of a pipe without privileges on a default system.
constexpr int PIPE_SIZE = 1 << 20;

// Up to this much, copy_file_range's own pipe holds the whole run: it is as
// fast as ours there whatever the alignment, and takes one call where
// splicing takes two.
constexpr uint64_t SMALL_RUN = 64u << 10;
constexpr uint64_t PAGE = 4096;

// A pipe of the thread's own, opened on first use and kept, since many
// small files would otherwise pay for a pipe each; closed with the thread.
class CPipe {
 public:
  CPipe() = default;
  CPipe(const CPipe&) = delete;
  CPipe& operator=(const CPipe&) = delete;
  ~CPipe() { Close(); }
  // Opens the pipe where it is not; false where the system cannot.
  bool Open() {
    if (m_fds[0] >= 0) return true;
    if (pipe2(m_fds, O_CLOEXEC) != 0) {
      m_fds[0] = m_fds[1] = -1;
      return false;
    }
    const int nSize = fcntl(m_fds[1], F_SETPIPE_SZ, PIPE_SIZE);
    m_nCapacity = static_cast<size_t>(nSize > 0 ? nSize : fcntl(m_fds[1], F_GETPIPE_SZ));
    return true;
  }
  // After a failure the pipe may still hold bytes of a copy that ended.
  void Close() {
    if (m_fds[0] >= 0) close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
    m_fds[0] = m_fds[1] = -1;
  }
  // What one pass can carry: as much as the pipe holds.
  size_t Capacity() const { return m_nCapacity; }
  int ReadEnd() const { return m_fds[0]; }
  int WriteEnd() const { return m_fds[1]; }

 private:
  int m_fds[2] = {-1, -1};
  size_t m_nCapacity = 0;
};

long CopyFileRange(int nIn, off_t* pnFrom, int nOut, uint64_t nCount, uint64_t* pnCopied) {
  while (*pnCopied < nCount) {
    const auto nAsk = static_cast<size_t>(std::min(nCount - *pnCopied, MAX_CALL));
    const ssize_t nDone = copy_file_range(nIn, pnFrom, nOut, nullptr, nAsk, 0);
    if (nDone < 0 && errno == EINTR) continue;
    if (nDone < 0) return errno;
    if (nDone == 0) break;
    *pnCopied += static_cast<uint64_t>(nDone);
  }
  return 0;
}

// Empties the pipe into the output; bytes count once they are there.
long Drain(const CPipe& pipe, int nOut, size_t nHeld, uint64_t* pnCopied) {
  while (nHeld > 0) {
    const ssize_t nDone = splice(pipe.ReadEnd(), nullptr, nOut, nullptr, nHeld, SPLICE_F_MOVE);
    if (nDone < 0 && errno == EINTR) continue;
    if (nDone < 0) return errno;
    if (nDone == 0) return EIO;
    nHeld -= static_cast<size_t>(nDone);
    *pnCopied += static_cast<uint64_t>(nDone);
  }
  return 0;
}

long SpliceThrough(CPipe& pipe, int nIn, off_t* pnFrom, int nOut, uint64_t nCount, uint64_t* pnCopied) {
  while (*pnCopied < nCount) {
    const auto nAsk = static_cast<size_t>(std::min<uint64_t>(nCount - *pnCopied, pipe.Capacity()));
    loff_t nPosition = *pnFrom;
    const ssize_t nFilled = splice(nIn, &nPosition, pipe.WriteEnd(), nullptr, nAsk, SPLICE_F_MOVE);
    if (nFilled < 0 && errno == EINTR) continue;
    if (nFilled < 0) return errno;
    if (nFilled == 0) break;
    *pnFrom = nPosition;
    if (const long nError = Drain(pipe, nOut, static_cast<size_t>(nFilled), pnCopied)) return nError;
  }
  return 0;
}

long SpliceRange(int nIn, off_t* pnFrom, int nOut, uint64_t nCount, uint64_t* pnCopied) {
  thread_local CPipe pipe;
  if (!pipe.Open()) return errno;
  const long nError = SpliceThrough(pipe, nIn, pnFrom, nOut, nCount, pnCopied);
  if (nError != 0) pipe.Close();
  return nError;
}

long CopyBy(CopyWay way, int nIn, off_t* pnFrom, int nOut, uint64_t nCount, uint64_t* pnCopied) {
  return way == CopyWay::FileRange ? CopyFileRange(nIn, pnFrom, nOut, nCount, pnCopied)
                                   : SpliceRange(nIn, pnFrom, nOut, nCount, pnCopied);
}

// Whether a byte of the input lands at the same place in a page of the
// output as it has in its own.
bool PagesLineUp(int nOut, uint64_t nFrom) {
  const off_t nTo = lseek(nOut, 0, SEEK_CUR);
  return nTo >= 0 && nFrom % PAGE == static_cast<uint64_t>(nTo) % PAGE;
}

// Whether both files lie on one file system whose server copies between
// its files when asked.
bool CopiesOnServer(int nIn, int nOut) {
  struct stat in {
  }, out{};
  struct statfs system {};
  if (fstat(nIn, &in) != 0 || fstat(nOut, &out) != 0 || in.st_dev != out.st_dev || fstatfs(nOut, &system) != 0)
    return false;
  switch (static_cast<uint32_t>(system.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
      return true;
    default: return false;
  }
}

}  // namespace

long CopyRange(intptr_t hIn, uint64_t nFrom, intptr_t hOut, uint64_t nCount, uint64_t* pnCopied, CopyWay way) {
  *pnCopied = 0;
  auto nInPosition = static_cast<off_t>(nFrom);
  if (way == CopyWay::Any)
    way = nCount <= SMALL_RUN || PagesLineUp(Fd(hOut), nFrom) || CopiesOnServer(Fd(hIn), Fd(hOut)) ? CopyWay::FileRange
                                                                                                   : CopyWay::Splice;
  const long nError = CopyBy(way, Fd(hIn), &nInPosition, Fd(hOut), nCount, pnCopied);
  if (nError == 0 || !IsCopyRefused(nError)) return nError;
  const CopyWay other = way == CopyWay::FileRange ? CopyWay::Splice : CopyWay::FileRange;
  return CopyBy(other, Fd(hIn), &nInPosition, Fd(hOut), nCount, pnCopied);
}

bool IsCopyRefused(long nError) {
  switch (nError) {
    case EXDEV:       // other file systems (every kernel before 5.3, and most pairs since 5.19)
    case ENOSYS:      // no such call
    case EINVAL:      // a file system or file kind the call does not take
    case EOPNOTSUPP:  // a file system that declines
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EBADF:    // an output opened in a way the call does not take
    case EPERM:    // an immutable or sealed file, or a seccomp filter
    case ETXTBSY:  // a swap file
      return true;
    default: return false;
  }
}

long Truncate(intptr_t hFile, uint64_t nLength) {
  for (;;) {
    if (ftruncate(Fd(hFile), static_cast<off_t>(nLength)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace os
}  // namespace platform
