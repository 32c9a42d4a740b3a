// POSIX backend of the held folders: every entry is made and opened
// relative to its folder's descriptor, and no link at an entry's place is
// ever followed.
#include "platform/Folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int Fd(intptr_t hHandle) { return static_cast<int>(hHandle); }
int FolderFd(const CEntry& entry) { return Fd(entry.folder.Handle()); }

CFileId IdOf(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

}  // namespace

// A walk of a tree thousands of folders deep still leaves a host most of
// the usual 1024 descriptors.
const size_t HELD_FOLDERS = 64;

long IdOfFile(intptr_t hFile, CFileId* pId) {
  struct stat st;
  if (fstat(Fd(hFile), &st) != 0) return errno;
  *pId = IdOf(st);
  return 0;
}

EEntryKind KindOf(const CEntry& entry, CFileId* pId) {
  struct stat st;
  if (fstatat(FolderFd(entry), entry.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EEntryKind::NONE;
  if (pId) *pId = IdOf(st);
  if (S_ISREG(st.st_mode)) return EEntryKind::FILE;
  if (S_ISDIR(st.st_mode)) return EEntryKind::FOLDER;
  if (S_ISLNK(st.st_mode)) return EEntryKind::LINK;
  return EEntryKind::OTHER;
}

void CFolder::Close() {
  if (IsOpen()) close(Fd(m_hFolder));
  m_hFolder = NO_FOLDER;
}

// The files go at the text and a separator, so an empty text is the root.
long CFolder::OpenDestination(const CSystemPath& path) {
  Close();
  const std::string text = std::string(path.GetText()) + "/";
  const int fd = open(text.c_str(), FOLDER_FLAGS);
  if (fd < 0) return errno;
  m_hFolder = fd;
  return 0;
}

// The folder is opened whether or not it was made here: a folder that is
// there already may sit in a folder that takes no new entries. What stands
// in its place when it cannot be opened is looked at only then.
long CFolder::OpenChild(const CEntry& entry, bool* pbMade, bool* pbLink) {
  Close();
  *pbLink = false;
  *pbMade = mkdirat(FolderFd(entry), entry.Name(), 0777) == 0;
  const long nMakeError = *pbMade ? 0 : errno;
  const int fd = openat(FolderFd(entry), entry.Name(), FOLDER_FLAGS | O_NOFOLLOW);
  if (fd >= 0) {
    m_hFolder = fd;
    return 0;
  }
  const long nError = errno;
  if (nError == ENOENT && nMakeError != 0) return nMakeError;
  if (nError != ELOOP && nError != ENOTDIR) return nError;
  *pbLink = KindOf(entry, nullptr) == EEntryKind::LINK;
  return ENOTDIR;
}

long CFolder::OpenParentOf(const CFolder& child, const CFileId& id) {
  Close();
  const int fd = openat(Fd(child.Handle()), "..", FOLDER_FLAGS);
  if (fd < 0) return errno;
  m_hFolder = fd;
  if (GetId() == id) return 0;
  Close();
  return ENOTDIR;
}

long CreateNewFile(const CEntry& entry, intptr_t* phFile) {
  const int fd = openat(FolderFd(entry), entry.Name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  *phFile = fd;
  return 0;
}

bool IsExistsError(long nError) { return nError == EEXIST; }

// Should a regular file have taken the FIFO's place meanwhile, it is not
// written into unasked.
long OpenToWriteInto(const CEntry& entry, intptr_t* phFile) {
  const int fd = openat(FolderFd(entry), entry.Name(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
    close(fd);
    return EBUSY;
  }
  *phFile = fd;
  return 0;
}

// A rename replaces a file or a link itself, read-only or not, as a whole.
long ReplaceEntry(const CEntry& from, const CEntry& to) {
  return renameat(FolderFd(from), from.Name(), FolderFd(to), to.Name()) == 0 ? 0 : errno;
}

long MakeLinkAt(const CEntry& entry, const std::string& target) {
  return symlinkat(target.c_str(), FolderFd(entry), entry.Name()) == 0 ? 0 : errno;
}

long RemoveEntry(const CEntry& entry) { return unlinkat(FolderFd(entry), entry.Name(), 0) == 0 ? 0 : errno; }

}  // namespace platform
