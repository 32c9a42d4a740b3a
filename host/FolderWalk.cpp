#include "FolderWalk.h"

#include <vector>

#include "DiskName.h"

bool IsRefusedFolderName(const std::string& diskName) { return diskName == "." || diskName == ".."; }

// Without recursion, so that any depth fits; each level keeps its next
// child and where its path ends.
void WalkFolders(const CPlugIn& plugIn, ItemRecord* pTop, bool bTopFolder, CDiskTrail& trail,
                 const CFolderVisitor& visitor) {
  struct Level {
    ItemRecord* pDirectory;
    ItemRecord* pNext;
    size_t nPathLength;
  };
  std::string path;
  std::vector<Level> levels{{pTop, plugIn.GetFirstChild(pTop), 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    ItemRecord* pItem = level.pNext;
    if (!pItem) {
      ItemRecord* pDirectory = level.pDirectory;
      const bool bTop = levels.size() == 1;
      if ((!bTop || bTopFolder) && visitor.onLeave) visitor.onLeave(pDirectory);
      levels.pop_back();
      // A folder above that is no longer the one left ends the walk.
      if (!bTop && !trail.Leave()) return;
      continue;
    }
    level.pNext = plugIn.GetNextSibling(pItem);
    std::string disk;
    if (!pItem->bDirectory || !DiskName(pItem->szName, disk) || IsRefusedFolderName(disk)) continue;
    path.resize(level.nPathLength);
    path += pItem->szName;
    const CDiskTrail::EPlace place = trail.Enter(disk);
    if (place != CDiskTrail::EPlace::FOLDER) {
      if (visitor.onBlocked) visitor.onBlocked(path, disk, place);
      continue;
    }
    path += '/';
    levels.push_back({pItem, plugIn.GetFirstChild(pItem), path.size()});
  }
}
