// Rock Ridge images from real tools: the names and sizes the exports show
// against what bsdtar lists of the same image.
//
// Recipe: long names with spaces, a name holding ';' and '?', one without
// extension, an accented one, one of 200 characters, an empty folder, a
// symbolic link, and a tree ten folders deep (genisoimage -R moves the
// deepest ones into rr_moved, -D keeps them in place).
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

const std::string LONG_DIR = "A very long directory name for testing";
const std::string DEEP = "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10";
const std::string LONGEST = std::string(200, 'v') + ".txt";

// "D path" for a directory, "F path size" for anything else.
using Entries = std::set<std::string>;

// Parses our golden listing: "path D|F size date time flags".
Entries OurEntries(const std::string& listing) {
  Entries entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    size_t nAt = line.size();
    for (int i = 0; i < 5; ++i) nAt = line.rfind(' ', nAt - 1);
    const std::string path = line.substr(0, nAt);
    const char cType = line[nAt + 1];
    const std::string size = line.substr(nAt + 3, line.find(' ', nAt + 3) - nAt - 3);
    entries.insert(cType == 'D' ? "D " + path : "F " + path + " " + size);
  }
  return entries;
}

// Parses "bsdtar -tv": mode, links, owner, group, size, three date fields,
// then the path (and " -> target" for a link).
Entries BsdtarEntries(const std::string& image) {
  Entries entries;
  std::istringstream lines(RunOutput("bsdtar -tvf " + ShellQuote(image)));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, links, owner, group, size, month, day, time;
    fields >> mode >> links >> owner >> group >> size >> month >> day >> time;
    std::string path;
    std::getline(fields >> std::ws, path);
    if (mode[0] == 'l') path = path.substr(0, path.find(" -> "));
    if (path == ".") continue;
    entries.insert(mode[0] == 'd' ? "D " + path : "F " + path + " " + size);
  }
  return entries;
}

class RockRidge : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string src = m_dir / "src";
    for (const std::string& dir : {LONG_DIR, std::string("empty"), DEEP}) MakeDirs(src + "/" + dir);
    WriteFile(src + "/" + LONG_DIR + "/a file with a long name.txt", "long\n");
    WriteFile(src + "/README", "readme\n");
    WriteFile(src + "/semi;colon?.txt", "odd\n");
    WriteFile(src +
                  "/\xC3\xBCn\xC3\xAF"
                  "c\xC3\xB6"
                  "d\xC3\xA9 name.txt",
              "utf-8\n");
    WriteFile(src + "/" + LONGEST, "longest\n");
    WriteFile(src + "/" + DEEP + "/deep.txt", std::string(3000, 'd'));
    ASSERT_EQ(symlink("README", (src + "/link").c_str()), 0);
  }
  void TearDown() override { TORVA_CloseFile(); }
  // Opens the image the tool makes of the tree; our listing in UTF-8.
  std::string Open(const std::vector<std::string>& args, const std::string& tool,
                   const std::string& localeName = "C.UTF-8") {
    m_image = m_dir / "rr.iso";
    std::remove(m_image.c_str());
    MakeIso(m_dir / "src", m_image, args, tool);
    TORVA_CloseFile();
    LocaleScope locale(localeName);
    if (!locale.Active()) return "(no locale " + localeName + ")";
    if (TORVA_OpenFile(m_image.c_str()) != RESULT_OK) return "(not opened)";
    return ListTree();
  }
  TempDir m_dir;
  std::string m_image;
};

struct Writer {
  const char* pszTool;
  std::vector<std::string> args;
};

TEST_F(RockRidge, NamesAndSizesAsBsdtarListsThem) {
  const Writer writers[] = {
      {"genisoimage", {"-R"}},                           // relocates d9 and d10
      {"genisoimage", {"-R", "-D"}},                     // deep tree kept in place
      {"genisoimage", {"-R", "-iso-level", "4"}},        // enhanced descriptor over the same tree
      {"xorriso", {"-R"}},                               // deep tree, no relocation
      {"xorriso", {"-R", "-rr_reloc_dir", "rr_moved"}},  // relocation on request
      {"xorriso", {}},                                   // Rock Ridge by default
      {"xorriso", {"-R", "-iso-level", "4"}},            // enhanced tree of its own behind it
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(std::string(writer.pszTool) + " " + (writer.args.empty() ? "" : writer.args[0]) +
                 (writer.args.size() > 1 ? " " + writer.args[1] : ""));
    const Entries ours = OurEntries(Open(writer.args, writer.pszTool));
    const Entries theirs = BsdtarEntries(m_image);
    EXPECT_EQ(ours, theirs);
    EXPECT_TRUE(ours.count("F " + DEEP + "/deep.txt 3000"));
    EXPECT_TRUE(ours.count("F semi;colon?.txt 4"));
    EXPECT_TRUE(ours.count("F link 0"));  // the recorded file of the symbolic link
    EXPECT_TRUE(ours.count("F README 7"));
  }
}

// The relocated folder extracts at its place, and rr_moved is nowhere.
TEST_F(RockRidge, RelocatedFoldersExtractInPlace) {
  const std::string listing = Open({"-R"}, "genisoimage");
  EXPECT_EQ(listing.find("rr_moved"), std::string::npos) << listing;
  ItemRecord* pItem = TORVA_GetRootItem();
  for (const char* pszStep : {"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}) {
    pItem = FindChild(pItem, pszStep);
    ASSERT_NE(pItem, nullptr) << pszStep;
  }
  EXPECT_EQ(ChildNames(pItem), "d10");
  const std::string dest = m_dir / "out/";
  MakeDirs(dest);
  // The item's contents go into the destination.
  ASSERT_EQ(TORVA_ExtractISO(FindChild(TORVA_GetRootItem(), "d1"), dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(DiffTrees(m_dir / "src/d1", dest), "");
}

// Without Rock Ridge the Joliet tree is read as before: its names are cut
// at 64 characters.
TEST_F(RockRidge, JolietTreeWithoutRockRidge) {
  const Writer writers[] = {{"xorriso", {"-J", "--norock"}}, {"genisoimage", {"-J"}}};
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.pszTool);
    const std::string listing = Open(writer.args, writer.pszTool);
    EXPECT_EQ(listing.find(LONGEST), std::string::npos);
    EXPECT_NE(listing.find("\n" + std::string(60, 'v')), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n" + LONG_DIR + "/a file with a long name.txt F 5 "), std::string::npos) << listing;
  }
}

// With both, a POSIX system shows the Rock Ridge tree, as its own readers
// do: the whole 200 characters, the characters Joliet cannot hold, and a
// file hidden from Joliet alone.
TEST_F(RockRidge, RockRidgeTreeBeforeJoliet) {
  const Writer writers[] = {
      {"xorriso", {"-J"}},
      {"xorriso", {"-J", "-R", "-joliet-long"}},
      {"genisoimage", {"-J", "-R", "-hide-joliet", "README"}},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(std::string(writer.pszTool) + " " + writer.args.back());
    const std::string listing = "\n" + Open(writer.args, writer.pszTool);
    EXPECT_NE(listing.find("\n" + LONGEST + " F 8 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\nsemi;colon?.txt F 4 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\nREADME F 7 "), std::string::npos) << listing;
    EXPECT_EQ(OurEntries(listing.substr(1)), BsdtarEntries(m_image));
    // The source tree comes back whole, the link as a link.
    const std::string dest = m_dir / ("out-" + std::string(writer.pszTool) + std::to_string(writer.args.size()));
    MakeDirs(dest);
    ASSERT_EQ(TORVA_ExtractISO(nullptr, (dest + "/").c_str(), nullptr, 1, nullptr), RESULT_OK);
    EXPECT_EQ(DiffTrees(m_dir / "src", dest), "");
    char target[64] = {};
    EXPECT_EQ(readlink((dest + "/link").c_str(), target, sizeof target - 1), 6);
    EXPECT_STREQ(target, "README");
  }
}

// Names in another code page: Rock Ridge's UTF-8 comes out as Latin-1 bytes,
// as Joliet names do.
TEST_F(RockRidge, NamesInASingleByteLocale) {
  const std::string listing = Open({"-R"}, "xorriso", LocaleScope::LATIN1);
  if (listing.rfind("(no locale", 0) == 0) GTEST_SKIP() << listing;
  EXPECT_NE(("\n" + listing)
                .find("\n\xFCn\xEF"
                      "c\xF6"
                      "d\xE9 name.txt F 6 "),
            std::string::npos)
      << listing;
}

}  // namespace
