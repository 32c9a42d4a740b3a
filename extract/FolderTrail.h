// The folders of one extraction's walk, from the destination down to the
// one it is in: each held open (see platform::CFolder), so that folders are
// entered and files made in them, never through a link, with the text of
// the path to each for the system calls and limits that want it.
#pragma once

#include <string>
#include <vector>

#include "platform/Folder.h"
#include "platform/SystemPath.h"

class CNode;

class CFolderTrail {
 public:
  // Whether files may go into a folder: refused (a ".." step, or a link on
  // the way) or not there, with the system's error code; both pass on to
  // everything below.
  struct CState {
    bool bUnsafe = false;
    long nError = 0;
    bool IsOpen() const { return !bUnsafe && nError == 0; }
  };

  // The destination as the host named it.
  explicit CFolderTrail(const char* pszDest);

  // Into the folder of the directory below the one in hand, under its name
  // on disk, made where it is missing.
  void Enter(const CNode& directory);
  // Back to the folder above the one entered last.
  void Leave();

  const CState& State() const { return m_levels.back().state; }
  // Whether this walk made the folder in hand (one that was there keeps
  // its own mode).
  bool MadeFolder() const { return m_levels.back().bMade; }
  // The folder in hand, open while State() is, and its path text, which
  // ends in a separator: a file's entry is this text with its name after it.
  const platform::CFolder& Folder() const { return m_levels.back().folder; }
  platform::CSystemPath& Path() { return m_path; }

 private:
  struct CLevel {
    platform::CFolder folder;
    // Known once the folder is let go, to tell it again on the way back.
    platform::CFileId id;
    size_t nPathLength = 0;
    CState state;
    // This run made the folder (it was not there before).
    bool bMade = false;
  };

  void LetGoOfHighest();
  void TakeBackParent();

  std::vector<CLevel> m_levels;
  platform::CSystemPath m_path;
  // Folders held open; the levels from 1 to m_nLetGo were let go (the
  // destination, level 0, never is).
  size_t m_nHeld = 0;
  size_t m_nLetGo = 0;
};
