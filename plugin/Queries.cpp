// The queries on the tree: a subtree's totals, on the way to which every
// directory not read yet is expanded, and a node's folder path.
#include <cstdlib>
#include <cstring>

#include "plugin/FileISO.h"

ItemTotals CFileISO::GetTotals(CNode* pNode) {
  ItemTotals totals{0, 0};
  // An explicit stack instead of recursion: the path table allows any depth.
  std::vector<CNode*> pending{pNode};
  while (!pending.empty()) {
    CNode* pDirectory = pending.back();
    pending.pop_back();
    if (!pDirectory->IsExpanded()) {
      uint32_t nIgnored = 0;
      ExpandNode(pDirectory, &nIgnored);
    }
    for (CNode* pChild = pDirectory->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
      if (pChild->IsDirectory()) {
        pending.push_back(pChild);
      } else {
        ++totals.nFiles;
        totals.nBytes += static_cast<uint32_t>(pChild->GetFullLength());
      }
    }
  }
  return totals;
}

// The names of the directories between the root and the node, each
// followed by a backslash.
const char* CFileISO::GetFullPath(CNode* pNode) {
  std::vector<std::string> names;
  size_t nLength = 0;
  CNode* pRoot = m_pTree ? m_pTree->GetRoot() : nullptr;
  for (CNode* pParent = pNode->GetParent(); pParent && pParent != pRoot; pParent = pParent->GetParent()) {
    names.push_back(pParent->GetNameAnsi());
    nLength += names.back().size() + 1;
  }
  if (nLength == 0) return nullptr;
  std::free(m_pszFullPath);
  m_pszFullPath = static_cast<char*>(std::calloc(nLength + 1, 1));
  if (!m_pszFullPath) return nullptr;
  char* pOut = m_pszFullPath;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::memcpy(pOut, it->data(), it->size());
    pOut += it->size();
    *pOut++ = '\\';
  }
  return m_pszFullPath;
}
