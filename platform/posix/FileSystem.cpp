// POSIX backend of the existence and link tests.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {
namespace {

// lstat follows a link when its path ends in '/': the test is made on the
// path without the closing separators.
bool StatOfEntry(const CSystemPath& path, struct stat& st) {
  std::string text(path.GetText());
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return lstat(text.c_str(), &st) == 0;
}

}  // namespace

bool PathExists(const CSystemPath& path) {
  struct stat st;
  return StatOfEntry(path, st);
}

bool IsLink(const CSystemPath& path) {
  struct stat st;
  return StatOfEntry(path, st) && S_ISLNK(st.st_mode);
}

bool IsSamePath(const std::string& a, const std::string& b) {
  return std::string(CSystemPath(a.c_str()).GetText()) == CSystemPath(b.c_str()).GetText();
}

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  if (PathExists(CSystemPath((folder + name).c_str()))) return name;
  DIR* pFolder = opendir(CSystemPath(folder.empty() ? "." : folder.c_str()).GetText());
  if (!pFolder) return name;
  std::string found = name;
  while (const dirent* pEntry = readdir(pFolder)) {
    if (strcasecmp(pEntry->d_name, name.c_str()) == 0) {
      found = pEntry->d_name;
      break;
    }
  }
  closedir(pFolder);
  return found;
}

}  // namespace platform
