#include "PathText.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "HostText.h"
#include "platform/SystemPath.h"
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

// The plug-in's own conversion, which gives a long path its long form.
std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(std::wstring(platform::CSystemPath(text.c_str()).GetText()));
}

std::string TextOf(const std::filesystem::path& path) {
  std::wstring wide = path.native();
  if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    wide.replace(0, 8, L"\\\\");
  else if (wide.compare(0, 4, L"\\\\?\\") == 0)
    wide.erase(0, 4);
  bool bExact = true;
  return WideToHostText(wide, &bExact);
}

#else

std::filesystem::path PathOf(const std::string& text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.string(); }

std::string DisplayPath(std::string path) { return path; }

// A '\' belongs to the name: Joliet and UDF names may hold one.
std::string ImagePathText(std::string path) { return path; }

#endif
