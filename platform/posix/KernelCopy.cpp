// The system's own copy between files. On a local file system both ways
// the kernel offers move pages through a pipe inside it and copy each byte
// once; what sets their speed is the pipe's size. copy_file_range uses a
// small pipe of its own, which costs a tenth more than a large one where
// the two files' pages line up and half as much again where they do not
// (a file that starts in the second half of an image's page), and it
// refuses most pairs of file systems. So the bytes are spliced through a
// large pipe of ours, except where both files lie on one network file
// system: there copy_file_range lets the server copy them, and they never
// cross the network.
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

// The descriptors of a pipe, closed when it goes.
class CPipe {
 public:
  CPipe() {
    if (pipe2(m_fds, O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
  }
  CPipe(const CPipe&) = delete;
  CPipe& operator=(const CPipe&) = delete;
  ~CPipe() {
    if (m_fds[0] >= 0) close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
  }
  bool IsOpen() const { return m_fds[0] >= 0; }
  // What one pass can carry: as much as the pipe holds.
  size_t Capacity() {
    const int nSize = fcntl(m_fds[1], F_SETPIPE_SZ, PIPE_SIZE);
    return nSize > 0 ? static_cast<size_t>(nSize) : static_cast<size_t>(fcntl(m_fds[1], F_GETPIPE_SZ));
  }
  int ReadEnd() const { return m_fds[0]; }
  int WriteEnd() const { return m_fds[1]; }

 private:
  int m_fds[2];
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

long SpliceRange(int nIn, off_t* pnFrom, int nOut, uint64_t nCount, uint64_t* pnCopied) {
  CPipe pipe;
  if (!pipe.IsOpen()) return errno;
  const size_t nCapacity = pipe.Capacity();
  while (*pnCopied < nCount) {
    const auto nAsk = static_cast<size_t>(std::min<uint64_t>(nCount - *pnCopied, nCapacity));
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
  if (way == CopyWay::Any) way = CopiesOnServer(Fd(hIn), Fd(hOut)) ? CopyWay::FileRange : CopyWay::Splice;
  if (way == CopyWay::FileRange) {
    const long nError = CopyFileRange(Fd(hIn), &nInPosition, Fd(hOut), nCount, pnCopied);
    if (nError == 0 || !IsCopyRefused(nError)) return nError;
  }
  return SpliceRange(Fd(hIn), &nInPosition, Fd(hOut), nCount, pnCopied);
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
