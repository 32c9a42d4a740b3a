// Windows copies between open files only through memory: every copy is
// declined, and CFile copies block by block.
#include "platform/KernelCopy.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {
namespace os {

long CopyRange(intptr_t /*hIn*/, uint64_t /*nFrom*/, intptr_t /*hOut*/, uint64_t /*nCount*/, uint64_t* pnCopied,
               CopyWay /*way*/) {
  *pnCopied = 0;
  return ERROR_NOT_SUPPORTED;
}

bool IsCopyRefused(long nError) { return nError == ERROR_NOT_SUPPORTED; }

// The end of the file moves to nLength; the position comes back after.
long Truncate(intptr_t hFile, uint64_t nLength) {
  HANDLE h = reinterpret_cast<HANDLE>(hFile);
  LARGE_INTEGER zero = {}, position = {}, target = {};
  target.QuadPart = static_cast<LONGLONG>(nLength);
  if (!SetFilePointerEx(h, zero, &position, FILE_CURRENT) || !SetFilePointerEx(h, target, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(h) || !SetFilePointerEx(h, position, nullptr, FILE_BEGIN))
    return static_cast<long>(GetLastError());
  return 0;
}

}  // namespace os
}  // namespace platform
