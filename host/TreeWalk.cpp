#include "TreeWalk.h"

#include "Collation.h"

CTreeWalk::CTreeWalk(const CPlugIn& plugIn, ItemRecord* pTop, const std::string& prefix, bool bExpand, bool bSorted)
    : m_plugIn(plugIn), m_path(prefix), m_bExpand(bExpand), m_bSorted(bSorted) {
  if (!pTop->bDirectory) {
    m_pSingle = pTop;
    if (!m_path.empty()) m_path.pop_back();  // a file's path has no closing '/'
    return;
  }
  Enter(pTop);
}

bool CTreeWalk::Enter(ItemRecord* pDirectory) {
  if (m_bExpand && m_plugIn.ExpandTree(pDirectory) == RESULT_BAD_IMAGE) {
    m_bFailed = true;
    m_levels.clear();
    return false;
  }
  if (m_bSorted)
    m_levels.push_back({pDirectory, nullptr, ChildrenOf(m_plugIn, pDirectory, true), 0, m_path.size()});
  else
    m_levels.push_back({pDirectory, m_plugIn.GetFirstChild(pDirectory), {}, 0, m_path.size()});
  return true;
}

ItemRecord* CTreeWalk::TakeNext(Level& level) {
  if (m_bSorted) return level.nSorted < level.sorted.size() ? level.sorted[level.nSorted++] : nullptr;
  ItemRecord* pItem = level.pNext;
  if (pItem) level.pNext = m_plugIn.GetNextSibling(pItem);
  return pItem;
}

ItemRecord* CTreeWalk::Next() {
  if (m_pSingle) {
    ItemRecord* pItem = m_pSingle;
    m_pSingle = nullptr;
    return pItem;
  }
  while (!m_levels.empty()) {
    Level& level = m_levels.back();
    ItemRecord* pItem = TakeNext(level);
    if (!pItem) {
      m_levels.pop_back();
      continue;
    }
    m_path.resize(level.nPathLength);
    m_path += pItem->szName;
    if (pItem->bDirectory) {
      m_path += '/';
      if (!Enter(pItem)) return nullptr;
    }
    return pItem;
  }
  return nullptr;
}
