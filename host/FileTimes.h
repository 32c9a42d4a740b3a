// The times and size of files on disk, through the system's own calls.
#pragma once

#include <cstdint>
#include <string>

// Sets the modification and access times of a file to a moment (seconds
// since 1970 UTC), never through a link at its place. False when the file
// system refuses; a file system without times is no fault of the
// extraction.
bool SetFileTimes(const std::string& path, int64_t nSeconds);

#ifdef _WIN32
// The same through an open handle.
bool SetHandleTimes(void* hFile, int64_t nSeconds);
#else
// The same for the entry pszName of an open folder, or for the folder
// itself when pszName is null.
bool SetTimesAt(int fdFolder, const char* pszName, int64_t nSeconds);
#endif

// The size and modification time of what is at path; false when nothing is.
bool ReadFileFacts(const std::string& path, uint64_t& nSize, int64_t& nSeconds);
