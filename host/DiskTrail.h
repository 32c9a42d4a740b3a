// The folders of an extraction on disk, walked as the plug-in walks them:
// from the destination down, each entered without following a link (on
// POSIX relative to the folder above, on Windows each held open as itself),
// so that the host looks at and changes only real folders inside the
// destination. Only the folder in hand is held on POSIX; the one above is
// opened again on the way back and must be the one that was left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDiskTrail {
 public:
  // What stands where a folder was to be entered.
  enum class EPlace { FOLDER, MISSING, LINK, OTHER };

  // The destination, on disk, ending with the separator; false when it
  // cannot be opened.
  bool Open(const std::string& destination);
  // Into the entry of that name on disk below the folder in hand; anything
  // but a real folder leaves the trail where it was.
  EPlace Enter(const std::string& diskName);
  // Back to the folder above; false when it is no longer the one that was
  // left (the trail is then closed).
  bool Leave();
  // Makes the entry a folder in the folder in hand: 0 or the system's code
  // (errno, GetLastError), EEXIST / ERROR_ALREADY_EXISTS when anything is
  // there.
  int MakeFolder(const std::string& diskName);
  // Gives the folder in hand the moment (seconds since 1970 UTC) through
  // its own descriptor or handle.
  bool SetTimes(int64_t nSeconds);
  // The same for the entry of that name in the folder in hand, never
  // through a link at its place.
  bool SetTimesOf(const std::string& diskName, int64_t nSeconds);
  size_t Depth() const { return m_levels.size(); }
  bool IsOpen() const { return !m_levels.empty(); }
  void Close();
  ~CDiskTrail() { Close(); }

 private:
  struct CLevel {
    intptr_t hFolder;
    uint64_t nVolume, nIndex;
    size_t nPathLength;
  };
  std::vector<CLevel> m_levels;
  // The path of the folder in hand; Windows opens by path.
  std::string m_path;
};

// The system's code for something else where a folder goes.
int NotAFolderCode();
