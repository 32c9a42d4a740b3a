// Paths as the user types and reads them.
#pragma once

#include <filesystem>
#include <string>

// A path on disk as messages show it: on Windows with '\' throughout, since
// the parts the host adds would otherwise bring '/' into the user's text.
std::string DisplayPath(std::string path);

// A path inside the image as the command line gives it, with '/' between
// its components: on Windows '\' separates as well, where it is a character
// of its own (not the trail byte of a double-byte character).
std::string ImagePathText(std::string path);

// A path of host text as the file system library takes it, and back. On
// Windows the library's own conversion of 8-bit text follows the C
// runtime's locale, not the ANSI code page that host text is in.
std::filesystem::path PathOf(const std::string& text);
std::string TextOf(const std::filesystem::path& path);
