#include "support/SystemFolder.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

namespace torva_test {

long MakeSystemFolder(const platform::CSystemPath& path) {
#if defined(_WIN32)
  return CreateDirectoryW(path.GetText(), nullptr) ? 0 : static_cast<long>(GetLastError());
#else
  return mkdir(path.GetText(), 0777) == 0 ? 0 : errno;
#endif
}

}  // namespace torva_test
