// Win32 backend of the folder and replacement places, over the wide calls.
#include "platform/Places.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/FileSystem.h"

namespace platform {

namespace {

// Attributes that make CREATE_ALWAYS refuse an existing file.
constexpr DWORD KEEPING_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

bool MakeFolder(const CSystemPath& path, long* pnError, bool* pbLink) {
  *pbLink = false;
  long nError = 0;
  if (CreateFolder(path, &nError)) return true;
  if (nError == ERROR_ALREADY_EXISTS) {
    *pbLink = IsLink(path);
    const DWORD nAttributes = GetFileAttributesW(path.GetText());
    if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    nError = ERROR_DIRECTORY;
  }
  *pnError = nError;
  return false;
}

long ClearForReplacement(const CSystemPath& path) {
  const DWORD nAttributes = GetFileAttributesW(path.GetText());
  if (nAttributes == INVALID_FILE_ATTRIBUTES) return 0;
  // A link or junction goes, whatever it leads to; removing it never
  // touches its target.
  if (IsLink(path)) {
    if (nAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveDirectoryW(path.GetText());
    else
      DeleteFileW(path.GetText());
    return 0;
  }
  if (nAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  // A read-only file cannot be deleted either until the attribute goes.
  if ((nAttributes & KEEPING_ATTRIBUTES) && SetFileAttributesW(path.GetText(), nAttributes & ~KEEPING_ATTRIBUTES))
    DeleteFileW(path.GetText());
  return 0;
}

}  // namespace platform
