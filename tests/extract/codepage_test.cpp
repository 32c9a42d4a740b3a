// Paths in a double-byte code page: a trail byte of 0x5C is part of its
// character, never a separator, for the traversal test and for the
// records, and names reach the file system in UTF-8 all the same.
#include <stdlib.h>

#include <clocale>

#include "ExtractFixture.h"
#include "extract/TraversalTest.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

// Shift JIS: SO (U+30BD) is 83 5C and HYOU (U+8868) is 95 5C.
const char SO[] = "\x83\x5C";
const char HYOU[] = "\x95\x5C";

// Builds a Shift JIS locale of its own; skips where the machine lacks the
// locale sources.
class ShiftJis : public CExtractTest {
 protected:
  void SetUp() override {
    const std::string command =
        "localedef -c -i ja_JP -f SHIFT_JIS " + ShellQuote(m_locales / "ja_JP.SJIS") + " >/dev/null 2>&1";
    torva_test::Run(command);
    m_saved = std::setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", m_locales.Path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "ja_JP.SJIS")) GTEST_SKIP() << "no Shift JIS locale (localedef, locales)";
  }
  void TearDown() override {
    CExtractTest::TearDown();
    std::setlocale(LC_ALL, m_saved.c_str());
    unsetenv("LOCPATH");
  }

  TempDir m_locales;
  std::string m_saved;
};

TEST_F(ShiftJis, TrailBytesAreNoSeparators) {
  const std::string so(SO);
  // The trail byte 0x5C of the character would otherwise make ".." a step.
  EXPECT_FALSE(IsUnsafePath(platform::CSystemPath(("d\\" + so + "..x").c_str())));
  EXPECT_FALSE(IsUnsafePath(platform::CSystemPath(("d/" + so + "..").c_str())));
  EXPECT_FALSE(IsUnsafePath(platform::CSystemPath(("d\\" + so + "..\\x").c_str())));
  EXPECT_TRUE(IsUnsafePath(platform::CSystemPath(("d\\" + so + "\\..").c_str())));
  EXPECT_TRUE(IsUnsafePath(platform::CSystemPath(("d\\" + so + "\\..\\x").c_str())));
}

TEST_F(ShiftJis, NamesWithTrailBackslashesAreExtracted) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {WithJolietName(IsoFile("A;1", "so"), "\xE3\x82\xBD"),
                         WithJolietName(IsoFile("B;1", "so dots"), "\xE3\x82\xBD..x"),
                         WithJolietName(IsoDir("C", {IsoFile("F;1", "f")}), "\xE8\xA1\xA8")};
  WriteFile(ImagePath(), WriteImage(image));
  OpenImage(ImagePath());
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  // The host hears the names in its code page; the disk gets them in UTF-8
  // whatever that code page is.
  EXPECT_EQ(m_host.Started(), (std::vector<std::string>{std::string(SO) + "..x", SO, "F"}));
  EXPECT_EQ(ReadFile(Out("\xE3\x82\xBD")), "so");
  EXPECT_EQ(ReadFile(Out("\xE3\x82\xBD..x")), "so dots");
  EXPECT_EQ(ReadFile(Out("\xE8\xA1\xA8/F")), "f");
}

// Names read in one locale and written in another: the disk gets the
// volume's characters, not the bytes of one code page read in the other.
TEST_F(ShiftJis, NamesKeepTheirCharactersOnceTheLocaleChanges) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {WithJolietName(IsoFile("A;1", "so"), "\xE3\x82\xBD"),
                         WithJolietName(IsoFile("B;1", "e"), "caf\xC3\xA9")};
  WriteFile(ImagePath(), WriteImage(image));
  for (const char* pszLater : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(pszLater);
    ASSERT_NO_FATAL_FAILURE(ExtractAcrossLocales("ja_JP.SJIS", pszLater));
    EXPECT_EQ(ReadFile(Out("\xE3\x82\xBD")), "so");
    EXPECT_EQ(ReadFile(Out("caf\xC3\xA9")), "e");
  }
}

}  // namespace
}  // namespace torva_test
