// Subtree totals; on the way every directory not read yet is expanded.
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
