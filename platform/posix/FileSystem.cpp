// POSIX backend of the folder, existence and text services.
#include "platform/FileSystem.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>

namespace platform {

std::string ToSystemPath(const char* pszPath) {
  std::string path(pszPath ? pszPath : "");
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool CreateFolder(const char* pszPath, long* pnError) {
  if (mkdir(ToSystemPath(pszPath).c_str(), 0777) == 0) return true;
  if (pnError) *pnError = errno;
  return false;
}

bool PathExists(const char* pszPath) { return access(ToSystemPath(pszPath).c_str(), F_OK) == 0; }

const char* FindText(const char* pszText, const char* pszWanted) {
  const size_t nWanted = std::strlen(pszWanted);
  const size_t nText = std::strlen(pszText);
  mbstate_t state{};
  for (size_t i = 0; i + nWanted <= nText;) {
    if (std::memcmp(pszText + i, pszWanted, nWanted) == 0) return pszText + i;
    // Step over one whole character, so that only character starts match.
    const size_t n = mbrlen(pszText + i, nText - i, &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      state = mbstate_t{};
      ++i;
    } else {
      i += n;
    }
  }
  return nullptr;
}

}  // namespace platform
