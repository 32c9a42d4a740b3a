#include "extract/FolderTrail.h"

#include "extract/OutputName.h"
#include "extract/TraversalTest.h"
#include "platform/FileSystem.h"
#include "tree/Node.h"

CFolderTrail::CFolderTrail(const char* pszDest) : m_path(pszDest) {
  CLevel destination;
  destination.state.bUnsafe = IsUnsafePath(m_path);
  if (!destination.state.bUnsafe) destination.state.nError = destination.folder.OpenDestination(m_path);
  m_path.AppendSeparator();
  destination.nPathLength = m_path.GetLength();
  m_levels.push_back(std::move(destination));
}

// A folder whose text would be too long for the system is not even tried:
// on a volume nested many thousands of levels deep each try would cost
// time in proportion to the depth.
void CFolderTrail::Enter(const CNode& directory) {
  CLevel level;
  level.state = State();
  const size_t nName = m_path.GetLength();
  AppendOutputName(m_path, directory);
  level.state.bUnsafe = level.state.bUnsafe || IsUnsafeName(directory.GetWideName(), OutputNameOf(directory));
  if (level.state.IsOpen() && m_path.GetLength() + 1 > platform::MAX_SYSTEM_PATH)
    level.state.nError = platform::PATH_TOO_LONG_ERROR;
  if (level.state.IsOpen()) {
    bool bMade = false, bLink = false;
    const long nError = level.folder.OpenChild(platform::CEntry{Folder(), m_path, nName}, &bMade, &bLink);
    // A link in a folder's place would lead the files below it elsewhere.
    level.state.bUnsafe = bLink;
    level.state.nError = bLink ? 0 : nError;
    level.bMade = bMade && nError == 0;
    if (nError == 0) ++m_nHeld;
  }
  m_path.AppendSeparator();
  level.nPathLength = m_path.GetLength();
  m_levels.push_back(std::move(level));
  if (m_nHeld > platform::HELD_FOLDERS) LetGoOfHighest();
}

void CFolderTrail::Leave() {
  if (m_levels.size() < 2) return;
  TakeBackParent();
  if (m_levels.back().folder.IsOpen()) --m_nHeld;
  m_levels.pop_back();
  m_path.SetLength(m_levels.back().nPathLength);
}

// The folder nearest the destination that is still held is let go; it is
// opened again from the folder below it on the way back.
void CFolderTrail::LetGoOfHighest() {
  while (m_nHeld > platform::HELD_FOLDERS && m_nLetGo + 2 < m_levels.size()) {
    CLevel& level = m_levels[++m_nLetGo];
    if (!level.folder.IsOpen()) continue;
    level.id = level.folder.GetId();
    level.folder.Close();
    --m_nHeld;
  }
}

// The folder found above the one being left must be the one let go: one
// moved or swapped meanwhile refuses what is left of it.
void CFolderTrail::TakeBackParent() {
  const size_t nParent = m_levels.size() - 2;
  if (nParent == 0 || nParent > m_nLetGo) return;
  m_nLetGo = nParent - 1;
  CLevel& parent = m_levels[nParent];
  const platform::CFolder& child = m_levels.back().folder;
  if (!parent.state.IsOpen() || parent.folder.IsOpen()) return;
  if (child.IsOpen() && parent.folder.OpenParentOf(child, parent.id) == 0)
    ++m_nHeld;
  else
    parent.state.bUnsafe = true;
}
