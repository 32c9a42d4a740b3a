// Folder creation, the existence test and the separator rule.
#pragma once

#include <string>

namespace platform {

// Creates one folder, no security attributes. On failure returns false with
// the system's error code in *pnError.
bool CreateFolder(const char* pszPath, long* pnError);

// True when the file system holds anything of that name (access with mode 0).
bool PathExists(const char* pszPath);

// The path as the file system takes it: on POSIX every backslash becomes
// '/', on Windows it stays as it is.
std::string ToSystemPath(const char* pszPath);

// Substring search that steps over whole characters of the thread's code
// page, so a trail byte never matches a dot, slash or backslash.
const char* FindText(const char* pszText, const char* pszWanted);

}  // namespace platform
