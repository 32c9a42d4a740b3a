#include "Info.h"

#include <cstdio>

#include "ContainerKind.h"
#include "CutImage.h"
#include "ItemText.h"
#include "Locate.h"
#include "OpenImage.h"
#include "Totals.h"
#include "VersionText.h"

namespace {

constexpr int EXIT_OPEN_FAILED = 2;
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

void PrintInfo(const CPlugIn& plugIn, const COptions& options, const std::string& path, const CTotals& totals) {
  const std::string kind = DescribeContainer(options.m_image);
  std::printf("image      %s\n", options.m_image.c_str());
  std::printf("container  %s\n", kind.empty() ? "unknown" : kind.c_str());
  std::printf("item       /%s\n", path.c_str());
  std::printf("files      %llu\n", static_cast<unsigned long long>(totals.m_nFiles));
  std::printf("folders    %llu\n", static_cast<unsigned long long>(totals.m_nFolders));
  std::printf("size       %s\n", SizeText(totals, options.m_bHuman).c_str());
  std::printf("torva      %s\n", VersionText(plugIn).c_str());
}

}  // namespace

int RunInfo(const CPlugIn& plugIn, const COptions& options) {
  if (!OpenImage(plugIn, options.m_image)) return EXIT_OPEN_FAILED;
  CImageGuard guard(plugIn);
  ItemRecord* pTop = nullptr;
  std::string path;
  if (!LocateNamed(plugIn, options, pTop, path)) return EXIT_OPEN_FAILED;
  CTotals totals;
  if (!AddTotals(plugIn, pTop, totals)) {
    ReportError("reading " + options.m_image + " failed");
    return EXIT_OPEN_FAILED;
  }
  PrintInfo(plugIn, options, path, totals);
  const std::string cut = CutShortMessage(options.m_image);
  if (cut.empty()) return 0;
  ReportError(cut);
  return EXIT_CUT_SHORT;
}
