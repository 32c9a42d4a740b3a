#include "TreeWalk.h"

CTreeWalk::CTreeWalk(const CPlugIn& plugIn, ItemRecord* pTop, const std::string& prefix, bool bExpand)
    : m_plugIn(plugIn), m_path(prefix), m_bExpand(bExpand) {
  if (!pTop->bDirectory) {
    m_pSingle = pTop;
    if (!m_path.empty()) m_path.pop_back();  // a file's path has no closing '/'
    return;
  }
  if (m_bExpand && m_plugIn.ExpandTree(pTop) == RESULT_BAD_IMAGE) {
    m_bFailed = true;
    return;
  }
  m_levels.push_back({m_plugIn.GetFirstChild(pTop), prefix.size()});
}

ItemRecord* CTreeWalk::Next() {
  if (m_pSingle) {
    ItemRecord* pItem = m_pSingle;
    m_pSingle = nullptr;
    return pItem;
  }
  while (!m_levels.empty()) {
    Level& level = m_levels.back();
    ItemRecord* pItem = level.pNext;
    if (!pItem) {
      m_levels.pop_back();
      continue;
    }
    level.pNext = m_plugIn.GetNextSibling(pItem);
    m_path.resize(level.nPathLength);
    m_path += pItem->szName;
    if (pItem->bDirectory) {
      m_path += '/';
      if (m_bExpand && m_plugIn.ExpandTree(pItem) == RESULT_BAD_IMAGE) {
        m_bFailed = true;
        m_levels.clear();
        return nullptr;
      }
      m_levels.push_back({m_plugIn.GetFirstChild(pItem), m_path.size()});
    }
    return pItem;
  }
  return nullptr;
}
