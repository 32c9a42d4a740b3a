#include "DiskTrail.h"

#include "FileTimes.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/SystemPath.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

namespace {

HANDLE AsHandle(intptr_t hFolder) { return reinterpret_cast<HANDLE>(hFolder); }

// Held without leave to delete or rename it, the folder cannot give way
// to a junction while the trail is inside it.
HANDLE OpenItself(const std::string& path, DWORD nFlags) {
  return CreateFileW(
      platform::CSystemPath(path.c_str()).GetText(), FILE_LIST_DIRECTORY | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | nFlags, nullptr);
}

}  // namespace

int NotAFolderCode() { return ERROR_DIRECTORY; }

bool CDiskTrail::Open(const std::string& destination) {
  Close();
  std::string folder = destination;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':')
    folder.pop_back();
  const HANDLE hFolder = OpenItself(folder, 0);
  if (hFolder == INVALID_HANDLE_VALUE) return false;
  m_path = destination;
  m_levels.push_back({reinterpret_cast<intptr_t>(hFolder), 0, 0, m_path.size()});
  return true;
}

CDiskTrail::EPlace CDiskTrail::Enter(const std::string& diskName) {
  const std::string path = m_path + diskName;
  const DWORD nAttributes = GetFileAttributesW(platform::CSystemPath(path.c_str()).GetText());
  if (nAttributes == INVALID_FILE_ATTRIBUTES) return EPlace::MISSING;
  if (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return EPlace::LINK;
  if (!(nAttributes & FILE_ATTRIBUTE_DIRECTORY)) return EPlace::OTHER;
  const HANDLE hFolder = OpenItself(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (hFolder == INVALID_HANDLE_VALUE) return EPlace::MISSING;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(hFolder, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(hFolder);
    return EPlace::LINK;
  }
  m_path = path + "\\";
  m_levels.push_back({reinterpret_cast<intptr_t>(hFolder), 0, 0, m_path.size()});
  return EPlace::FOLDER;
}

bool CDiskTrail::Leave() {
  if (m_levels.size() < 2) return false;
  CloseHandle(AsHandle(m_levels.back().hFolder));
  m_levels.pop_back();
  m_path.resize(m_levels.back().nPathLength);
  return true;
}

int CDiskTrail::MakeFolder(const std::string& diskName) {
  return CreateDirectoryW(platform::CSystemPath((m_path + diskName).c_str()).GetText(), nullptr)
             ? 0
             : static_cast<int>(GetLastError());
}

bool CDiskTrail::SetTimes(int64_t nSeconds) {
  return IsOpen() && SetHandleTimes(AsHandle(m_levels.back().hFolder), nSeconds);
}

bool CDiskTrail::SetTimesOf(const std::string& diskName, int64_t nSeconds) {
  return IsOpen() && SetFileTimes(m_path + diskName, nSeconds);
}

void CDiskTrail::Close() {
  for (const CLevel& level : m_levels) CloseHandle(AsHandle(level.hFolder));
  m_levels.clear();
  m_path.clear();
}

#else

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int Fd(intptr_t hFolder) { return static_cast<int>(hFolder); }

bool IdOf(int fd, uint64_t& nVolume, uint64_t& nIndex) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  nVolume = static_cast<uint64_t>(st.st_dev);
  nIndex = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

int NotAFolderCode() { return ENOTDIR; }

bool CDiskTrail::Open(const std::string& destination) {
  Close();
  const int fd = open(destination.c_str(), FOLDER_FLAGS);
  if (fd < 0) return false;
  CLevel level{fd, 0, 0, 0};
  IdOf(fd, level.nVolume, level.nIndex);
  m_levels.push_back(level);
  return true;
}

// The folder in hand is the only one held: a trail thousands of folders
// deep leaves the host its descriptors.
CDiskTrail::EPlace CDiskTrail::Enter(const std::string& diskName) {
  const int fdParent = Fd(m_levels.back().hFolder);
  const int fd = openat(fdParent, diskName.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
  if (fd < 0) {
    struct stat st {};
    if (fstatat(fdParent, diskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EPlace::MISSING;
    return S_ISLNK(st.st_mode) ? EPlace::LINK : S_ISDIR(st.st_mode) ? EPlace::MISSING : EPlace::OTHER;
  }
  CLevel level{fd, 0, 0, 0};
  IdOf(fd, level.nVolume, level.nIndex);
  close(fdParent);
  m_levels.back().hFolder = -1;
  m_levels.push_back(level);
  return EPlace::FOLDER;
}

bool CDiskTrail::Leave() {
  if (m_levels.size() < 2) return false;
  const int fdChild = Fd(m_levels.back().hFolder);
  const int fd = openat(fdChild, "..", FOLDER_FLAGS);
  close(fdChild);
  m_levels.pop_back();
  CLevel& parent = m_levels.back();
  uint64_t nVolume = 0, nIndex = 0;
  if (fd >= 0 && IdOf(fd, nVolume, nIndex) && nVolume == parent.nVolume && nIndex == parent.nIndex) {
    parent.hFolder = fd;
    return true;
  }
  if (fd >= 0) close(fd);
  m_levels.clear();
  return false;
}

int CDiskTrail::MakeFolder(const std::string& diskName) {
  return mkdirat(Fd(m_levels.back().hFolder), diskName.c_str(), 0777) == 0 ? 0 : errno;
}

bool CDiskTrail::SetTimes(int64_t nSeconds) {
  return IsOpen() && SetTimesAt(Fd(m_levels.back().hFolder), nullptr, nSeconds);
}

bool CDiskTrail::SetTimesOf(const std::string& diskName, int64_t nSeconds) {
  return IsOpen() && SetTimesAt(Fd(m_levels.back().hFolder), diskName.c_str(), nSeconds);
}

void CDiskTrail::Close() {
  if (!m_levels.empty() && m_levels.back().hFolder >= 0) close(Fd(m_levels.back().hFolder));
  m_levels.clear();
}

#endif
