// POSIX backend of the Rock Ridge attributes: modes through descriptors,
// links made where they stand.
#include "platform/UnixAttributes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr uint32_t PERMISSION_BITS = 0777;
constexpr uint32_t SPECIAL_BITS = 07000;

// Linux shows the mask in the process's status; elsewhere, or without
// /proc, it can only be read by setting it, for a moment, to another.
bool UmaskFromStatus(uint32_t* pnUmask) {
  FILE* pStatus = std::fopen("/proc/self/status", "r");
  if (!pStatus) return false;
  char line[256];
  bool bFound = false;
  while (!bFound && std::fgets(line, sizeof line, pStatus))
    if (std::strncmp(line, "Umask:", 6) == 0) {
      unsigned nValue = 0;
      bFound = std::sscanf(line + 6, "%o", &nValue) == 1;
      *pnUmask = nValue & PERMISSION_BITS;
    }
  std::fclose(pStatus);
  return bFound;
}

}  // namespace

uint32_t ReadUmask() {
  uint32_t nUmask = 0;
  if (UmaskFromStatus(&nUmask)) return nUmask;
  const mode_t nOld = umask(022);
  umask(nOld);
  return static_cast<uint32_t>(nOld) & PERMISSION_BITS;
}

uint32_t ModeToApply(uint32_t nRecorded, uint32_t nUmask) {
  uint32_t nMode = nRecorded & PERMISSION_BITS & ~nUmask;
  if (geteuid() == 0) nMode |= nRecorded & SPECIAL_BITS;
  return nMode;
}

long ApplyModeToFile(intptr_t hFile, uint32_t nMode) {
  return fchmod(static_cast<int>(hFile), static_cast<mode_t>(nMode)) == 0 ? 0 : errno;
}

}  // namespace platform
