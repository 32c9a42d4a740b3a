// The times and size of files on disk, through the system's own calls.
#pragma once

#include <cstdint>
#include <string>

// Sets the modification and access times of a file to a moment (seconds
// since 1970 UTC), never through a link at its place. False when the file
// system refuses; a file system without times is no fault of the
// extraction.
bool SetFileTimes(const std::string& path, int64_t nSeconds);

// The size and modification time of what is at path; false when nothing is.
bool ReadFileFacts(const std::string& path, uint64_t& nSize, int64_t& nSeconds);
