// Every container kind gives the same tree as the plain image it carries.
#include <gtest/gtest.h>

#include "VolumeImages.h"
#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Puts the listing and the root's totals into one string, so that a single comparison covers both.
// A failed open gives a text beginning with "(open", which Check looks for.
std::string ListFile(const std::string& path) {
  OpenedImage opened(path);
  if (opened.Result() != RESULT_OK) return "(open gave " + std::to_string(opened.Result()) + ")";
  uint32_t nFiles = 0, nBytes = 0;
  TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes);
  return ListTree() + std::to_string(nFiles) + " files, " + std::to_string(nBytes) + " bytes\n";
}

// A volume of our own with directories of several blocks, records ending
// early, a zero record, a multi-extent file and a Joliet tree.
std::string OwnVolume() {
  IsoImage image;
  image.bJoliet = true;
  std::vector<IsoNode> many;
  for (int i = 0; i < 60; ++i) many.push_back(IsoFile("FILE" + std::to_string(100 + i) + ".TXT;1", "f"));
  many[30].bNewBlock = true;
  IsoNode zero;
  zero.raw = std::string(1, '\0');
  // The zero record lands in front of FILE150.TXT. It stands behind index 30, so the node marked
  // above keeps its place.
  many.insert(many.begin() + 50, zero);
  // The first extent fills its block exactly and the second adds one byte, 2049 in all. Both
  // records have to stay neighbours in the root, as the extents of one file follow each other.
  std::vector<IsoNode> pieces = IsoMultiExtentFile("PIECES.BIN;1", {std::string(2048, 'p'), "q"});
  IsoNode deep = IsoDir("DEEP", {IsoDir("DEEPER", {IsoFile("END;1", "end")})});
  image.root.children = {IsoDir("MANY", many), pieces[0], pieces[1], deep, IsoFile("TOP;1", "top")};
  return WriteImage(image);
}

class SameTree : public ::testing::TestWithParam<Container> {
 protected:
  void Check(const std::string& plain) {
    LocaleScope locale("C.UTF-8");
    WriteFile(m_dir / "plain.iso", plain);
    const std::string expected = ListFile(m_dir / "plain.iso");
    // Without this, a plain image and a wrapped one that fail to open with the same result would
    // compare equal and pass.
    ASSERT_EQ(expected.find("(open"), std::string::npos) << expected;
    WriteFile(m_dir / "wrapped.img", WrapNoisy(plain, GetParam()));
    EXPECT_EQ(ListFile(m_dir / "wrapped.img"), expected);
  }
  TempDir m_dir;
};

TEST_P(SameTree, OwnVolume) { Check(OwnVolume()); }

TEST_P(SameTree, XorrisoJolietImage) {
  const std::string src = m_dir / "src";
  MakeDirs(src + "/a/b/c");
  MakeDirs(src + "/Ünïcödé");
  // Each file holds its own number, so the sizes are 1 byte for 0 to 9 and 2 bytes for the rest.
  for (int i = 0; i < 40; ++i) WriteFile(src + "/a/file number " + std::to_string(i) + ".txt", std::to_string(i));
  WriteFile(src + "/a/b/c/deep.bin", std::string(10000, 'd'));
  WriteFile(src + "/Ünïcödé/été.txt", "é");
  MakeIso(src, m_dir / "tool.iso", {"-J", "-R"});
  Check(ReadFile(m_dir / "tool.iso"));
}

// The container's name becomes the test's suffix, so NameOf has to give distinct names of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllContainers, SameTree, ::testing::ValuesIn(ALL_CONTAINERS),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

// The image writer's command line tool: an image of a folder in any
// container shows the folder's tree.
TEST(MkImageTool, ImageOfAFolderInEveryContainer) {
  LocaleScope locale("C.UTF-8");
  TempDir dir;
  const std::string src = dir / "src";
  MakeDirs(src + "/Sub Folder/inner");
  WriteFile(src + "/Sub Folder/inner/Ünïcödé.txt", "u");
  WriteFile(src + "/Sub Folder/notes.txt", "notes");
  WriteFile(src + "/readme", std::string(3000, 'r'));
  const std::pair<const char*, Container> kinds[] = {
      {"plain", Container::Plain},          {"raw1", Container::RawMode1},     {"raw2f1", Container::RawMode2Form1},
      {"raw2f2", Container::RawMode2Form2}, {"headered", Container::Headered}, {"headeredraw", Container::HeaderedRaw}};
  for (const auto& [pszKind, kind] : kinds) {
    const std::string image = dir / (std::string(pszKind) + ".img");
    // The tool runs as a process of its own and gets its locale from the environment, hence LC_ALL
    // in the command.
    const std::string command = std::string("LC_ALL=C.UTF-8 ") + TORVA_MKIMAGE + " --joliet --container " + pszKind +
                                " " + ShellQuote(src) + " " + ShellQuote(image);
    ASSERT_EQ(torva_test::Run(command), 0) << command;
    OpenedImage opened(image);
    ASSERT_EQ(opened.Result(), RESULT_OK) << pszKind;
    ItemRecord* pRoot = TORVA_GetRootItem();
    // Before the root is expanded only its folder is listed; the expansion then adds one item,
    // "readme".
    EXPECT_EQ(ChildNames(pRoot), "Sub Folder") << pszKind;
    EXPECT_EQ(TORVA_ExpandTree(pRoot), 1) << pszKind;
    ItemRecord* pSub = FindChild(pRoot, "Sub Folder");
    ASSERT_NE(pSub, nullptr) << pszKind;
    uint32_t nFiles = 0, nBytes = 0;
    EXPECT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 3u) << pszKind;
    // 3000 bytes of readme, 5 of notes.txt and 1 of the innermost file.
    EXPECT_EQ(nBytes, 3006u) << pszKind;
    // The test expands neither this folder nor "inner" itself; it expects their files after the
    // totals call above.
    EXPECT_EQ(ChildNames(pSub), "notes.txt inner") << pszKind;
    EXPECT_EQ(ChildNames(FindChild(pSub, "inner")), "Ünïcödé.txt") << pszKind;
  }
  // An unknown option has to give a failing exit status; its message is thrown away.
  EXPECT_NE(torva_test::Run(std::string(TORVA_MKIMAGE) + " --bogus 2>/dev/null"), 0);
}

}  // namespace
