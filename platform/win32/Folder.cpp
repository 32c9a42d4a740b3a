// Win32 backend of the held folders, over the wide calls. Windows makes
// entries by path, so each folder on the way is opened as itself (a
// reparse point is not followed but looked at) and held without leave to
// delete or rename it: no folder of the path can give way to a junction
// while the walk is inside it.
#include "platform/Folder.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// Reading the folder's entries makes the handle count in the sharing check.
constexpr DWORD FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD FOLDER_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Attributes that make a rename over a file or its deletion fail.
constexpr DWORD KEEPING_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

HANDLE AsHandle(intptr_t hHandle) { return reinterpret_cast<HANDLE>(hHandle); }
long LastError() { return static_cast<long>(GetLastError()); }

HANDLE OpenItself(const wchar_t* pszPath, DWORD nAccess, DWORD nSharing) {
  return CreateFileW(pszPath, nAccess, nSharing, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The root of a drive keeps its separator; any other folder is opened
// without the closing ones.
std::wstring FolderText(const CSystemPath& path) {
  std::wstring text(path.GetText());
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  if (text.empty() || text.back() == L':') text += L'\\';
  return text;
}

bool IsFolderHandle(HANDLE hEntry) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(hEntry, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const size_t HELD_FOLDERS = SIZE_MAX;

long IdOfFile(intptr_t hFile, CFileId* pId) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(hFile), &info)) return LastError();
  pId->nVolume = info.dwVolumeSerialNumber;
  pId->nIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

// A file held open without sharing has no readable attributes but exists.
EEntryKind KindOf(const CEntry& entry, CFileId* pId) {
  const DWORD nAttributes = GetFileAttributesW(entry.path.GetText());
  if (nAttributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_SHARING_VIOLATION ? EEntryKind::FILE : EEntryKind::NONE;
  if (pId) {
    const HANDLE hEntry =
        OpenItself(entry.path.GetText(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (hEntry != INVALID_HANDLE_VALUE) {
      IdOfFile(reinterpret_cast<intptr_t>(hEntry), pId);
      CloseHandle(hEntry);
    }
  }
  if ((nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLink(entry.path)) return EEntryKind::LINK;
  return (nAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EEntryKind::FOLDER : EEntryKind::FILE;
}

void CFolder::Close() {
  if (IsOpen()) ::CloseHandle(AsHandle(m_hFolder));
  m_hFolder = NO_FOLDER;
}

long CFolder::OpenDestination(const CSystemPath& path) {
  Close();
  const HANDLE hFolder = CreateFileW(FolderText(path).c_str(), FOLDER_ACCESS, FOLDER_SHARING, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (hFolder == INVALID_HANDLE_VALUE) return LastError();
  if (!IsFolderHandle(hFolder)) {
    ::CloseHandle(hFolder);
    return ERROR_DIRECTORY;
  }
  m_hFolder = reinterpret_cast<intptr_t>(hFolder);
  return 0;
}

long CFolder::OpenChild(const CEntry& entry, bool* pbMade, bool* pbLink) {
  Close();
  *pbLink = false;
  *pbMade = CreateDirectoryW(entry.path.GetText(), nullptr) != 0;
  const long nMakeError = *pbMade ? 0 : LastError();
  const HANDLE hFolder = OpenItself(entry.path.GetText(), FOLDER_ACCESS, FOLDER_SHARING);
  if (hFolder == INVALID_HANDLE_VALUE) {
    const long nError = LastError();
    if (nMakeError != 0 && nMakeError != ERROR_ALREADY_EXISTS) return nMakeError;
    const EEntryKind kind = KindOf(entry, nullptr);
    *pbLink = kind == EEntryKind::LINK;
    return kind == EEntryKind::NONE || kind == EEntryKind::FOLDER ? nError : ERROR_DIRECTORY;
  }
  // Held, the entry can no longer change: its tag is read by its path.
  *pbLink = IsLink(entry.path);
  if (*pbLink || !IsFolderHandle(hFolder)) {
    ::CloseHandle(hFolder);
    return ERROR_DIRECTORY;
  }
  m_hFolder = reinterpret_cast<intptr_t>(hFolder);
  return 0;
}

// Never needed: every folder of a walk stays held (HELD_FOLDERS).
long CFolder::OpenParentOf(const CFolder&, const CFileId&) {
  Close();
  return ERROR_NOT_SUPPORTED;
}

long CreateNewFile(const CEntry& entry, intptr_t* phFile) {
  const HANDLE hFile = CreateFileW(entry.path.GetText(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return LastError();
  *phFile = reinterpret_cast<intptr_t>(hFile);
  return 0;
}

bool IsExistsError(long nError) { return nError == ERROR_FILE_EXISTS || nError == ERROR_ALREADY_EXISTS; }

long OpenToWriteInto(const CEntry& entry, intptr_t* phFile) {
  const HANDLE hFile = CreateFileW(entry.path.GetText(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return LastError();
  *phFile = reinterpret_cast<intptr_t>(hFile);
  return 0;
}

// A rename does not go over a read-only file, nor over a junction; those
// are removed first (a link's removal never touches its target). A file
// someone holds open without leave to delete it stays, and so does the
// new one beside it, for the caller to remove.
long ReplaceEntry(const CEntry& from, const CEntry& to) {
  if (MoveFileExW(from.path.GetText(), to.path.GetText(), MOVEFILE_REPLACE_EXISTING)) return 0;
  const long nError = LastError();
  const DWORD nAttributes = GetFileAttributesW(to.path.GetText());
  if (nAttributes == INVALID_FILE_ATTRIBUTES) return nError;
  const bool bLink = (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLink(to.path);
  if (bLink && (nAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!RemoveDirectoryW(to.path.GetText())) return LastError();
  } else if (!bLink && (nAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return nError;
  } else {
    if (nAttributes & KEEPING_ATTRIBUTES) SetFileAttributesW(to.path.GetText(), nAttributes & ~KEEPING_ATTRIBUTES);
    if (!DeleteFileW(to.path.GetText())) {
      const long nDeleteError = LastError();
      SetFileAttributesW(to.path.GetText(), nAttributes);
      return nDeleteError;
    }
  }
  return MoveFileExW(from.path.GetText(), to.path.GetText(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
}

// No tree this system shows holds a link to make.
long MakeLinkAt(const CEntry&, const std::string&) { return ERROR_NOT_SUPPORTED; }

long RemoveEntry(const CEntry& entry) { return DeleteFileW(entry.path.GetText()) ? 0 : LastError(); }

}  // namespace platform
