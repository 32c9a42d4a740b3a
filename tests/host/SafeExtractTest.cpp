// torva extract changes nothing but its own output, as a user meets it:
// a link on the way is named and never followed, the image being read is
// never overwritten, folder dates go only onto real folders inside the
// destination, and the last line tells what became of existing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "HostRun.h"
#include "support/ImageWriter.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

long long TimeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mtime;
}

class SafeExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    IsoImage image;
    IsoNode docs = IsoDir("DOCS", {IsoFile("A.TXT;1", "a"), IsoDir("SUB", {IsoFile("B.TXT;1", "b")})});
    docs.date = IsoDate{2001, 2, 3, 4, 5, 6, 0};
    docs.children[1].date = IsoDate{2002, 2, 3, 4, 5, 6, 0};
    image.root.children = {docs, IsoFile("TOP.TXT;1", "top")};
    WriteFile(m_dir / "disc.iso", WriteImage(image));
    MakeDirs(m_dir / "elsewhere");
    WriteFile(m_dir / "elsewhere/victim", "victim");
    m_nElsewhere = TimeOf(m_dir / "elsewhere");
  }
  CHostResult Torva(const std::string& args) { return RunHost(m_dir, args); }

  TempDir m_dir;
  long long m_nElsewhere = 0;
};

// The link is named once, with the files below it counted; nothing is made
// where it leads and its target keeps its time.
TEST_F(SafeExtract, ALinkOnTheWayIsNamedAndNotFollowed) {
  for (const char* pszLink : {"out/DOCS", "out/DOCS/SUB"}) {
    SCOPED_TRACE(pszLink);
    fs::remove_all(m_dir / "out");
    MakeDirs(fs::path(m_dir / pszLink).parent_path().string());
    ASSERT_EQ(symlink((m_dir / "elsewhere").c_str(), (m_dir / pszLink).c_str()), 0);
    const CHostResult result = Torva("extract disc.iso -o out");
    EXPECT_EQ(result.nStatus, 1);
    const std::string files = std::string(pszLink) == "out/DOCS" ? "2 files" : "1 file";
    EXPECT_EQ(result.err,
              std::string("torva: ") + pszLink + " is a link: not followed\ntorva: " + files + " not extracted\n");
    EXPECT_EQ(FolderListing(m_dir / "elsewhere"), "f victim 6\n");
    EXPECT_EQ(TimeOf(m_dir / "elsewhere"), m_nElsewhere);
    EXPECT_EQ(ReadFile(m_dir / "out/TOP.TXT"), "top");
  }
}

// The folder the host makes for a named directory is no more taken
// through a link than the plug-in's own.
TEST_F(SafeExtract, ANamedDirectorysFolderIsNotALink) {
  MakeDirs(m_dir / "out");
  ASSERT_EQ(symlink((m_dir / "elsewhere").c_str(), (m_dir / "out/DOCS").c_str()), 0);
  const CHostResult result = Torva("extract disc.iso DOCS TOP.TXT -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: out/DOCS is a link: not followed\n");
  EXPECT_EQ(FolderListing(m_dir / "elsewhere"), "f victim 6\n");
  EXPECT_EQ(TimeOf(m_dir / "elsewhere"), m_nElsewhere);
  EXPECT_EQ(ReadFile(m_dir / "out/TOP.TXT"), "top");
}

// Without folders a file that cannot be created is named itself: the
// directories of the image are no folders on disk.
TEST_F(SafeExtract, FlatFailuresNameTheFile) {
  MakeDirs(m_dir / "out/A.TXT/inside");
  const CHostResult result = Torva("extract disc.iso -o out --flat --overwrite");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: out/A.TXT: cannot create the file: is a directory\ntorva: 1 file not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "out/B.TXT"), "b");
}

// A user's file where a folder goes keeps its time.
TEST_F(SafeExtract, FolderDatesGoOnlyOntoRealFolders) {
  MakeDirs(m_dir / "out/DOCS");
  WriteFile(m_dir / "out/DOCS/SUB", "mine");
  const long long nMine = TimeOf(m_dir / "out/DOCS/SUB");
  const CHostResult result = Torva("extract disc.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(TimeOf(m_dir / "out/DOCS/SUB"), nMine);
  EXPECT_EQ(ReadFile(m_dir / "out/DOCS/SUB"), "mine");
  EXPECT_NE(TimeOf(m_dir / "out/DOCS"), nMine);
}

// The image itself, a second name of it, in the destination with
// --overwrite: refused by name, kept whole, and the rest extracted.
TEST_F(SafeExtract, TheImageBeingReadIsNeverOverwritten) {
  IsoImage image;
  image.root.children = {IsoFile("SELF.ISO;1", "inner"), IsoFile("TWIN.ISO;1", "twin"), IsoFile("Z.TXT;1", "z")};
  const std::string bytes = WriteImage(image);
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "out/SELF.ISO", bytes);
  ASSERT_EQ(link((m_dir / "out/SELF.ISO").c_str(), (m_dir / "out/TWIN.ISO").c_str()), 0);
  const CHostResult result = Torva("extract out/SELF.ISO -o out --overwrite");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: out/TWIN.ISO: refusing to overwrite the image being read\n"
            "torva: out/SELF.ISO: refusing to overwrite the image being read\n"
            "torva: 2 files not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "out/SELF.ISO"), bytes);
  EXPECT_EQ(ReadFile(m_dir / "out/Z.TXT"), "z");
}

// A hard link to a file outside the destination keeps its content when its
// name in the destination is replaced; the summary counts it.
TEST_F(SafeExtract, ReplacingLeavesHardLinksAloneAndIsCounted) {
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "keep.txt", "mine");
  ASSERT_EQ(link((m_dir / "keep.txt").c_str(), (m_dir / "out/TOP.TXT").c_str()), 0);
  const CHostResult result = Torva("extract disc.iso -o out --overwrite --verbose");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(m_dir / "keep.txt"), "mine");
  EXPECT_EQ(ReadFile(m_dir / "out/TOP.TXT"), "top");
  EXPECT_NE(result.err.find("torva: 3 files written into out in "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" (1 replaced)\n"), std::string::npos) << result.err;
}

// Kept and skipped files are told on the last line.
TEST_F(SafeExtract, TheLastLineCountsKeptAndSkippedFiles) {
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "out/TOP.TXT", "old");
  MakeDirs(m_dir / "out/DOCS");
  WriteFile(m_dir / "out/DOCS/SUB", "in the way");
  const CHostResult result = Torva("extract disc.iso -o out --skip-existing --verbose");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_NE(result.err.find("torva: 1 file written into out in "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("; 1 existing file kept; 1 file skipped\n"), std::string::npos) << result.err;
}

}  // namespace
