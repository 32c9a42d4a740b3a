// POSIX backend of the folder and replacement places.
#include "platform/Places.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

bool MakeFolder(const CSystemPath& path, long* pnError, bool* pbLink) {
  *pbLink = false;
  long nError = 0;
  if (CreateFolder(path, &nError)) return true;
  if (nError == EEXIST) *pbLink = IsLink(path);
  struct stat st;
  if (nError == EEXIST && stat(path.GetText(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  *pnError = nError == EEXIST ? ENOTDIR : nError;
  return false;
}

long ClearForReplacement(const CSystemPath& path) {
  struct stat st;
  if (lstat(path.GetText(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // A fifo or device in the place is written into, as the user put it there.
  if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && access(path.GetText(), W_OK) != 0)) unlink(path.GetText());
  return 0;
}

}  // namespace platform
