// The few system calls that CFile is built on; one backend per system.
// Each returns 0 or the system's error code.
#pragma once

#include <cstdint>

#include "platform/SystemPath.h"

namespace platform {
namespace os {

// Opens an existing file for reading while others may read and write it;
// a folder is refused.
long OpenForReading(const SystemChar* pszPath, intptr_t* phFile);
// Creates or truncates a file for exclusive writing. A link at its place is
// not followed: on POSIX the open fails (ELOOP).
long CreateForWriting(const SystemChar* pszPath, intptr_t* phFile);
// Reads up to nCount bytes at nPosition; *pnRead is 0 at the end of the file.
long ReadAt(intptr_t hFile, void* pBuffer, uint32_t nCount, uint64_t nPosition, uint32_t* pnRead);
// Reads nCount records of nSize bytes, the first at nPosition and each
// nStride bytes after the one before (nStride - nSize at most MAX_GAP),
// packed one after another into pOut; *pnRead falls short only where the
// file ends.
constexpr uint32_t MAX_GAP = 2448;
long ReadRecords(intptr_t hFile, uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                 unsigned char* pOut, uint32_t* pnRead);
// Writes at the current position; *pnWritten may fall short (a full disk).
long WriteSome(intptr_t hFile, const void* pBuffer, uint32_t nCount, uint32_t* pnWritten);
long SeekTo(intptr_t hFile, uint64_t nPosition);
long SizeOf(intptr_t hFile, uint64_t* pnSize);
// Asks the file system to set aside room for the file's first nLength
// bytes at once, its length unchanged. A hint: false where it cannot, or
// where the room would cost more than it saves.
bool SetAsideRoom(intptr_t hFile, uint64_t nLength);
long CloseHandle(intptr_t hFile);

// Error codes the shared code needs to raise by itself.
long ErrorInvalidArgument();
long ErrorBadHandle();
long ErrorIo();
long ErrorDiskFull();
// Reading past the end of a file.
long ErrorEndOfFile();

}  // namespace os
}  // namespace platform
