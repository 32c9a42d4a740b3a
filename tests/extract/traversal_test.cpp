// The traversal test: names and destinations that could step out of the
// destination are refused and reported, nothing is made outside it, and
// names that merely begin or end with dots are extracted.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ExtractFixture.h"
#include "extract/TraversalTest.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

struct PathCase {
  const char* pszPath;
  bool bUnsafe;
};

// A destination is refused for a step that is exactly "..", whichever
// separator stands around it; dots anywhere else are characters.
TEST(TraversalRule, RefusesParentStepsOfTheDestination) {
  const PathCase cases[] = {
      {"", false},         {"d/a..b", false}, {"d\\a..b", false}, {"d/x..", false},   {"..x", false},
      {"d/..x", false},    {"d\\..x", false}, {"d/x../f", false}, {"d/.../f", false}, {"d/./f", false},
      {"d\\\\..x", false}, {"../d", true},    {"..\\d", true},    {"d/..", true},     {"d\\..\\f", true},
      {"..", true},        {"d//../f", true},
  };
  for (const PathCase& c : cases) EXPECT_EQ(IsUnsafePath(platform::CSystemPath(c.pszPath)), c.bUnsafe) << c.pszPath;
}

struct NameCase {
  const char16_t* pszName;
  const char16_t* pszDiskName;
  bool bUnsafe;
};

// A name is refused when it is "." or "..", as the image spells it or as
// the disk would get it (Windows writes ".." as ".._"), or when its form on
// disk is no name of its own.
TEST(TraversalRule, RefusesNamesThatAreNoEntryOfTheirFolder) {
  const NameCase cases[] = {
      {u"..", u"..", true}, {u".", u".", true},          {u"..", u".._", true},       {u"a", u"", true},
      {u"a", u"a/b", true}, {u"..foo", u"..foo", false}, {u"foo..", u"foo..", false}, {u"...", u"...", false},
      {u"", u"_", false},   {u"..\\x", u".._x", false},
  };
  for (const NameCase& c : cases) {
    const std::u16string name(c.pszName);
    EXPECT_EQ(IsUnsafeName(name, c.pszDiskName), c.bUnsafe) << std::string(name.begin(), name.end());
  }
}

// Lines of a listing of the temporary folder outside the destination.
std::string Outside(const std::string& listing) {
  std::istringstream lines(listing);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("d out/", 0) != 0 && line.rfind("f out/", 0) != 0) kept += line + "\n";
  return kept;
}

// Names with dots that are names like any other, as xorriso records them.
class Traversal : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("..x", "1");
    AddFile("a..b", "2");
    AddFile("sub/..y", "3");
    AddFile("sub/ok", "4");
    AddFile("..d/f", "5");
    AddFile("deep/er/..z", "6");
    AddFile("deep/er/ok2", "7");
    AddFile("x../g", "8");
    BuildImage();
  }
  std::vector<std::string> Refused() const {
    std::vector<std::string> names;
    for (const CallbackCall& call : m_host.m_calls)
      if (call.nCode == EXTRACT_UNSAFE_PATH) names.push_back(call.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Traversal, NamesBeginningOrEndingWithDotsAreExtracted) {
  for (int32_t bSubFolders : {1, 0}) {
    SCOPED_TRACE(bSubFolders);
    m_host.m_calls.clear();
    const std::string before = FolderListing(m_dir.Path());
    ASSERT_EQ(Extract(nullptr, DestText(), bSubFolders), RESULT_OK);
    EXPECT_EQ(Refused(), std::vector<std::string>{});
    EXPECT_EQ(Outside(FolderListing(m_dir.Path())), Outside(before));
    const std::string expected = bSubFolders ? "d ..d/\nd deep/\nd deep/er/\nd sub/\nd x../\nf ..d/f 1\nf ..x 1\n"
                                               "f a..b 1\nf deep/er/..z 1\nf deep/er/ok2 1\nf sub/..y 1\nf sub/ok 1\n"
                                               "f x../g 1\n"
                                             : "f ..x 1\nf ..y 1\nf ..z 1\nf a..b 1\nf f 1\nf g 1\nf ok 1\nf ok2 1\n";
    EXPECT_EQ(FolderListing(Dest()), expected);
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
  }
}

// Names that are steps out of their folder, which only our own writer
// records: a file and a folder "..", a file ".", and a file below the
// folder; each is refused wherever it lies, and nothing is made outside.
TEST_F(Traversal, DotNamesAreRefusedWhereverTheyLie) {
  IsoImage image;
  image.root.children = {IsoFile("..;1", "up"), IsoFile(".;1", "here"), IsoFile("OK;1", "ok"),
                         IsoDir("..", {IsoFile("BELOW;1", "below")}),
                         IsoDir("SUB", {IsoFile("..;1", "up2"), IsoFile("IN;1", "in")})};
  WriteFile(ImagePath(), WriteImage(image));
  OpenImage(ImagePath());
  for (int32_t bSubFolders : {1, 0}) {
    SCOPED_TRACE(bSubFolders);
    m_host.m_calls.clear();
    const std::string before = FolderListing(m_dir.Path());
    ASSERT_EQ(Extract(nullptr, DestText(), bSubFolders), RESULT_OK);
    using Names = std::vector<std::string>;
    // The root's file "..;1" keeps its version beside the folder "..", as
    // any two items that would meet by the cut do; SUB's loses it.
    const Names refused = bSubFolders ? Names{".", "..", "BELOW"} : Names{".", ".."};
    EXPECT_EQ(Refused(), refused);
    for (const CallbackCall& call : m_host.m_calls) {
      if (call.nCode == EXTRACT_UNSAFE_PATH) {
        EXPECT_EQ(call.nBytesDone, 0u);
      }
    }
    EXPECT_EQ(Outside(FolderListing(m_dir.Path())), Outside(before));
    EXPECT_EQ(FolderListing(Dest()),
              bSubFolders ? "d SUB/\nf ..;1 2\nf OK 2\nf SUB/IN 2\n" : "f ..;1 2\nf BELOW 5\nf IN 2\nf OK 2\n");
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
  }
}

// A destination with a ".." step refuses every file, whether it would stay
// inside or not; one whose step only begins with two dots is a folder.
TEST_F(Traversal, DestinationWithAParentStepRefusesEveryFile) {
  MakeDirs(m_dir / "..dots");
  MakeDirs(m_dir / "out/inner");
  const std::string dests[] = {m_dir / "out/inner/../", m_dir / "out\\..\\out\\"};
  for (const std::string& dest : dests) {
    SCOPED_TRACE(dest);
    m_host.m_calls.clear();
    const std::string before = FolderListing(m_dir.Path());
    ASSERT_EQ(Extract(nullptr, dest), RESULT_OK);
    EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 8);
    EXPECT_EQ(m_host.m_calls.size(), 8u);
    EXPECT_EQ(FolderListing(m_dir.Path()), before);
  }
  m_host.m_calls.clear();
  ASSERT_EQ(Extract(Item("a..b"), m_dir / "out/inner/.."), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 1);
  for (const char* pszDest : {"..dots/", "..dots\\"}) {
    m_host.m_calls.clear();
    ASSERT_EQ(Extract(nullptr, m_dir / pszDest), RESULT_OK);
    EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 0);
    EXPECT_EQ(ReadFile(m_dir / "..dots/x../g"), "8");
    std::filesystem::remove_all(m_dir / "..dots");
    MakeDirs(m_dir / "..dots");
  }
}

}  // namespace
}  // namespace torva_test
