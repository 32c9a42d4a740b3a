#include "Listing.h"

#include <cstring>

#include "ItemText.h"
#include "Locate.h"
#include "OpenImage.h"
#include "Output.h"
#include "TreeWalk.h"

namespace {

constexpr size_t SIZE_COLUMN = 12;
constexpr int EXIT_OPEN_FAILED = 2;

void PutTextLine(COutput& out, const ItemRecord& item, const std::string& path) {
  if (item.bDirectory)
    out.PutSpaces(SIZE_COLUMN - 1).Put('-');
  else
    out.PutNumber(item.dwSize, SIZE_COLUMN);
  out.Put("  ", 2);
  PutDate(out, item, false);
  out.Put("  ", 2);
  PutFlags(out, item);
  out.Put("  ", 2).Put(Printable(path)).Put('\n');
}

void PutJsonLine(COutput& out, const ItemRecord& item, const std::string& path) {
  const size_t nPathLength = item.bDirectory ? path.size() - 1 : path.size();
  out.Put("{\"path\":");
  PutJsonString(out, path.data(), nPathLength);
  out.Put(",\"name\":");
  PutJsonString(out, item.szName, std::strlen(item.szName));
  out.Put(item.bDirectory ? ",\"kind\":\"directory\",\"size\":" : ",\"kind\":\"file\",\"size\":");
  out.PutNumber(item.bDirectory ? 0 : item.dwSize).Put(",\"date\":\"");
  PutDate(out, item, true);
  out.Put("\",\"flags\":");
  PutJsonFlags(out, item);
  out.Put("}\n");
}

}  // namespace

int RunList(const CPlugIn& plugIn, const COptions& options) {
  if (!OpenImage(plugIn, options.m_image)) return EXIT_OPEN_FAILED;
  CImageGuard guard(plugIn);
  ItemRecord* pTop = nullptr;
  std::string path;
  if (!LocateNamed(plugIn, options, pTop, path)) return EXIT_OPEN_FAILED;
  COutput out;
  // --dirs walks the directories known from opening and reads no directory's files.
  CTreeWalk walk(plugIn, pTop, WalkPrefix(path), !options.m_bDirs);
  while (const ItemRecord* pItem = walk.Next()) {
    if (options.m_bDirs && !pItem->bDirectory) continue;
    if (options.m_bJson)
      PutJsonLine(out, *pItem, walk.Path());
    else
      PutTextLine(out, *pItem, walk.Path());
  }
  const bool bWritten = out.Flush();
  if (walk.Failed()) {
    ReportError("reading " + options.m_image + " failed; the listing is incomplete");
    return EXIT_OPEN_FAILED;
  }
  if (!bWritten) ReportError("cannot write the listing");
  return bWritten ? 0 : EXIT_OPEN_FAILED;
}
