// Images cut inside their directories, as a download that stopped leaves
// them, in every container kind: the folders whose extents lie past the end
// stay folders, dated by their records in their parents, hold none of their
// files, and extraction reports each with the code for reading past the end.
#include <errno.h>

#include "ExtractFixture.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

constexpr int FOLDERS = 30;
// The first folder whose extent the cut leaves out; the one before it is
// cut inside its records.
constexpr int FIRST_CUT = 11;

std::string FolderName(int n) { return "D" + std::to_string(10 + n); }

struct CutCase {
  Container kind;
  bool bRockRidge;  // the directories then come from their records, not the path table
};

class CutFolders : public CExtractTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  void SetUp() override {
    IsoImage image;
    if (GetParam().bRockRidge) image.root.selfSystemUse = RockRidgeRootEntries();
    for (int n = 0; n < FOLDERS; ++n) {
      IsoNode folder = IsoDir(FolderName(n), {IsoFile("F.TXT;1", Pattern(100, n)), IsoDir("SUB")});
      folder.date = IsoDate{2020, 1, 2, 3, 4, n, 0};
      image.root.children.push_back(folder);
    }
    IsoPlacement placement;
    const std::string plain = WriteImage(image, &placement);
    const std::string wrapped = Wrap(plain, GetParam().kind);
    const size_t nCut = UserDataOffset(GetParam().kind, placement.dirExtents.at(FolderName(FIRST_CUT - 1))) + 50;
    WriteFile(m_dir / "cut.img", wrapped.substr(0, nCut));
    OpenImage(m_dir / "cut.img");
  }
};

TEST_P(CutFolders, StayFoldersAndAreReported) {
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  for (int n = 0; n < FOLDERS; ++n) {
    SCOPED_TRACE(FolderName(n));
    ItemRecord* pFolder = Item(FolderName(n));
    ASSERT_NE(pFolder, nullptr);
    EXPECT_TRUE(pFolder->bDirectory);
    EXPECT_EQ(pFolder->byMonth, 1);
    EXPECT_EQ(pFolder->bySecond, n);
    // Subfolders come from the path table where it holds; the records of
    // a folder past the end give none.
    const bool bTable = !GetParam().bRockRidge;
    if (n >= FIRST_CUT) {
      ItemRecord* pChild = TORVA_GetFirstChild(pFolder);
      EXPECT_EQ(pChild != nullptr, bTable);
      if (pChild) {
        EXPECT_STREQ(pChild->szName, "SUB");
        EXPECT_TRUE(pChild->bDirectory);
        EXPECT_EQ(TORVA_GetNextSibling(pChild), nullptr);
      }
    }
  }
  EXPECT_EQ(nFiles, static_cast<uint32_t>(FIRST_CUT - 1));
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (int n = 0; n < FOLDERS; ++n) {
    const std::vector<CallbackCall> calls = m_host.CallsFor(FolderName(n));
    if (n < FIRST_CUT) {
      EXPECT_TRUE(calls.empty()) << FolderName(n);
    } else {
      ASSERT_EQ(calls.size(), 1u) << FolderName(n);
      EXPECT_EQ(calls[0].nCode, EIO) << FolderName(n);
      EXPECT_TRUE(calls[0].record.bDirectory);
    }
  }
  // Every subfolder lies behind all the folders, past the end; without the
  // path table only the folders whose records remain name theirs.
  EXPECT_EQ(m_host.CallsFor("SUB").size(), static_cast<size_t>(GetParam().bRockRidge ? FIRST_CUT - 1 : FOLDERS));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CutFolders,
                         ::testing::Values(CutCase{Container::Plain, false}, CutCase{Container::RawMode1, false},
                                           CutCase{Container::RawMode2Form1, false},
                                           CutCase{Container::RawMode2Form2, false},
                                           CutCase{Container::Headered, false}, CutCase{Container::HeaderedRaw, false},
                                           CutCase{Container::Plain, true}, CutCase{Container::RawMode1, true}),
                         [](const ::testing::TestParamInfo<CutCase>& c) {
                           return std::string(NameOf(c.param.kind)) + (c.param.bRockRidge ? "RockRidge" : "");
                         });

}  // namespace
}  // namespace torva_test
