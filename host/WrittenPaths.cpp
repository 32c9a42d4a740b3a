#include "WrittenPaths.h"

#include "DiskName.h"

namespace {

// Paths that name one file: on Windows letters of either case do.
std::string PathKey(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
  return path;
}

}  // namespace

void CWrittenPaths::Add(const std::string& path) { m_keys.insert(PathKey(path)); }

bool CWrittenPaths::Contains(const std::string& path) const { return m_keys.count(PathKey(path)) > 0; }

void CWrittenPaths::BeginItem(const std::string& destination, bool bLetGo) {
  m_destination = destination;
  m_bLetGo = bLetGo;
  m_levels.clear();
  m_folder.clear();
  m_shared.clear();
}

// The walk goes depth first, as the plug-in does: a folder it has left
// below the levels it shares with the file in hand is not come back to.
void CWrittenPaths::Follow(const CTreeWalk& walk) {
  const size_t nDepth = walk.Depth();
  size_t nCommon = 0;
  while (nCommon < m_levels.size() && nCommon + 1 < nDepth &&
         m_levels[nCommon].pDirectory == walk.DirectoryAt(nCommon + 1))
    ++nCommon;
  if (m_bLetGo && nCommon < m_levels.size()) {
    // The folder left, and every one above it, must be the only one of
    // its name on disk, or another one's files land in it.
    bool bOwn = true;
    for (size_t n = 0; n <= nCommon && bOwn; ++n)
      bOwn = HasOwnName(n, n == 0 ? walk.DirectoryAt(0) : m_levels[n - 1].pDirectory);
    if (bOwn) LetGoBelow(m_folder.substr(0, m_levels[nCommon].nPathLength));
  }
  m_levels.resize(nCommon);
  for (size_t n = nCommon + 1; n < nDepth; ++n) m_levels.push_back({walk.DirectoryAt(n), walk.PathLengthAt(n)});
  m_folder = walk.Path().substr(0, walk.PathLengthAt(nDepth - 1));
}

bool CWrittenPaths::HasOwnName(size_t nLevel, ItemRecord* pParent) {
  if (m_shared.size() <= nLevel) m_shared.resize(nLevel + 1);
  CSharedNames& shared = m_shared[nLevel];
  if (shared.pParent != pParent) {
    shared = CSharedNames{};
    shared.pParent = pParent;
    std::unordered_set<std::string> seen;
    for (ItemRecord* p = m_plugIn.GetFirstChild(pParent); p && !shared.bAll; p = m_plugIn.GetNextSibling(p)) {
      std::string disk;
      if (!p->bDirectory) continue;
      if (!DiskName(p->szName, disk)) shared.bAll = true;
      if (!seen.insert(PathKey(disk)).second) shared.names.insert(PathKey(disk));
    }
  }
  std::string disk;
  return !shared.bAll && DiskName(m_levels[nLevel].pDirectory->szName, disk) && !shared.names.count(PathKey(disk));
}

void CWrittenPaths::LetGoBelow(const std::string& folder) {
  std::string disk;
  if (!DiskPath(folder, disk)) return;
  const std::string prefix = PathKey(m_destination + disk);
  auto it = m_keys.lower_bound(prefix);
  while (it != m_keys.end() && it->compare(0, prefix.size(), prefix) == 0) it = m_keys.erase(it);
}
