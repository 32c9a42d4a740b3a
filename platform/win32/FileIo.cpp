// Win32 system calls under CFile. A handle is the HANDLE itself, so that
// CFile's value for no file is INVALID_HANDLE_VALUE.
#include "platform/FileIo.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace os {
namespace {

HANDLE Handle(intptr_t hFile) { return reinterpret_cast<HANDLE>(hFile); }

long Opened(HANDLE hFile, intptr_t* phFile) {
  if (hFile == INVALID_HANDLE_VALUE) return static_cast<long>(GetLastError());
  *phFile = reinterpret_cast<intptr_t>(hFile);
  return 0;
}

long MoveTo(HANDLE hFile, uint64_t nPosition) {
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(nPosition);
  return SetFilePointerEx(hFile, target, nullptr, FILE_BEGIN) ? 0 : static_cast<long>(GetLastError());
}

}  // namespace

// Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
long OpenForReading(const SystemChar* pszPath, intptr_t* phFile) {
  intptr_t hFile = 0;
  const long nError = Opened(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                             &hFile);
  if (nError != 0) return nError;
  // A pipe or a device reads as no image does, and may wait for ever.
  if (GetFileType(Handle(hFile)) != FILE_TYPE_DISK) {
    ::CloseHandle(Handle(hFile));
    return ERROR_INVALID_FUNCTION;
  }
  *phFile = hFile;
  return 0;
}

long CreateForWriting(const SystemChar* pszPath, intptr_t* phFile) {
  return Opened(CreateFileW(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr), phFile);
}

// The position goes with the read, not through the handle's own, so that
// several threads may read one handle at once.
long ReadAt(intptr_t hFile, void* pBuffer, uint32_t nCount, uint64_t nPosition, uint32_t* pnRead) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(nPosition);
  place.OffsetHigh = static_cast<DWORD>(nPosition >> 32);
  DWORD nGot = 0;
  *pnRead = 0;
  if (!ReadFile(Handle(hFile), pBuffer, nCount, &nGot, &place)) {
    // Read so, a position at or past the end fails where it would read nothing.
    const DWORD nError = GetLastError();
    return nError == ERROR_HANDLE_EOF ? 0 : static_cast<long>(nError);
  }
  *pnRead = nGot;
  return 0;
}

// The whole stretch of a batch in one read, then its records packed: one
// system call where a read a record would take a hundred.
long ReadRecords(intptr_t hFile, uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                 unsigned char* pOut, uint32_t* pnRead) {
  constexpr uint32_t BATCH = 64;
  *pnRead = 0;
  std::vector<unsigned char> stretch;
  for (uint32_t n = 0; n < nCount; n += BATCH) {
    const uint32_t nBatch = std::min(nCount - n, BATCH);
    stretch.resize(uint64_t{nBatch - 1} * nStride + nSize);
    uint32_t nGot = 0;
    if (const long nError = ReadAt(hFile, stretch.data(), static_cast<uint32_t>(stretch.size()),
                                   nPosition + uint64_t{n} * nStride, &nGot))
      return nError;
    for (uint32_t r = 0; r < nBatch; ++r) {
      const uint64_t nAt = uint64_t{r} * nStride;
      const uint32_t nTake = nGot <= nAt ? 0 : static_cast<uint32_t>(std::min<uint64_t>(nSize, nGot - nAt));
      std::memcpy(pOut + *pnRead, stretch.data() + nAt, nTake);
      *pnRead += nTake;
      if (nTake < nSize) return 0;
    }
  }
  return 0;
}

long WriteSome(intptr_t hFile, const void* pBuffer, uint32_t nCount, uint32_t* pnWritten) {
  DWORD nPut = 0;
  if (!WriteFile(Handle(hFile), pBuffer, nCount, &nPut, nullptr)) return static_cast<long>(GetLastError());
  *pnWritten = nPut;
  return 0;
}

long SeekTo(intptr_t hFile, uint64_t nPosition) { return MoveTo(Handle(hFile), nPosition); }

long SizeOf(intptr_t hFile, uint64_t* pnSize) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(hFile), &size)) return static_cast<long>(GetLastError());
  *pnSize = static_cast<uint64_t>(size.QuadPart);
  return 0;
}

// NTFS grows a file in large pieces by itself.
bool SetAsideRoom(intptr_t /*hFile*/, uint64_t /*nLength*/) { return false; }

long CloseHandle(intptr_t hFile) { return ::CloseHandle(Handle(hFile)) ? 0 : static_cast<long>(GetLastError()); }

long ErrorInvalidArgument() { return ERROR_INVALID_PARAMETER; }
long ErrorBadHandle() { return ERROR_INVALID_HANDLE; }
long ErrorIo() { return ERROR_READ_FAULT; }
long ErrorDiskFull() { return ERROR_DISK_FULL; }
long ErrorEndOfFile() { return ERROR_HANDLE_EOF; }

}  // namespace os
}  // namespace platform
