#include "Selection.h"

#include <set>

#include "Collation.h"
#include "LocaleText.h"
#include "Locate.h"
#include "OpenImage.h"
#include "Pattern.h"

namespace {

std::string Joined(const std::string& folder, const char* pszName) {
  return folder.empty() ? std::string(pszName) : folder + '/' + pszName;
}

// The items that one component takes from each directory matched so far.
ELocate StepComponent(const CPlugIn& plugIn, const std::string& component, std::vector<CSelected>& matched,
                      bool bSorted) {
  std::vector<CSelected> next;
  const bool bPattern = IsPattern(component);
  const std::u32string pattern = bPattern ? DecodeLocaleText(component) : std::u32string();
  for (const CSelected& at : matched) {
    if (!at.m_pItem->bDirectory) continue;
    // An item named exactly so wins over the pattern: the boot images'
    // folder "[BOOT]" is named as it stands.
    ItemRecord* pChild = nullptr;
    const ELocate found = FindChild(plugIn, at.m_pItem, component, pChild);
    if (found == ELocate::READ_FAILED) return found;
    if (found == ELocate::FOUND) {
      next.push_back({pChild, Joined(at.m_path, pChild->szName)});
      continue;
    }
    if (!bPattern) continue;
    if (plugIn.ExpandTree(at.m_pItem) == RESULT_BAD_IMAGE) return ELocate::READ_FAILED;
    for (ItemRecord* pOther : ChildrenOf(plugIn, at.m_pItem, bSorted))
      if (MatchComponent(pattern, pOther->szName)) next.push_back({pOther, Joined(at.m_path, pOther->szName)});
  }
  matched.swap(next);
  return ELocate::FOUND;
}

ELocate Resolve(const CPlugIn& plugIn, const std::string& argument, bool bSorted, std::vector<CSelected>& matched) {
  ItemRecord* pRoot = plugIn.GetRootItem();
  if (!pRoot) return ELocate::READ_FAILED;
  matched.assign(1, CSelected{pRoot, std::string()});
  for (const std::string& component : SplitPath(argument)) {
    if (StepComponent(plugIn, component, matched, bSorted) == ELocate::READ_FAILED) return ELocate::READ_FAILED;
    if (matched.empty()) return ELocate::MISSING;
  }
  return ELocate::FOUND;
}

}  // namespace

bool IsInside(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (folder.empty() || path.compare(0, folder.size(), folder) == 0) return true;
  return false;
}

CSelection SelectItems(const CPlugIn& plugIn, const COptions& options, bool bSorted) {
  CSelection selection;
  std::vector<std::string> wanted = options.m_paths;
  std::vector<bool> held = options.m_pathHeld;
  if (wanted.empty()) wanted.emplace_back();
  held.resize(wanted.size(), true);
  std::set<void*> nodes;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const std::string& argument = wanted[i];
    std::vector<CSelected> matched;
    // The code page's default character stands in such a path where it has
    // another: it must not take an item of another name.
    const ELocate found = held[i] ? Resolve(plugIn, argument, bSorted, matched) : ELocate::MISSING;
    if (found == ELocate::READ_FAILED) {
      ReportError("reading " + options.m_image + " failed");
      selection.m_bReadFailed = true;
      return selection;
    }
    if (found == ELocate::MISSING) {
      ++selection.m_nMissing;
      if (!held[i])
        ReportError("no " + argument + " in " + options.m_image + ": the code page cannot hold that name");
      else
        ReportError((IsPattern(argument) ? "nothing matches " : "no ") + argument + " in " + options.m_image);
      continue;
    }
    for (CSelected& item : matched)
      if (nodes.insert(item.m_pItem->pNode).second) selection.m_items.push_back(std::move(item));
  }
  return selection;
}
