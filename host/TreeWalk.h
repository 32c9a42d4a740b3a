// A depth-first walk over the items below one item, as the exports give
// them or sorted by name: each directory before what it holds, paths
// written with '/'.
#pragma once

#include <string>
#include <vector>

#include "PlugIn.h"

class CTreeWalk {
 public:
  // Walks below pTop (or pTop alone when it is a file). prefix is pTop's
  // own path ("" for the root, else ending in '/'). With bExpand each
  // directory's files are read in before its children are visited; with
  // bSorted each directory's items come sorted by name.
  CTreeWalk(const CPlugIn& plugIn, ItemRecord* pTop, const std::string& prefix, bool bExpand, bool bSorted = false);

  // The next item, or null at the end or after a read failure.
  ItemRecord* Next();
  // The path of the item Next returned; a directory's ends with '/'.
  const std::string& Path() const { return m_path; }
  // True when an expansion failed to read the image (the image is closed).
  bool Failed() const { return m_bFailed; }
  // The directories being walked: level 0 is the top, the last one holds
  // the item Next returned last (or is that directory itself); each with
  // the length of its path, '/' included.
  size_t Depth() const { return m_levels.size(); }
  ItemRecord* DirectoryAt(size_t nLevel) const { return m_levels[nLevel].pDirectory; }
  size_t PathLengthAt(size_t nLevel) const { return m_levels[nLevel].nPathLength; }

 private:
  // One directory being walked. Unsorted, the next sibling is followed as
  // the walk goes; sorted, the directory's items are taken all at once.
  struct Level {
    ItemRecord* pDirectory;
    ItemRecord* pNext;
    std::vector<ItemRecord*> sorted;
    size_t nSorted;
    size_t nPathLength;
  };

  bool Enter(ItemRecord* pDirectory);
  ItemRecord* TakeNext(Level& level);

  const CPlugIn& m_plugIn;
  std::vector<Level> m_levels;
  std::string m_path;
  ItemRecord* m_pSingle = nullptr;
  bool m_bExpand;
  bool m_bSorted;
  bool m_bFailed = false;
};
