#include "support/Listing.h"

#include <cstdio>
#include <vector>

namespace torva_test {

std::string DescribeItem(const ItemRecord& item) {
  const unsigned char* pFlags = &item.bHidden;
  std::string flags;
  for (int i = 7; i >= 0; --i) flags += pFlags[i] ? 'x' : '-';
  char text[96];
  std::snprintf(text, sizeof text, "%c %u %04d-%02d-%02d %02d:%02d:%02d %s", item.bDirectory ? 'D' : 'F',
                static_cast<unsigned>(item.dwSize), item.byYear + 1900, item.byMonth, item.byDay, item.byHour,
                item.byMinute, item.bySecond, flags.c_str());
  return text;
}

std::string ListTree(ItemRecord* pItem, bool bExpand) {
  if (!pItem) pItem = TORVA_GetRootItem();
  if (!pItem) return "(no root)\n";
  std::string out;
  // Depth first with an explicit stack of (directory, its path).
  std::vector<std::pair<void*, std::string>> pending{{pItem->pNode, ""}};
  while (!pending.empty()) {
    auto [pNode, path] = pending.back();
    pending.pop_back();
    ItemRecord directory{};
    directory.pNode = pNode;
    if (bExpand) TORVA_ExpandTree(&directory);
    std::vector<std::pair<void*, std::string>> subdirs;
    for (ItemRecord* pChild = TORVA_GetFirstChild(&directory); pChild; pChild = TORVA_GetNextSibling(pChild)) {
      const std::string childPath = path.empty() ? pChild->szName : path + "/" + pChild->szName;
      out += childPath + " " + DescribeItem(*pChild) + "\n";
      if (pChild->bDirectory) subdirs.push_back({pChild->pNode, childPath});
    }
    pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
  }
  return out;
}

std::string ChildNames(ItemRecord* pItem) {
  std::string names;
  for (ItemRecord* pChild = TORVA_GetFirstChild(pItem); pChild; pChild = TORVA_GetNextSibling(pChild))
    names += (pChild == TORVA_GetFirstChild(pItem) ? "" : " ") + std::string(pChild->szName);
  return names;
}

ItemRecord* FindChild(ItemRecord* pItem, const std::string& name) {
  for (ItemRecord* pChild = TORVA_GetFirstChild(pItem); pChild; pChild = TORVA_GetNextSibling(pChild))
    if (name == pChild->szName) return pChild;
  return nullptr;
}

}  // namespace torva_test
