#include "Locate.h"

#include <cstring>

#include "PathText.h"

namespace {

ItemRecord* FindAmongChildren(const CPlugIn& plugIn, ItemRecord* pDirectory, const std::string& name) {
  for (ItemRecord* p = plugIn.GetFirstChild(pDirectory); p; p = plugIn.GetNextSibling(p))
    if (name == p->szName) return p;
  return nullptr;
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& argument) {
  const std::string path = ImagePathText(argument);
  std::vector<std::string> parts;
  size_t nStart = 0;
  while (nStart <= path.size()) {
    size_t nEnd = path.find('/', nStart);
    if (nEnd == std::string::npos) nEnd = path.size();
    std::string part = path.substr(nStart, nEnd - nStart);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    nStart = nEnd + 1;
  }
  return parts;
}

ELocate FindChild(const CPlugIn& plugIn, ItemRecord* pDirectory, const std::string& name, ItemRecord*& pChild) {
  if (!pDirectory->bDirectory) return ELocate::MISSING;
  // Subdirectories are known from opening; files only once expanded.
  pChild = FindAmongChildren(plugIn, pDirectory, name);
  if (!pChild) {
    const int32_t nResult = plugIn.ExpandTree(pDirectory);
    if (nResult == RESULT_BAD_IMAGE) return ELocate::READ_FAILED;
    if (nResult != RESULT_ALREADY_EXPANDED) pChild = FindAmongChildren(plugIn, pDirectory, name);
  }
  return pChild ? ELocate::FOUND : ELocate::MISSING;
}

ELocate Locate(const CPlugIn& plugIn, const std::string& path, ItemRecord*& pItem, std::string& canonical) {
  pItem = plugIn.GetRootItem();
  canonical.clear();
  if (!pItem) return ELocate::READ_FAILED;
  for (const std::string& part : SplitPath(path)) {
    ItemRecord* pChild = nullptr;
    const ELocate found = FindChild(plugIn, pItem, part, pChild);
    if (found != ELocate::FOUND) return found;
    pItem = pChild;
    canonical += canonical.empty() ? "" : "/";
    canonical += part;
  }
  return ELocate::FOUND;
}
