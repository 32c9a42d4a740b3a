#include "PathText.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "HostText.h"
#endif

#ifdef _WIN32

// '/' is never a trail byte.
std::string DisplayPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The command line comes in the ANSI code page.
std::string ImagePathText(std::string path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size())
      ++i;
    else if (path[i] == '\\')
      path[i] = '/';
  }
  return path;
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(HostTextToWide(text.data(), text.size()));
}

std::string TextOf(const std::filesystem::path& path) {
  bool bExact = true;
  return WideToHostText(path.native(), &bExact);
}

#else

std::filesystem::path PathOf(const std::string& text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.string(); }

std::string DisplayPath(std::string path) { return path; }

// A '\' belongs to the name: Joliet and UDF names may hold one.
std::string ImagePathText(std::string path) { return path; }

#endif
