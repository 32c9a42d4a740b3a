// The existence test, the test for links, and the finding of files that
// sheets name.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>

#include "platform/SystemPath.h"

namespace platform {

// The longest path text the system's file calls take, and the error code
// they give for a longer one. A deeper path is not even tried: on a volume
// nested many thousands of levels deep each try would cost time in
// proportion to the depth.
#if defined(_WIN32)
// 32,767 characters in the long form (CSystemPath::GetText), whose
// "\\?\UNC\" takes eight, and the NUL.
constexpr size_t MAX_SYSTEM_PATH = 32767 - 8 - 1;
constexpr long PATH_TOO_LONG_ERROR = 206;  // ERROR_FILENAME_EXCED_RANGE
#else
constexpr size_t MAX_SYSTEM_PATH = PATH_MAX - 1;
constexpr long PATH_TOO_LONG_ERROR = ENAMETOOLONG;
#endif

// True when the file system holds anything of that name. A link counts as
// what it is, whether or not it leads anywhere: it is never followed.
bool PathExists(const CSystemPath& path);

// True when the path names a symbolic link (on Windows a junction too); a
// closing separator is no reason to follow it.
bool IsLink(const CSystemPath& path);

// The entry of the folder (empty, or ending in a separator) whose name
// equals name: on POSIX the first that differs from it only in ASCII case
// when none matches exactly; on Windows, whose file system ignores case,
// name itself. name when the folder holds no such entry. Both are host text.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);

// True when two paths, as a sheet and a host spell them, name the same
// file: on Windows case and the kind of separator do not count.
bool IsSamePath(const std::string& a, const std::string& b);

}  // namespace platform
