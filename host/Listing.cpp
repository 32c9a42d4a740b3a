#include "Listing.h"

#include <algorithm>
#include <cstring>

#include "Console.h"
#include "ImageFacts.h"
#include "ItemText.h"
#include "LinkTarget.h"
#include "OpenImage.h"
#include "Output.h"
#include "RecordedOffsets.h"
#include "RecordedTime.h"
#include "Selection.h"
#include "Totals.h"
#include "TreeWalk.h"

namespace {

constexpr size_t SIZE_COLUMN = 12;
constexpr size_t SHORT_SIZE_COLUMN = 6;
constexpr int EXIT_SOME_MISSING = 1;
constexpr int EXIT_FAILED = 2;
constexpr char AT_LEAST_4G[] = ">=4G";

class CLister {
 public:
  CLister(const CPlugIn& plugIn, const COptions& options, COutput& out)
      : m_plugIn(plugIn), m_options(options), m_out(out) {}

  CRecordedOffsets& Offsets() { return m_offsets; }

  void PutItem(const ItemRecord& item, const std::string& path) {
    if (m_options.m_bDirs && !item.bDirectory) return;
    CountItem(item, m_listed);
    if (m_options.m_bJson)
      PutJsonLine(item, path);
    else
      PutTextLine(item, path);
  }
  void PutTotals();

 private:
  void PutTextLine(const ItemRecord& item, const std::string& path);
  void PutJsonLine(const ItemRecord& item, const std::string& path);

  const CPlugIn& m_plugIn;
  const COptions& m_options;
  COutput& m_out;
  CTotals m_listed;  // what the listing shows, for the totals line on a terminal
  CRecordedOffsets m_offsets;
};

void CLister::PutTextLine(const ItemRecord& item, const std::string& path) {
  const size_t nColumn = m_options.m_bHuman ? SHORT_SIZE_COLUMN : SIZE_COLUMN;
  if (item.bDirectory)
    m_out.PutSpaces(nColumn - 1).Put('-');
  else if (item.dwSize == SATURATED_SIZE)
    m_out.PutSpaces(nColumn - std::strlen(AT_LEAST_4G)).Put(AT_LEAST_4G);
  else if (m_options.m_bHuman) {
    const std::string size = ShortSize(item.dwSize);
    m_out.PutSpaces(nColumn - std::min(nColumn, size.size())).Put(size);
  } else {
    m_out.PutNumber(item.dwSize, nColumn);
  }
  m_out.Put("  ", 2);
  int nOffset = 0;
  PutDate(m_out, item, m_offsets.OffsetOf(item, nOffset) ? &nOffset : nullptr, m_options.m_bUtc);
  m_out.Put("  ", 2);
  PutFlags(m_out, item);
  m_out.Put("  ", 2).Put(Printable(path));
  if (item.byReserved == ITEM_LINK) m_out.Put(" -> ").Put(Printable(ReadLinkTarget(m_plugIn, item)));
  m_out.Put('\n');
}

const char* KindOf(const ItemRecord& item) {
  if (item.bDirectory) return "directory";
  if (item.byReserved == ITEM_LINK) return "link";
  return item.byReserved == ITEM_SPECIAL ? "special" : "file";
}

void CLister::PutJsonLine(const ItemRecord& item, const std::string& path) {
  const size_t nPathLength = item.bDirectory ? path.size() - 1 : path.size();
  m_out.Put("{\"path\":");
  PutJsonString(m_out, path.data(), nPathLength);
  m_out.Put(",\"name\":");
  PutJsonString(m_out, item.szName, std::strlen(item.szName));
  m_out.Put(",\"kind\":\"").Put(KindOf(item)).Put('"');
  if (item.byReserved == ITEM_LINK) {
    const std::string target = ReadLinkTarget(m_plugIn, item);
    m_out.Put(",\"target\":");
    PutJsonString(m_out, target.data(), target.size());
  }
  m_out.Put(",\"size\":");
  if (!item.bDirectory && item.dwSize == SATURATED_SIZE)
    m_out.Put("null,\"sizeAtLeast\":").PutNumber(SATURATED_SIZE);
  else
    m_out.PutNumber(item.bDirectory ? 0 : item.dwSize);
  int nOffset = 0;
  if (IsRecordedDate(item)) {
    m_out.Put(",\"date\":\"");
    PutJsonDate(m_out, item, m_offsets.OffsetOf(item, nOffset) ? &nOffset : nullptr);
    m_out.Put("\",\"flags\":");
  } else {
    m_out.Put(",\"date\":null,\"flags\":");
  }
  PutJsonFlags(m_out, item);
  m_out.Put("}\n");
}

// "19 files, 18 folders, 4.2 MiB"; the folders alone with --dirs.
void CLister::PutTotals() {
  std::string line = Counted(m_listed.m_nFolders, "folder");
  if (!m_options.m_bDirs) {
    line = Counted(m_listed.m_nFiles, "file") + ", " + line + ", ";
    line += (m_listed.m_bExact ? "" : "at least ") + HumanSize(m_listed.m_nBytes);
  }
  m_out.Put(line).Put('\n');
}

// Lists each selected item and what lies below it: a directory named shows
// itself first. An item below a directory listed before is not repeated.
bool ListSelection(const CPlugIn& plugIn, const COptions& options, const CSelection& selection, CLister& lister) {
  std::vector<std::string> listedFolders;  // "" for the root, else ending in '/'
  for (const CSelected& selected : selection.m_items) {
    ItemRecord* pTop = selected.m_pItem;
    const std::string prefix = selected.m_path.empty() ? "" : selected.m_path + (pTop->bDirectory ? "/" : "");
    if (IsInside(selected.m_path + "/", listedFolders)) continue;
    // --dirs reads no directory's files: one file gives the volume's offset.
    CRecordedOffsets& offsets = lister.Offsets();
    const bool bLearnt = options.m_bDirs && pTop->bDirectory ? offsets.LearnFirst(plugIn, pTop, options.m_image)
                                                             : offsets.Learn(plugIn, pTop, options.m_image);
    if (!bLearnt) return false;
    if (!prefix.empty()) lister.PutItem(*pTop, prefix);
    if (!pTop->bDirectory) continue;
    listedFolders.push_back(prefix);
    // --dirs walks the directories known from opening and reads no directory's files.
    CTreeWalk walk(plugIn, pTop, prefix, !options.m_bDirs, !options.m_bUnsorted);
    while (const ItemRecord* pItem = walk.Next()) lister.PutItem(*pItem, walk.Path());
    if (walk.Failed()) return false;
  }
  return true;
}

// Lists the open image and closes it: EXIT_FAILED, EXIT_SOME_MISSING when
// an item asked for is not there, else 0.
int ListImage(const CPlugIn& plugIn, const COptions& options) {
  CImageGuard guard(plugIn);
  const CSelection selection = SelectItems(plugIn, options, !options.m_bUnsorted);
  if (selection.m_bReadFailed || selection.m_items.empty()) return EXIT_FAILED;
  COutput out(options.m_bJson);
  CLister lister(plugIn, options, out);
  const bool bRead = ListSelection(plugIn, options, selection, lister);
  if (bRead && !options.m_bJson && IsTerminal(stdout)) lister.PutTotals();
  const bool bWritten = out.Flush();
  if (!bRead) {
    ReportError("reading " + options.m_image + " failed; the listing is incomplete");
    return EXIT_FAILED;
  }
  if (!bWritten) {
    ReportError("cannot write the listing");
    return EXIT_FAILED;
  }
  return selection.m_nMissing > 0 ? EXIT_SOME_MISSING : 0;
}

}  // namespace

int RunList(const CPlugIn& plugIn, const COptions& options) {
  if (!OpenImage(plugIn, options.m_image)) return EXIT_FAILED;
  const int nListed = ListImage(plugIn, options);
  if (nListed == EXIT_FAILED) return EXIT_FAILED;
  // What the image holds is listed; that it holds less than its volume is
  // an error as a missing item is. The image is read for that once the
  // plug-in has closed it, so that its buffers do not come on top of the
  // whole tree.
  const std::string cut = CutShortMessage(options.m_image);
  if (!cut.empty()) ReportError(cut);
  return nListed != 0 || !cut.empty() ? EXIT_SOME_MISSING : 0;
}
