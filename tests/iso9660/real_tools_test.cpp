// Images written by real tools at test time: the tree the exports show
// against the source tree and what each tool puts on the volume.
//
// Recipe: a small tree with nested folders, an empty folder, accented and
// long names, files of a few sizes, every date 2020-02-29 13:14:15 UTC, one
// file marked hidden where the tool can; written with the tool under TZ=UTC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

const std::string LONG_NAME = "Long file name with spaces and more characters than eight.txt";
// 110 characters: beyond what Joliet holds, with or without -joliet-long.
const std::string VERY_LONG_NAME = std::string(100, 'v') + "-0123.data";

void SetDate(const std::string& path) {
  struct tm when = {};
  when.tm_year = 120;
  when.tm_mon = 1;
  when.tm_mday = 29;
  when.tm_hour = 13;
  when.tm_min = 14;
  when.tm_sec = 15;
  const timespec times[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class RealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string src = m_dir / "src";
    const std::pair<std::string, std::string> files[] = {
        {"README.TXT", "hello\n"},
        {"docs/Guide.txt", std::string(1000, 'g')},
        {"docs/deep/Note.md", std::string(3000, 'n')},
        {"été/café.txt", "c"},
        {"big.bin", std::string(5000, 'b')},
        {"secret.txt", "s"},
        {LONG_NAME, "l"},
    };
    for (const char* pszDir : {"docs/deep", "été", "empty"}) MakeDirs(src + "/" + pszDir);
    for (const auto& [name, contents] : files) {
      WriteFile(src + "/" + name, contents);
      SetDate(src + "/" + name);
    }
    for (const char* pszDir : {"docs/deep", "docs", "été", "empty"}) SetDate(src + "/" + pszDir);
  }
  void TearDown() override {
    TORVA_CloseFile();
    unsetenv("TZ");
    tzset();
  }
  // Lists the image the tool writes of the source tree, in a UTF-8 locale.
  std::string ListImage(const std::vector<std::string>& args, const std::string& tool = "xorriso",
                        const std::string& localeName = "C.UTF-8") {
    const std::string image = m_dir / "tool.iso";
    std::remove(image.c_str());
    std::vector<std::string> all = args;
    // Only genisoimage can set the existence bit.
    if (tool == "genisoimage") all.insert(all.end(), {"-hidden", "secret.txt"});
    MakeIso(m_dir / "src", image, all, tool);
    LocaleScope locale(localeName);
    if (!locale.Active()) return "(no locale " + localeName + ")";
    if (TORVA_OpenFile(image.c_str()) != RESULT_OK) return "(not opened)";
    return ListTree();
  }
  TempDir m_dir;
};

// xorriso turns the two bytes of "é" into one '_', genisoimage into two.
std::string IsoLevel1Listing(const std::string& tool) {
  const bool bGenisoimage = tool == "genisoimage";
  const std::string accented = bGenisoimage ? "__T__" : "_T_";
  return "SECRET.TXT F 1 2020-02-29 13:14:15 " + std::string(bGenisoimage ? "-------x" : "--------") +
         "\n"
         "README.TXT F 6 2020-02-29 13:14:15 --------\n"
         "LONG_FIL.TXT F 1 2020-02-29 13:14:15 --------\n"
         "BIG.BIN F 5000 2020-02-29 13:14:15 --------\n" +
         accented +
         " D 2048 2020-02-29 13:14:15 ------x-\n"
         "EMPTY D 2048 2020-02-29 13:14:15 ------x-\n"
         "DOCS D 2048 2020-02-29 13:14:15 ------x-\n" +
         accented + "/" + (bGenisoimage ? "CAF__.TXT" : "CAF_.TXT") +
         " F 1 2020-02-29 13:14:15 --------\n"
         "DOCS/GUIDE.TXT F 1000 2020-02-29 13:14:15 --------\n"
         "DOCS/DEEP D 2048 2020-02-29 13:14:15 ------x-\n"
         "DOCS/DEEP/NOTE.MD F 3000 2020-02-29 13:14:15 --------\n";
}

// xorriso writes Rock Ridge unless told not to; its names would be shown.
TEST_F(RealTools, XorrisoPrimaryTree) { EXPECT_EQ(ListImage({"--norock"}), IsoLevel1Listing("xorriso")); }

TEST_F(RealTools, GenisoimagePrimaryTree) { EXPECT_EQ(ListImage({}, "genisoimage"), IsoLevel1Listing("genisoimage")); }

std::string JolietListing(const std::string& longName, bool bHidden = false) {
  return "secret.txt F 1 2020-02-29 13:14:15 " + std::string(bHidden ? "-------x" : "--------") +
         "\n"
         "big.bin F 5000 2020-02-29 13:14:15 --------\n"
         "README.TXT F 6 2020-02-29 13:14:15 --------\n" +
         longName +
         " F 1 2020-02-29 13:14:15 --------\n"
         "été D 2048 2020-02-29 13:14:15 ------x-\n"
         "empty D 2048 2020-02-29 13:14:15 ------x-\n"
         "docs D 2048 2020-02-29 13:14:15 ------x-\n"
         "été/café.txt F 1 2020-02-29 13:14:15 --------\n"
         "docs/Guide.txt F 1000 2020-02-29 13:14:15 --------\n"
         "docs/deep D 2048 2020-02-29 13:14:15 ------x-\n"
         "docs/deep/Note.md F 3000 2020-02-29 13:14:15 --------\n";
}

// Without Rock Ridge, whose tree a POSIX system shows first.
TEST_F(RealTools, XorrisoJolietTree) { EXPECT_EQ(ListImage({"-J", "--norock"}), JolietListing(LONG_NAME)); }

TEST_F(RealTools, GenisoimageJolietTree) {
  EXPECT_EQ(ListImage({"-J"}, "genisoimage"), JolietListing(LONG_NAME, true));
}

TEST_F(RealTools, XorrisoJolietWithLevel3) {
  EXPECT_EQ(ListImage({"-J", "--norock", "-iso-level", "3"}), JolietListing(LONG_NAME));
}

// The name on the first line of a listing that begins with prefix.
std::string NameStartingWith(std::string listing, const std::string& prefix) {
  listing.insert(0, "\n");
  const size_t nAt = listing.find("\n" + prefix);
  if (nAt == std::string::npos) return "";
  return listing.substr(nAt + 1, listing.find(" F ", nAt) - nAt - 1);
}

// In a Latin-1 locale the Joliet names come as Latin-1 bytes; the C locale
// gives the same bytes.
TEST_F(RealTools, JolietNamesInSingleByteLocales) {
  for (const char* pszLocale : {LocaleScope::LATIN1, "C"}) {
    const std::string listing = ListImage({"-J"}, "xorriso", pszLocale);
    if (listing.rfind("(no locale", 0) == 0) continue;
    EXPECT_NE(listing.find("\n\xE9t\xE9/caf\xE9.txt F 1 2020-02-29 13:14:15 --------\n"), std::string::npos)
        << pszLocale << "\n"
        << listing;
  }
}

// Joliet names are cut by the tool, harder without -joliet-long; it keeps
// the start of the extension. The lengths are those isoinfo -J shows.
TEST_F(RealTools, JolietNameLengths) {
  WriteFile(m_dir / ("src/" + VERY_LONG_NAME), "v");
  EXPECT_EQ(NameStartingWith(ListImage({"-J", "--norock"}), "vvv"), std::string(61, 'v') + ".dat");
  EXPECT_EQ(NameStartingWith(ListImage({"-J", "--norock", "-joliet-long"}), "vvv"), std::string(100, 'v') + ".dat");
}

TEST_F(RealTools, XorrisoLevel3Names) {
  const std::string listing = ListImage({"--norock", "-iso-level", "3"});
  EXPECT_EQ(NameStartingWith(listing, "LONG"), "LONG_FILE_NAME_WITH_SPACES_.TXT");
  EXPECT_NE(listing.find("DOCS/DEEP/NOTE.MD F 3000 2020-02-29 13:14:15 --------\n"), std::string::npos) << listing;
}

// What the listing shows is what extraction reads: the root's totals match
// the source tree.
TEST_F(RealTools, TotalsMatchTheSourceTree) {
  ListImage({"-J"});
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 7u);
  EXPECT_EQ(nBytes, 6u + 1000 + 3000 + 1 + 5000 + 1 + 1);
}

}  // namespace

// At -iso-level 4 genisoimage adds an enhanced descriptor (type 2, version
// 2) behind the primary one: its tree has the full 8-bit names, which must
// not be read as 16-bit characters.
TEST_F(RealTools, GenisoimageLevel4EnhancedTree) {
  const std::string listing = ListImage({"-iso-level", "4"}, "genisoimage");
  EXPECT_NE(listing.find("\ndocs/deep/Note.md F 3000 2020-02-29 13:14:15 --------\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nété/café.txt F 1 "), std::string::npos) << listing;
  EXPECT_NE(listing.find(LONG_NAME + " F 1 "), std::string::npos) << listing;
}

// At -iso-level 4 with -J, xorriso writes the enhanced descriptor behind the
// Joliet one and genisoimage before it: either way the Joliet tree is read,
// with its names cut to some 64 characters where the enhanced tree keeps them
// whole, and a single-byte code page gets its own letters, not UTF-8 bytes.
TEST_F(RealTools, JolietBeforeTheEnhancedTree) {
  WriteFile(m_dir / ("src/" + VERY_LONG_NAME), "v");
  const std::pair<const char*, std::vector<std::string>> writers[] = {
      {"xorriso", {"-J", "--norock", "-iso-level", "4"}},
      {"genisoimage", {"-J", "-iso-level", "4"}},
  };
  for (const auto& [pszTool, args] : writers) {
    SCOPED_TRACE(pszTool);
    const std::string name = NameStartingWith(ListImage(args, pszTool), "vvv");
    EXPECT_FALSE(name.empty());
    EXPECT_LT(name.size(), 70u) << name;  // the enhanced tree has all 110
  }
  const std::string listing = ListImage(writers[0].second, "xorriso", LocaleScope::LATIN1);
  if (listing.rfind("(no locale", 0) == 0) GTEST_SKIP() << listing;
  EXPECT_NE(listing.find("\n\xE9t\xE9/caf\xE9.txt F 1 2020-02-29 13:14:15 --------\n"), std::string::npos) << listing;
}

namespace {

// Names that hold ';' where no version follows, as level 4 trees and Joliet
// names written without a version keep them: only a version suffix is cut,
// and where cutting it would give two items of a folder one name, both keep
// what they hold.
class SemicolonNames : public RealTools {
 protected:
  std::string Names(const std::string& image) {
    LocaleScope locale("C.UTF-8");
    if (TORVA_OpenFile(image.c_str()) != RESULT_OK) return "(not opened)";
    TORVA_ExpandTree(TORVA_GetRootItem());
    std::vector<std::string> sorted;
    for (ItemRecord* pItem = TORVA_GetFirstChild(TORVA_GetRootItem()); pItem; pItem = TORVA_GetNextSibling(pItem))
      sorted.push_back(pItem->szName);
    TORVA_CloseFile();
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const std::string& name : sorted) names += name + "\n";
    return names;
  }
};

TEST_F(SemicolonNames, Level4TreesKeepThem) {
  const std::string src = m_dir / "semi";
  MakeDirs(src);
  for (const char* pszName : {"semi;colon.txt", "semi;other.txt", "keep", "v;2"}) WriteFile(src + "/" + pszName, "x");
  for (const char* pszTool : {"genisoimage", "xorriso"}) {
    SCOPED_TRACE(pszTool);
    const std::string image = m_dir / (std::string(pszTool) + ".iso");
    MakeIso(src, image, {"-iso-level", "4"}, pszTool);
    // genisoimage adds no version, so the name's own ";2" is cut as one;
    // xorriso adds ";1" behind it, and only that is cut.
    const std::string versioned = std::string(pszTool) == "xorriso" ? "v;2" : "v";
    EXPECT_EQ(Names(image), "keep\nsemi;colon.txt\nsemi;other.txt\n" + versioned + "\n");
  }
}

TEST_F(SemicolonNames, JolietNamesWithoutVersion) {
  const std::string script = m_dir / "joliet.py";
  WriteFile(script,
            "import io, sys, pycdlib\n"
            "iso = pycdlib.PyCdlib()\n"
            "iso.new(joliet=3)\n"
            "for name, joliet in [('A.TXT;1', '/semi;colon.txt'), ('B.TXT;1', '/semi;other.txt'),\n"
            "                     ('C.;1', '/keep;1'), ('D.;1', '/keep'), ('E.;1', '/only;1')]:\n"
            "    iso.add_fp(io.BytesIO(b'x'), 1, '/' + name, joliet_path=joliet)\n"
            "iso.write(sys.argv[1])\n");
  const std::string image = m_dir / "joliet.iso";
  // The first python3 on the path that has pycdlib (a user's own may not).
  const std::string withPycdlib =
      "for p in $(type -ap python3); do if \"$p\" -c 'import pycdlib' 2>/dev/null; then exec \"$p\" \"$@\"; fi; done;"
      " exit 77";
  const int nStatus =
      torva_test::Run("bash -c " + ShellQuote(withPycdlib) + " python " + ShellQuote(script) + " " + ShellQuote(image));
  if (nStatus == 77) GTEST_SKIP() << "pycdlib is not installed";
  ASSERT_EQ(nStatus, 0);
  EXPECT_EQ(Names(image), "keep\nkeep;1\nonly\nsemi;colon.txt\nsemi;other.txt\n");
}

}  // namespace
