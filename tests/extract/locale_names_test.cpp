// Names on disk whatever the thread's locale: Joliet names in UTF-8, Rock
// Ridge names as the bytes they were recorded with, and no two items of
// one folder in one file because the code page lacks their characters.
#include <clocale>
#include <filesystem>
#include <set>

#include "ExtractFixture.h"
#include "support/ImageWriter.h"
#include "support/UdfWriter.h"

namespace torva_test {
namespace {

// The names in the destination, every level, as bytes.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(entry.path(), folder).string());
  return names;
}

class LocaleNames : public CExtractTest {
 protected:
  void SetUp() override { m_saved = std::setlocale(LC_ALL, nullptr); }
  void TearDown() override {
    CExtractTest::TearDown();
    std::setlocale(LC_ALL, m_saved.c_str());
  }
  // Sets the locale, then opens and extracts the image into a destination
  // of its own; false when the system lacks the locale.
  bool ExtractIn(const char* pszLocale, const std::string& bytes) {
    if (!std::setlocale(LC_ALL, pszLocale)) return false;
    TORVA_CloseFile();
    WriteFile(ImagePath(), bytes);
    OpenImage(ImagePath());
    ClearDest();
    EXPECT_EQ(Extract(nullptr), RESULT_OK);
    return true;
  }
  std::string m_saved;
};

// Greek, Japanese and an emoji (a surrogate pair): the "C" locale holds
// none of them, so the records show '?' for each, and Latin-1 holds only é.
TEST_F(LocaleNames, JolietNamesInUtf8) {
  const std::vector<std::string> names = {"\xCE\xA9mega.txt", "\xCE\xA3igma.txt", "caf\xC3\xA9.txt",
                                          "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x98\x80.txt"};
  IsoImage image;
  image.bJoliet = true;
  for (size_t n = 0; n < names.size(); ++n) {
    image.root.children.push_back(
        WithJolietName(IsoFile("F" + std::to_string(n) + ".TXT;1", "n" + std::to_string(n)), names[n]));
  }
  image.root.children.push_back(WithJolietName(IsoDir("D", {IsoFile("INNER.TXT;1", "i")}), "\xCE\x94ir"));
  for (const char* pszLocale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(pszLocale);
    if (!ExtractIn(pszLocale, WriteImage(image))) continue;
    std::set<std::string> expected(names.begin(), names.end());
    expected.insert({"\xCE\x94ir", "\xCE\x94ir/INNER.TXT"});
    EXPECT_EQ(NamesIn(Dest()), expected);
    for (size_t n = 0; n < names.size(); ++n) EXPECT_EQ(ReadFile(Out(names[n])), "n" + std::to_string(n));
  }
  // The records keep the code page's names.
  ASSERT_TRUE(ExtractIn("C", WriteImage(image)));
  EXPECT_STREQ(Item("")->szName, "image.iso");
  EXPECT_NE(Item("?mega.txt"), nullptr);
  EXPECT_NE(Item("caf\xE9.txt"), nullptr);
}

// UDF names in the "C" locale, which holds none of these characters but é
// (as Latin-1): each keeps its own file, in UTF-8.
TEST_F(LocaleNames, UdfNamesInUtf8) {
  UdfImage image;
  for (const char* pszName : {"\xCE\xA9mega.txt", "\xCE\xA3igma.txt", "\xE6\x97\xA5.txt"}) {
    image.root.children.push_back(UdfFile(pszName, pszName));
    image.root.children.back().nCompression = 16;
  }
  image.root.children.push_back(UdfDir("caf\xC3\xA9", {UdfFile("\xC3\xA9t\xC3\xA9", "e")}));
  ASSERT_TRUE(ExtractIn("C", WriteUdfImage(image)));
  EXPECT_EQ(NamesIn(Dest()), (std::set<std::string>{"\xCE\xA9mega.txt", "\xCE\xA3igma.txt", "\xE6\x97\xA5.txt",
                                                    "caf\xC3\xA9", "caf\xC3\xA9/\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(ReadFile(Out("\xCE\xA3igma.txt")), "\xCE\xA3igma.txt");
  EXPECT_NE(Item("caf\xE9"), nullptr);
}

// Rock Ridge names are bytes on the writer's system too: UTF-8 or not, they
// reach the disk as they stand, a separator in them as '_'.
TEST_F(LocaleNames, RockRidgeNamesAsTheirBytes) {
  auto named = [](IsoNode node, const std::string& name) {
    node.systemUse = NmEntry(name);
    return node;
  };
  IsoImage image;
  image.root.selfSystemUse = RockRidgeRootEntries();
  image.root.children = {
      named(IsoFile("A;1", "latin"), "caf\xE9"),
      named(IsoFile("B;1", "utf8"), "caf\xC3\xA9"),
      named(IsoFile("C;1", "koi8"), "\xF0\xD2\xC9\xD7\xC5\xD4"),
      named(IsoFile("D;1", "slash"), "a/\xE9"),
      // A NUL would end the name where the system reads it: "n" beside it.
      named(IsoFile("G;1", "nul"), std::string("n\0\xE9", 3)),
      named(IsoFile("H;1", "plain n"), "n"),
      named(IsoDir("E", {named(IsoFile("F;1", "inner"), "\xE9t\xE9")}), "\xC4ir"),
  };
  for (const char* pszLocale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(pszLocale);
    if (!ExtractIn(pszLocale, WriteImage(image))) continue;
    EXPECT_EQ(NamesIn(Dest()), (std::set<std::string>{"caf\xE9", "caf\xC3\xA9", "\xF0\xD2\xC9\xD7\xC5\xD4", "a_\xE9",
                                                      "n_\xE9", "n", "\xC4ir", "\xC4ir/\xE9t\xE9"}));
    EXPECT_EQ(ReadFile(Out("caf\xE9")), "latin");
    EXPECT_EQ(ReadFile(Out("n")), "plain n");
    EXPECT_EQ(ReadFile(Out("\xC4ir/\xE9t\xE9")), "inner");
  }
}

// Names read in one locale and written in another keep their characters.
TEST_F(LocaleNames, LocaleChangedBetweenOpeningAndExtraction) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {WithJolietName(IsoFile("A;1", "o"), "\xCE\xA9"),
                         WithJolietName(IsoFile("B;1", "e"), "caf\xC3\xA9")};
  WriteFile(ImagePath(), WriteImage(image));
  const std::pair<const char*, const char*> changes[] = {{"C.UTF-8", "C"}, {"C", "C.UTF-8"}};
  for (const auto& [pszOpen, pszExtract] : changes) {
    SCOPED_TRACE(std::string(pszOpen) + " then " + pszExtract);
    ASSERT_NO_FATAL_FAILURE(ExtractAcrossLocales(pszOpen, pszExtract));
    EXPECT_EQ(NamesIn(Dest()), (std::set<std::string>{"\xCE\xA9", "caf\xC3\xA9"}));
  }
}

// Real tools' trees in the "C" locale: xorriso's Joliet tree without Rock
// Ridge, and its Rock Ridge tree, extract with the names of the source.
TEST_F(LocaleNames, RealToolsInTheCLocale) {
  AddFile("\xC3\xA9t\xC3\xA9/caf\xC3\xA9.txt", "c");
  AddFile("\xCE\xA9mega.txt", "o");
  AddFile("\xCE\xA3igma.txt", "s");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-J", "--norock"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(args.empty() ? "Rock Ridge" : "Joliet");
    TORVA_CloseFile();
    std::remove(ImagePath().c_str());
    MakeIso(Source(), ImagePath(), args);
    ASSERT_NO_FATAL_FAILURE(ExtractAcrossLocales("C", "C"));
    EXPECT_EQ(DiffTrees(Source(), Dest()), "");
  }
}

}  // namespace
}  // namespace torva_test
