#include "Info.h"

#include <cstdio>

#include "ContainerKind.h"
#include "ItemText.h"
#include "Locate.h"
#include "OpenImage.h"
#include "Totals.h"

namespace {

constexpr int EXIT_OPEN_FAILED = 2;

void PrintInfo(const COptions& options, const std::string& path, const CTotals& totals) {
  const std::string kind = DescribeContainer(options.m_image);
  std::printf("image      %s\n", options.m_image.c_str());
  std::printf("container  %s\n", kind.empty() ? "unknown" : kind.c_str());
  std::printf("item       /%s\n", path.c_str());
  std::printf("files      %llu\n", static_cast<unsigned long long>(totals.m_nFiles));
  std::printf("folders    %llu\n", static_cast<unsigned long long>(totals.m_nFolders));
  if (totals.m_bExact) {
    std::printf("size       %s (%llu bytes)\n", HumanSize(totals.m_nBytes).c_str(),
                static_cast<unsigned long long>(totals.m_nBytes));
  } else {
    // The records cut sizes of 4 GiB and more; the plug-in's total wraps.
    std::printf(
        "size       %s (%lu bytes as the plug-in totals them, modulo 4 GiB: some files\n"
        "           are 4 GiB or larger)\n",
        HumanSize(totals.m_nPluginBytes).c_str(), static_cast<unsigned long>(totals.m_nPluginBytes));
  }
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
  PrintInfo(options, path, totals);
  return 0;
}
