// POSIX system calls under CFile.
#include "platform/FileIo.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace os {
namespace {
int Fd(intptr_t hFile) { return static_cast<int>(hFile); }
// Records a scattered read takes at once: two parts each, few enough for
// the stack of any host's thread (a file copy asks for 64).
constexpr uint32_t MAX_BATCH = IOV_MAX / 2 < 256 ? IOV_MAX / 2 : 256;
}  // namespace

long OpenForReading(const SystemChar* pszPath, intptr_t* phFile) {
  // Opening a FIFO for reading waits for a writer that may never come; the
  // open does not wait, and what is not a regular file is refused.
  const int fd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  long nError = fstat(fd, &st) != 0 ? errno : 0;
  // A folder opens for reading on POSIX and would only fail at the first read.
  if (nError == 0 && S_ISDIR(st.st_mode)) nError = EISDIR;
  if (nError == 0 && !S_ISREG(st.st_mode)) nError = EINVAL;
  if (nError == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) nError = errno;
  if (nError != 0) {
    close(fd);
    return nError;
  }
  *phFile = fd;
  return 0;
}

// Writing through a link planted at the file's place would write wherever
// it leads.
long CreateForWriting(const SystemChar* pszPath, intptr_t* phFile) {
  const int fd = open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  *phFile = fd;
  return 0;
}

long ReadAt(intptr_t hFile, void* pBuffer, uint32_t nCount, uint64_t nPosition, uint32_t* pnRead) {
  for (;;) {
    const ssize_t nGot = pread(Fd(hFile), pBuffer, nCount, static_cast<off_t>(nPosition));
    if (nGot < 0 && errno == EINTR) continue;
    if (nGot < 0) return errno;
    *pnRead = static_cast<uint32_t>(nGot);
    return 0;
  }
}

namespace {

// Up to nBatch records from record nFirst on, in one call: what lies
// between them goes to a scrap buffer, the records straight to their
// places. Returns how many arrived whole, or -1 with errno set.
long ReadBatch(int fd, uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nBatch, unsigned char* pOut) {
  unsigned char gap[MAX_GAP];
  iovec parts[MAX_BATCH * 2];
  int nParts = 0;
  for (uint32_t n = 0; n < nBatch; ++n) {
    parts[nParts++] = {pOut + uint64_t{n} * nSize, nSize};
    if (n + 1 < nBatch) parts[nParts++] = {gap, nStride - nSize};
  }
  const ssize_t nGot = preadv(fd, parts, nParts, static_cast<off_t>(nPosition));
  if (nGot < 0) return errno == EINTR ? 0 : -1;
  return static_cast<long>(std::min<uint64_t>(nBatch, (static_cast<uint64_t>(nGot) + nStride - nSize) / nStride));
}

}  // namespace

// Batch after batch; whatever a batch leaves (a signal, the end of the
// file) is read record by record.
long ReadRecords(intptr_t hFile, uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                 unsigned char* pOut, uint32_t* pnRead) {
  *pnRead = 0;
  uint32_t n = 0;
  while (n < nCount) {
    const uint32_t nBatch = std::min(nCount - n, MAX_BATCH);
    const long nWhole = ReadBatch(Fd(hFile), nPosition + uint64_t{n} * nStride, nStride, nSize, nBatch, pOut + *pnRead);
    if (nWhole < 0) return errno;
    n += static_cast<uint32_t>(nWhole);
    *pnRead += static_cast<uint32_t>(nWhole) * nSize;
    if (static_cast<uint32_t>(nWhole) < nBatch) break;
  }
  for (; n < nCount; ++n) {
    uint32_t nRecord = 0;
    while (nRecord < nSize) {
      uint32_t nPart = 0;
      const long nError =
          ReadAt(hFile, pOut + *pnRead, nSize - nRecord, nPosition + uint64_t{n} * nStride + nRecord, &nPart);
      if (nError != 0) return nError;
      if (nPart == 0) return 0;
      nRecord += nPart;
      *pnRead += nPart;
    }
  }
  return 0;
}

long WriteSome(intptr_t hFile, const void* pBuffer, uint32_t nCount, uint32_t* pnWritten) {
  for (;;) {
    const ssize_t nPut = write(Fd(hFile), pBuffer, nCount);
    if (nPut < 0 && errno == EINTR) continue;
    if (nPut < 0) return errno;
    *pnWritten = static_cast<uint32_t>(nPut);
    return 0;
  }
}

long SeekTo(intptr_t hFile, uint64_t nPosition) {
  return lseek(Fd(hFile), static_cast<off_t>(nPosition), SEEK_SET) < 0 ? errno : 0;
}

long SizeOf(intptr_t hFile, uint64_t* pnSize) {
  struct stat st;
  if (fstat(Fd(hFile), &st) != 0) return errno;
  *pnSize = static_cast<uint64_t>(st.st_size);
  return 0;
}

// A disk file system then allocates the file in one go instead of block by
// block as the writes come (a fifth less time for big files on ext4); one
// in memory would clear every page before the writes fill it.
bool SetAsideRoom(intptr_t hFile, uint64_t nLength) {
#ifdef __linux__
  struct statfs system {};
  if (fstatfs(Fd(hFile), &system) != 0) return false;
  switch (static_cast<uint32_t>(system.f_type)) {
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
      return false;
    default: return fallocate(Fd(hFile), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(nLength)) == 0;
  }
#else
  (void)hFile;
  (void)nLength;
  return false;
#endif
}

long CloseHandle(intptr_t hFile) { return close(Fd(hFile)) != 0 ? errno : 0; }

long ErrorInvalidArgument() { return EINVAL; }
long ErrorBadHandle() { return EBADF; }
long ErrorIo() { return EIO; }
long ErrorDiskFull() { return ENOSPC; }
long ErrorEndOfFile() { return EIO; }

}  // namespace os
}  // namespace platform
