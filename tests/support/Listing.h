// Golden listings of the tree the exports show, one line per item:
//   "DOCS/A.TXT F 5 2021-06-15 12:30:45 --------"
// (path below the root, D or F, size, recording date, the eight flag bytes
// from bit 7 down to bit 0 as 'x' or '-'), in the order the exports give.
#pragma once

#include <string>

#include "torva.h"

namespace torva_test {

// Lists the subtree below pItem (the root when null). With bExpand every
// directory is expanded through TORVA_ExpandTree before its children are
// listed; otherwise the tree is listed as it stands.
std::string ListTree(ItemRecord* pItem = nullptr, bool bExpand = true);

// One line as above for one record, without the path.
std::string DescribeItem(const ItemRecord& item);

// The names of pItem's children, in order, separated by spaces.
std::string ChildNames(ItemRecord* pItem);

// The child of pItem with that name, or null.
ItemRecord* FindChild(ItemRecord* pItem, const std::string& name);

// Opens an image file through the exports for the scope; closes it after.
class OpenedImage {
 public:
  explicit OpenedImage(const std::string& path) : m_nResult(TORVA_OpenFile(path.c_str())) {}
  ~OpenedImage() { TORVA_CloseFile(); }
  OpenedImage(const OpenedImage&) = delete;
  OpenedImage& operator=(const OpenedImage&) = delete;
  int Result() const { return m_nResult; }

 private:
  int m_nResult;
};

}  // namespace torva_test
