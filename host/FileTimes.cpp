#include "FileTimes.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/SystemPath.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#ifdef _WIN32

namespace {

// FILETIME counts 100-nanosecond steps from 1601-01-01.
constexpr int64_t STEPS_PER_SECOND = 10000000;
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600LL;

}  // namespace

bool SetHandleTimes(void* hFile, int64_t nSeconds) {
  const auto nSteps = static_cast<uint64_t>((nSeconds + SECONDS_1601_TO_1970) * STEPS_PER_SECOND);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(nSteps);
  time.dwHighDateTime = static_cast<DWORD>(nSteps >> 32);
  return SetFileTime(hFile, nullptr, &time, &time) != 0;
}

bool SetFileTimes(const std::string& path, int64_t nSeconds) {
  // Folders open only with the backup flag; a reparse point that took the
  // file's place is not followed.
  const HANDLE hFile = CreateFileW(platform::CSystemPath(path.c_str()).GetText(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  const bool bSet = SetHandleTimes(hFile, nSeconds);
  CloseHandle(hFile);
  return bSet;
}

bool ReadFileFacts(const std::string& path, uint64_t& nSize, int64_t& nSeconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(platform::CSystemPath(path.c_str()).GetText(), GetFileExInfoStandard, &data)) return false;
  nSize = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const uint64_t nSteps =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  nSeconds = static_cast<int64_t>(nSteps / STEPS_PER_SECOND) - SECONDS_1601_TO_1970;
  return true;
}

#else

bool SetTimesAt(int fdFolder, const char* pszName, int64_t nSeconds) {
  timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(nSeconds);
  // A link that took the file's place meanwhile gets the time itself: its
  // target is never touched.
  if (!pszName) return futimens(fdFolder, times) == 0;
  return utimensat(fdFolder, pszName, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetFileTimes(const std::string& path, int64_t nSeconds) { return SetTimesAt(AT_FDCWD, path.c_str(), nSeconds); }

bool ReadFileFacts(const std::string& path, uint64_t& nSize, int64_t& nSeconds) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  nSize = static_cast<uint64_t>(status.st_size);
  nSeconds = status.st_mtime;
  return true;
}

#endif
