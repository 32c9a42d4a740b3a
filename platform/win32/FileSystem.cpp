// Win32 backend of the existence and link tests, over the wide calls.
#include "platform/FileSystem.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {
namespace {

// Reparse tags of the links that lead elsewhere; other reparse points
// (placeholders of synchronised folders, deduplicated files) are ordinary
// folders and files to the user. No tag at all is taken for a link: Wine
// gives none for the POSIX links it shows as reparse points.
constexpr DWORD TAG_NONE = 0;
constexpr DWORD TAG_MOUNT_POINT = 0xA0000003;
constexpr DWORD TAG_SYMLINK = 0xA000000C;

}  // namespace

// A file held open without sharing has no readable attributes but exists.
bool PathExists(const CSystemPath& path) {
  if (GetFileAttributesW(path.GetText()) != INVALID_FILE_ATTRIBUTES) return true;
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsLink(const CSystemPath& path) {
  std::wstring text(path.GetText());
  // The search takes no closing separator.
  while (text.size() > 1 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  const DWORD nAttributes = GetFileAttributesW(text.c_str());
  if (nAttributes == INVALID_FILE_ATTRIBUTES || !(nAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE hFind = FindFirstFileW(text.c_str(), &found);
  // A reparse point that cannot be read is taken for a link.
  if (hFind == INVALID_HANDLE_VALUE) return true;
  FindClose(hFind);
  const DWORD nTag = found.dwReserved0;
  return nTag == TAG_NONE || nTag == TAG_MOUNT_POINT || nTag == TAG_SYMLINK;
}

// Only ASCII letters fold: a name whose other letters differ in case is
// taken for another file, which at worst leaves a sheet beside it unused.
bool IsSamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) {
    if (c == '/') return '\\';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string FindNameIgnoringCase(const std::string&, const std::string& name) { return name; }

}  // namespace platform
