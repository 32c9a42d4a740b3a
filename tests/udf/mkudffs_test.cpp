// Every empty volume mkudffs makes: each revision, media type and block
// size it accepts, and its other layouts (ICB strategy 4096, short and long
// allocation descriptors, file entries without extensions, closed discs).
// Each opens as a UDF volume with an empty root; sparable volumes may list
// their hidden file of unusable blocks (UDF 1.50, and later revisions
// without extended file entries).
#include <gtest/gtest.h>

#include <string>

#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

TEST(MkudffsVolumes, EveryKindOpens) {
  TempDir dir;
  const std::string image = dir / "volume.img";
  const char* revisions[] = {"1.02", "1.50", "2.00", "2.01", "2.50", "2.60"};
  const char* media[] = {"hd", "dvd", "dvdram", "dvdrw", "dvdr", "cdrw", "cdr", "cd", "bdr"};
  const char* layouts[] = {"", "--strategy=4096", "--ad=short", "--ad=long", "--noefe", "--closed", "--vat"};
  int nMade = 0;
  for (const char* pszRevision : revisions)
    for (const char* pszMedia : media)
      for (unsigned nBlockSize : {512u, 1024u, 2048u, 4096u})
        for (const char* pszLayout : layouts) {
          std::remove(image.c_str());
          // Room for each layout: 8 MB.
          const std::string command = std::string("mkudffs --new-file --media-type=") + pszMedia +
                                      " --udfrev=" + pszRevision + " --blocksize=" + std::to_string(nBlockSize) + " " +
                                      pszLayout + " " + ShellQuote(image) + " " + std::to_string(8192000 / nBlockSize) +
                                      " >/dev/null 2>&1";
          if (torva_test::Run(command) != 0) continue;
          ++nMade;
          const std::string what = command.substr(0, command.find(" /"));
          OpenedImage opened(image);
          ASSERT_EQ(opened.Result(), RESULT_OK) << what;
          const std::string listing = ListTree();
          const bool bSparable = std::string(pszMedia) == "cdrw" || std::string(pszMedia) == "dvdrw";
          if (bSparable && !listing.empty()) {
            EXPECT_EQ(listing.substr(0, listing.find(" F ")), "Non-Allocatable Space") << what;
            EXPECT_EQ(listing.substr(listing.size() - 9), "-------x\n") << what;
          } else {
            EXPECT_EQ(listing, "") << what;
          }
        }
  if (nMade == 0) GTEST_SKIP() << "mkudffs was not installed";
  EXPECT_GT(nMade, 100);
}

}  // namespace
