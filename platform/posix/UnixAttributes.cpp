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

long ApplyModeToFolder(const CSystemPath& folder, uint32_t nMode) {
  // A closing separator would have the link in the folder's place followed.
  std::string text(folder.GetText());
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const int nFolder = open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (nFolder < 0) return errno;
  const long nError = ApplyModeToFile(nFolder, nMode);
  close(nFolder);
  return nError;
}

long MakeSymbolicLink(const CSystemPath& path, const std::string& target, bool bReplace) {
  if (symlink(target.c_str(), path.GetText()) == 0) return 0;
  const long nError = errno;
  struct stat st;
  if (nError != EEXIST || !bReplace || lstat(path.GetText(), &st) != 0 || S_ISDIR(st.st_mode)) return nError;
  if (unlink(path.GetText()) != 0) return errno;
  return symlink(target.c_str(), path.GetText()) == 0 ? 0 : errno;
}

}  // namespace platform
