// Each sheet image opens through the exports by a path whose separators are
// backslashes, as Windows hosts pass them, and shows and extracts the same
// volume as the plain image. Runs under Wine too, with drive paths.
#include <gtest/gtest.h>

#include <functional>

#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/SheetWriter.h"
#include "support/TestSupport.h"

namespace torva_test {
namespace {

const std::string CONTENTS(5000, 'q');

std::string Plain() {
  IsoImage image;
  image.root.children = {IsoDir("DOCS", {IsoFile("A.TXT;1", CONTENTS)}), IsoFile("B.BIN;1", "bee")};
  image.bJoliet = true;
  return WriteImage(image);
}

int32_t TORVA_CALL Quiet(ItemRecord*, uint32_t, int32_t) { return 0; }

struct PathCase {
  const char* pszName;
  std::function<std::string(const std::string& stem, const SheetDisc& disc)> write;
  const char* pszDataExtension;  // opened too when not empty
};

class SheetPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(SheetPaths, BackslashPathsOpenAndExtract) {
  TempDir dir;
  const std::string plainPath = dir / "plain.iso";
  WriteFile(plainPath, Plain());
  std::string expected;
  {
    OpenedImage image(plainPath);
    ASSERT_EQ(image.Result(), RESULT_OK);
    expected = ListTree();
  }
  SheetDisc disc;
  disc.plain = Plain();
  disc.nAudioBlocks = 20;
  disc.nDataSectorSize = 2448;
  // Written by this side's own paths, opened by ones with backslashes.
  const std::string sheet = GetParam().write(dir / "disc", disc);
  const std::string stem = dir.Path() + "\\disc";
  std::vector<std::string> paths = {stem + sheet.substr(sheet.rfind('.'))};
  if (*GetParam().pszDataExtension) paths.push_back(stem + GetParam().pszDataExtension);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    OpenedImage image(path);
    ASSERT_EQ(image.Result(), RESULT_OK);
    EXPECT_EQ(std::string(TORVA_GetRootItem()->szName), path.substr(path.rfind('\\') + 1));
    EXPECT_EQ(ListTree(), expected);
    const std::string out = "out" + std::to_string(&path - &paths[0]);
    MakeDirs(dir / out);
    ASSERT_EQ(TORVA_ExtractISO(nullptr, (dir.Path() + "\\" + out + "\\").c_str(), nullptr, 1, Quiet), RESULT_OK);
    EXPECT_TRUE(ReadFile(dir / (out + "/DOCS/A.TXT")) == CONTENTS);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetPaths,
    ::testing::Values(
        PathCase{"CloneCd", WriteCloneCd, ".img"}, PathCase{"Alcohol", WriteAlcohol, ".mdf"},
        PathCase{"Nero1", [](const std::string& s, const SheetDisc& d) { return WriteNero(s, d, 1); }, ""},
        PathCase{"Nero2", [](const std::string& s, const SheetDisc& d) { return WriteNero(s, d, 2); }, ""}),
    [](const ::testing::TestParamInfo<PathCase>& c) { return c.param.pszName; });

}  // namespace
}  // namespace torva_test
