// The output paths a run has written, for a file that lands on one of them
// ("another item of the image already went there"). So that a run of a
// million files does not hold a million paths, the paths of a folder are
// let go once the extraction has left it for good: in the run's last item,
// when the walk goes on past the folder, and when no other folder of the
// image comes to the same name on disk, no later file can land there.
#pragma once

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "PlugIn.h"
#include "TreeWalk.h"

class CWrittenPaths {
 public:
  explicit CWrittenPaths(const CPlugIn& plugIn) : m_plugIn(plugIn) {}

  // Paths on disk, as the plug-in writes them.
  void Add(const std::string& path);
  bool Contains(const std::string& path) const;

  // Before each item, with the folder its files go to (ending with the
  // separator); bLetGo when its folders' paths may be let go as the walk
  // leaves them.
  void BeginItem(const std::string& destination, bool bLetGo);
  // The walk of the item is at the next file written: lets go of the
  // folders it has left since the last one.
  void Follow(const CTreeWalk& walk);
  // A file came out of the walk's order: folders left may be come back to.
  void KeepAll() { m_bLetGo = false; }

 private:
  // The directories below the top that hold the file the walk is at, and
  // the length of each one's path.
  struct CFolderLevel {
    ItemRecord* pDirectory;
    size_t nPathLength;
  };
  // Names on disk that more than one directory of the directory at level
  // nLevel takes (every name when one cannot be told).
  struct CSharedNames {
    ItemRecord* pParent = nullptr;
    bool bAll = false;
    std::unordered_set<std::string> names;
  };

  // True when the directory at level nLevel (1 and up) of m_levels is the
  // only one of its parent's with its name on disk.
  bool HasOwnName(size_t nLevel, ItemRecord* pParent);
  void LetGoBelow(const std::string& folder);

  const CPlugIn& m_plugIn;
  std::set<std::string> m_keys;
  std::string m_destination;
  bool m_bLetGo = false;
  std::vector<CFolderLevel> m_levels;
  std::string m_folder;
  // By level of the walk: the names shared below that level's directory.
  std::vector<CSharedNames> m_shared;
};
