#include "Info.h"

#include "Console.h"
#include "ImageFacts.h"
#include "ItemText.h"
#include "Locate.h"
#include "OpenImage.h"
#include "Selection.h"
#include "Totals.h"
#include "VersionText.h"

namespace {

constexpr int EXIT_SOME_MISSING = 1;
constexpr int EXIT_FAILED = 2;
constexpr int EXIT_CUT_SHORT = 1;

// The records of files of 4 GiB or more say only that much, so the sum of
// the records is then a lower bound.
std::string SizeText(const CTotals& totals, bool bHuman) {
  const std::string bound = totals.m_bExact ? "" : "at least ";
  if (bHuman) return bound + ShortSize(totals.m_nBytes);
  std::string text = bound + HumanSize(totals.m_nBytes) + " (" + bound + std::to_string(totals.m_nBytes) + " bytes)";
  if (!totals.m_bExact) text += "; files of 4 GiB or more count as 4294967295 bytes";
  return text;
}

// One "item" line for each item named; the totals count what lies below
// several of them once.
std::string InfoText(const CPlugIn& plugIn, const COptions& options, const CSelection& selection,
                     const CTotals& totals) {
  const std::string kind = DescribeContainer(options.m_image);
  std::string text = "image      " + options.m_image + "\ncontainer  " + (kind.empty() ? "unknown" : kind) + "\n";
  for (const CSelected& selected : selection.m_items) text += "item       /" + Printable(selected.m_path) + "\n";
  text += "files      " + std::to_string(totals.m_nFiles) + "\nfolders    " + std::to_string(totals.m_nFolders) +
          "\nsize       " + SizeText(totals, options.m_bHuman) + "\ntorva      " + VersionText(plugIn) + "\n";
  return text;
}

// An item inside a directory named as well is counted with that directory.
bool AddSelection(const CPlugIn& plugIn, const CSelection& selection, CTotals& totals) {
  std::vector<std::string> folders;  // "" for the root, else ending in '/'
  for (const CSelected& selected : selection.m_items)
    if (selected.m_pItem->bDirectory) folders.push_back(WalkPrefix(selected.m_path));
  for (const CSelected& selected : selection.m_items) {
    const std::string prefix = WalkPrefix(selected.m_path);
    std::vector<std::string> others;
    for (const std::string& folder : folders)
      if (folder != prefix) others.push_back(folder);
    if (!selected.m_path.empty() && IsInside(prefix, others)) continue;
    if (!AddTotals(plugIn, selected.m_pItem, totals)) return false;
  }
  return true;
}

}  // namespace

int RunInfo(const CPlugIn& plugIn, const COptions& options) {
  if (!OpenImage(plugIn, options.m_image)) return EXIT_FAILED;
  CImageGuard guard(plugIn);
  const CSelection selection = SelectItems(plugIn, options, true);
  if (selection.m_bReadFailed || selection.m_items.empty()) return EXIT_FAILED;
  CTotals totals;
  if (!AddSelection(plugIn, selection, totals)) {
    ReportError("reading " + options.m_image + " failed");
    return EXIT_FAILED;
  }
  if (!WriteText(stdout, InfoText(plugIn, options, selection, totals)) || std::fflush(stdout) != 0) {
    ReportError("cannot write the information");
    return EXIT_FAILED;
  }
  const std::string cut = CutShortMessage(options.m_image);
  if (!cut.empty()) ReportError(cut);
  return selection.m_nMissing > 0 ? EXIT_SOME_MISSING : cut.empty() ? 0 : EXIT_CUT_SHORT;
}
