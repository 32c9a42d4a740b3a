// Folders that extraction holds open while it works inside them, and the
// entries it makes there. A folder or file is made in the very folder that
// was looked at, never through a link below the destination: on POSIX
// everything is made relative to the folder's descriptor; on Windows each
// folder on the way is held open without leave to rename or delete it, so
// that the path through the held folders stays what it was.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SystemPath.h"

namespace platform {

// The codes for a folder where a file goes (what creating the file over it
// gives) and for something else where a folder goes (a path through a file).
#if defined(_WIN32)
constexpr long FOLDER_IN_PLACE_ERROR = 5;  // ERROR_ACCESS_DENIED
constexpr long NOT_A_FOLDER_ERROR = 267;   // ERROR_DIRECTORY
#else
constexpr long FOLDER_IN_PLACE_ERROR = EISDIR;
constexpr long NOT_A_FOLDER_ERROR = ENOTDIR;
#endif

// What names one file whatever path reaches it: device and inode on POSIX,
// volume serial and file index on Windows. A hard link or a second name of
// a file has its identity.
struct CFileId {
  uint64_t nVolume = 0;
  uint64_t nIndex = 0;
  bool operator==(const CFileId& other) const { return nVolume == other.nVolume && nIndex == other.nIndex; }
};

// The identity of an open file; 0 or the system's error code.
long IdOfFile(intptr_t hFile, CFileId* pId);

class CFolder;

// One entry of a held folder. path is the entry's whole text, ending in its
// name, which starts at unit nName (the calls that take whole paths want
// the text; the others, the folder and the name).
struct CEntry {
  const CFolder& folder;
  const CSystemPath& path;
  size_t nName;
  const SystemChar* Name() const { return path.GetText() + nName; }
};

// What stands at an entry's place, looked at without following a link.
enum class EEntryKind { NONE, FILE, FOLDER, LINK, OTHER };

// OTHER is a FIFO, a device or a socket. *pId is the entry's own identity
// (a link's, not its target's).
EEntryKind KindOf(const CEntry& entry, CFileId* pId);

class CFolder {
 public:
  CFolder() = default;
  CFolder(const CFolder&) = delete;
  CFolder& operator=(const CFolder&) = delete;
  CFolder(CFolder&& other) noexcept;
  CFolder& operator=(CFolder&& other) noexcept;
  ~CFolder();

  // The destination the host named. A link there is followed: the host
  // chose it. 0 or the system's error code.
  long OpenDestination(const CSystemPath& path);
  // Makes the entry a folder, or opens the folder already there. Never
  // through a link: a link at its place, whatever it leads to, sets *pbLink
  // and is not opened. Something else at its place gives the code of a path
  // through a file (ENOTDIR, ERROR_DIRECTORY). *pbMade when this call made
  // the folder.
  long OpenChild(const CEntry& entry, bool* pbMade, bool* pbLink);
  // The folder that holds child, opened again after a walk let it go (see
  // HELD_FOLDERS): the system's error code, or the one for a path through a
  // file when the folder found there is not the one of identity id (it was
  // moved or swapped meanwhile).
  long OpenParentOf(const CFolder& child, const CFileId& id);
  void Close();

  bool IsOpen() const { return m_hFolder != NO_FOLDER; }
  intptr_t Handle() const { return m_hFolder; }
  // The identity of the open folder; zeros when the system will not tell.
  CFileId GetId() const;

 private:
  static constexpr intptr_t NO_FOLDER = -1;
  intptr_t m_hFolder = NO_FOLDER;
};

// How many folders of one walk are held open at once: deeper ones are let
// go and opened again on the way back, so that a deep tree does not use up
// a host's descriptors. Windows holds them all: a folder let go there could
// be swapped for a junction.
extern const size_t HELD_FOLDERS;

// Creates a new file at the entry, opened for exclusive writing. Anything
// at its place, a link included, gives the code for an existing entry (see
// IsExistsError) and is left as it is.
long CreateNewFile(const CEntry& entry, intptr_t* phFile);
bool IsExistsError(long nError);
// Opens what stands at the entry (a FIFO or device the user put there) for
// writing into it as it is; a link there is not followed.
long OpenToWriteInto(const CEntry& entry, intptr_t* phFile);
// Puts the entry from in place of the entry to of the same folder, over
// whatever is there: a file, a read-only file or a link, which itself is
// never followed. Where the system cannot rename over it, the old entry is
// removed first. 0 or the system's error code; then from is left as it is.
long ReplaceEntry(const CEntry& from, const CEntry& to);
// Makes a symbolic link at the entry that holds target as it stands, never
// over anything at its place (the code for an existing entry then). 0 or
// the system's error code; Windows makes none.
long MakeLinkAt(const CEntry& entry, const std::string& target);
// Removes a file or link; 0 or the system's error code.
long RemoveEntry(const CEntry& entry);

}  // namespace platform
