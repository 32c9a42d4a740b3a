// torva extract as a user meets it: recorded times on the files and
// folders written, items that land on one path, the question about an
// existing file, the progress bar in a narrow terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "HostRun.h"
#include "support/ImageWriter.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

// Modification times, in seconds, of everything below a folder.
std::map<std::string, long long> TimesBelow(const std::string& folder) {
  std::map<std::string, long long> times;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    EXPECT_EQ(stat(entry.path().c_str(), &status), 0);
    times[fs::relative(entry.path(), folder).string()] = status.st_mtime;
  }
  return times;
}

long long TimeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mtime;
}

class ExtractRunTest : public ::testing::Test {
 protected:
  std::string Q(const std::string& text) { return ShellQuote(text); }
  TempDir m_dir;
};

// A tree with known dates, set in one zone, written into images in another
// (genisoimage records the local time with its offset, xorriso its own way),
// extracted in a third: every file and folder gets its source's time.
TEST_F(ExtractRunTest, FilesAndFoldersGetTheTimesTheImageRecords) {
  const std::string src = m_dir / "src";
  MakeDirs(src + "/docs/sub");
  MakeDirs(src + "/empty");
  WriteFile(src + "/docs/a.txt", "a");
  WriteFile(src + "/docs/sub/b.txt", std::string(10000, 'b'));
  WriteFile(src + "/c.txt", "");
  const char* const dates[][2] = {{"docs/a.txt", "2001-02-03 04:05:06"}, {"docs/sub/b.txt", "1999-07-08 23:59:59"},
                                  {"c.txt", "2024-02-29 12:00:00"},      {"docs/sub", "2005-05-05 05:05:05"},
                                  {"docs", "2006-06-06 06:06:06"},       {"empty", "1995-01-01 00:00:00"}};
  for (const auto& date : dates)
    ASSERT_EQ(torva_test::Run("TZ=America/New_York touch -d " + Q(date[1]) + " " + Q(src + "/" + date[0])), 0);
  const std::map<std::string, long long> expected = TimesBelow(src);

  for (const std::string tool : {"genisoimage", "xorriso"}) {
    SCOPED_TRACE(tool);
    const std::string image = m_dir / (tool + ".iso");
    const std::string make = tool == "xorriso" ? "xorriso -as mkisofs" : tool;
    ASSERT_EQ(torva_test::Run("TZ=Asia/Tokyo " + make + " -quiet -J -o " + Q(image) + " " + Q(src) + " 2>/dev/null"),
              0);
    const std::string out = m_dir / ("out-" + tool);
    CHostResult result = RunHost(m_dir, "extract " + Q(image) + " -o " + Q(out), "TZ=Europe/Paris");
    ASSERT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(TimesBelow(out), expected);

    // A named directory's own folder too.
    result = RunHost(m_dir, "extract " + Q(image) + " docs -o " + Q(out + "-docs"), "TZ=UTC");
    ASSERT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(TimeOf(out + "-docs/docs"), expected.at("docs"));
    EXPECT_EQ(TimeOf(out + "-docs/docs/sub/b.txt"), expected.at("docs/sub/b.txt"));
  }
  // genisoimage writes Tokyo's time with its offset: the listing shows the
  // moment in the viewer's zone, as the source's own listing would, and
  // --utc in UTC; the JSON keeps the time as recorded, with that offset.
  CHostResult result = RunHost(m_dir, "list " + Q(m_dir / "genisoimage.iso") + " docs/a.txt", "TZ=America/New_York");
  EXPECT_NE(result.out.find("  2001-02-03 04:05:06  "), std::string::npos) << result.out;
  result = RunHost(m_dir, "list --utc " + Q(m_dir / "genisoimage.iso") + " docs/a.txt", "TZ=America/New_York");
  EXPECT_NE(result.out.find("  2001-02-03 09:05:06  "), std::string::npos) << result.out;
  result = RunHost(m_dir, "list --json " + Q(m_dir / "genisoimage.iso") + " docs/a.txt");
  EXPECT_NE(result.out.find("\"date\":\"2001-02-03T18:05:06+09:00\""), std::string::npos) << result.out;

  // --no-times leaves the time of the extraction.
  const long long nBefore = static_cast<long long>(time(nullptr)) - 1;
  result = RunHost(m_dir, "extract --no-times " + Q(m_dir / "xorriso.iso") + " -o notimes");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  for (const auto& [path, nTime] : TimesBelow(m_dir / "notimes")) EXPECT_GE(nTime, nBefore) << path;
}

// Records with offsets of their own, and dates that are no dates: a file
// gets its record's moment; folders take the zone of the first file.
TEST_F(ExtractRunTest, EachRecordsOffsetMakesTheMoment) {
  IsoNode east = IsoFile("EAST.TXT;1", "e");
  east.date = IsoDate{2010, 1, 1, 9, 0, 0, 36};  // 09:00 at +09:00 is 00:00 UTC
  IsoNode west = IsoFile("WEST.TXT;1", "w");
  west.date = IsoDate{2009, 12, 31, 19, 0, 0, -20};  // 19:00 at -05:00 is 00:00 UTC
  IsoNode none = IsoFile("NONE.TXT;1", "n");
  none.date = IsoDate{1900, 0, 0, 0, 0, 0, 0};
  IsoNode folder = IsoDir("DIR", {});
  folder.date = IsoDate{2010, 1, 1, 9, 0, 0, 0};
  IsoImage image;
  image.root.children = {folder, none, west, east};
  WriteFile(m_dir / "zones.iso", WriteImage(image));
  const long long nBefore = static_cast<long long>(time(nullptr)) - 1;
  const CHostResult result = RunHost(m_dir, "extract zones.iso -o out");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  constexpr long long MIDNIGHT_2010 = 1262304000;
  EXPECT_EQ(TimeOf(m_dir / "out/EAST.TXT"), MIDNIGHT_2010);
  EXPECT_EQ(TimeOf(m_dir / "out/WEST.TXT"), MIDNIGHT_2010);
  EXPECT_GE(TimeOf(m_dir / "out/NONE.TXT"), nBefore);
  // The first file extracted is EAST.TXT (the plug-in links files in front).
  EXPECT_EQ(TimeOf(m_dir / "out/DIR"), MIDNIGHT_2010);
}

// Two items of one run that land on one path: the first stays, the second
// is reported as what it is, whatever the policy for existing files.
TEST_F(ExtractRunTest, ItemsThatLandOnOnePathAreReported) {
  IsoImage image;
  image.bJoliet = true;
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "\xe2\x82\xac";  // 300 bytes in UTF-8, cut at 255
  IsoNode long1 = IsoFile("L1;1", "1"), long2 = IsoFile("L2;1", "2");
  long1.jolietName = Ucs2Be(longName + "1");
  long2.jolietName = Ucs2Be(longName + "2");
  image.root.children = {IsoDir("a", {IsoFile("readme.txt;1", "first")}),
                         IsoDir("b", {IsoFile("readme.txt;1", "second")}), long1, long2};
  WriteFile(m_dir / "same.iso", WriteImage(image));
  std::string cut;
  for (int i = 0; i < 85; ++i) cut += "\xe2\x82\xac";

  for (const char* policy : {"", "--overwrite ", "--skip-existing "}) {
    SCOPED_TRACE(policy);
    const std::string out = std::string("out") + policy;
    CHostResult result = RunHost(m_dir, "extract --flat " + std::string(policy) + "same.iso -o " + Q(out));
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_NE(result.err.find("torva: " + out + "/readme.txt: another item of the image already went there\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("torva: " + out + "/" + cut + ": another item of the image already went there\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("kept"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("torva: 2 files not extracted\n"), std::string::npos) << result.err;
  }
  // Named files, and the primary tree's '?' that becomes '~' beside a '~'.
  CHostResult result = RunHost(m_dir, "extract same.iso a/readme.txt b/readme.txt -o named");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: named/readme.txt: another item of the image already went there\n"
            "torva: 1 file not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "named/readme.txt"), "first");
  // Separators in a name become '_' on disk, where another name may be.
  IsoNode slash = IsoFile("S1;1", "slash"), underscore = IsoFile("S2;1", "underscore");
  slash.jolietName = Ucs2Be("back\\slash.txt");
  slash.date = IsoDate{2010, 1, 1, 9, 0, 0, 36};
  underscore.jolietName = Ucs2Be("back_slash.txt");
  IsoImage separators;
  separators.bJoliet = true;
  separators.root.children = {underscore, slash};
  WriteFile(m_dir / "slash.iso", WriteImage(separators));
  result = RunHost(m_dir, "extract slash.iso -o slash");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err.rfind("torva: slash/back_slash.txt: another item of the image already went there\n", 0), 0u)
      << result.err;
  EXPECT_EQ(ReadFile(m_dir / "slash/back_slash.txt"), "slash");
  EXPECT_EQ(TimeOf(m_dir / "slash/back_slash.txt"), 1262304000);
  IsoImage tilde;
  tilde.root.children = {IsoFile("A~B;1", "tilde"), IsoFile("A?B;1", "query")};
  WriteFile(m_dir / "tilde.iso", WriteImage(tilde));
  result = RunHost(m_dir, "extract tilde.iso -o tilde");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_NE(result.err.find("torva: tilde/A~B: another item of the image already went there\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(m_dir / "tilde/A~B"), "query");  // the first in the plug-in's order
}

// Folders whose names come to one on disk share it: a file of the second
// that lands on one of the first's is reported, however far the walk went
// in between, and whichever folder above is the one that shares its name.
TEST_F(ExtractRunTest, FoldersThatShareANameOnDiskAreReported) {
  const auto named = [](IsoNode node, const std::string& name) {
    node.jolietName = Ucs2Be(name);
    return node;
  };
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {
      named(IsoDir("P1", {IsoDir("SUB", {IsoDir("A", {IsoFile("README.TXT;1", "first")}),
                                         IsoDir("B", {IsoFile("OTHER.TXT;1", "other")})})}),
            "p\\q"),
      named(IsoDir("P2", {IsoDir("SUB", {IsoDir("A", {IsoFile("README.TXT;1", "second")})})}), "p_q"),
      named(IsoDir("X1", {IsoFile("README.TXT;1", "third")}), "x\\y"),
      named(IsoDir("X2", {IsoFile("README.TXT;1", "fourth")}), "x_y")};
  WriteFile(m_dir / "shared.iso", WriteImage(image));
  const CHostResult result = RunHost(m_dir, "extract shared.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: out/x\\y/README.TXT: another item of the image already went there\n"
            "torva: out/p\\q/SUB/A/README.TXT: another item of the image already went there\n"
            "torva: 2 files not extracted\n");
  // The plug-in links files in front: the later folder of each pair comes first.
  EXPECT_EQ(ReadFile(m_dir / "out/p_q/SUB/A/README.TXT"), "second");
  EXPECT_EQ(ReadFile(m_dir / "out/x_y/README.TXT"), "fourth");
}

// Patterns choose what to extract; each match lands under its own name.
TEST_F(ExtractRunTest, PatternsChooseTheItems) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoDir("docs", {IsoFile("a.txt;1", "a"), IsoFile("b.md;1", "b"), IsoDir("sub", {})}),
                         IsoFile("top.txt;1", "t")};
  WriteFile(m_dir / "pick.iso", WriteImage(image));
  CHostResult result = RunHost(m_dir, "extract pick.iso 'docs/*' -o all");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_TRUE(fs::is_directory(m_dir / "all/sub"));
  EXPECT_EQ(ReadFile(m_dir / "all/a.txt"), "a");
  EXPECT_EQ(ReadFile(m_dir / "all/b.md"), "b");
  result = RunHost(m_dir, "extract pick.iso '*.txt' '*/*.txt' '*.none' -o txt");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: nothing matches *.none in pick.iso\n");
  EXPECT_EQ(ReadFile(m_dir / "txt/top.txt"), "t");
  EXPECT_EQ(ReadFile(m_dir / "txt/a.txt"), "a");
  EXPECT_FALSE(fs::exists(m_dir / "txt/b.md"));
}

// With standard error redirected the question still goes to the terminal;
// without a terminal to ask on, existing files are kept and reported.
TEST_F(ExtractRunTest, QuestionGoesToTheTerminalWhenStandardErrorIsRedirected) {
  IsoImage image;
  image.root.children = {IsoFile("ONE.TXT;1", "from the image")};
  WriteFile(m_dir / "ask.iso", WriteImage(image));
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "out/ONE.TXT", "old");
  CHostResult result = RunHostOnTerminal(m_dir, "extract ask.iso -o out 2>err.txt", "y\n", 80);
  EXPECT_EQ(result.nStatus, 0) << result.out;
  EXPECT_NE(result.out.find("Overwrite out/ONE.TXT? [y]es"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(m_dir / "err.txt"), "");
  EXPECT_EQ(ReadFile(m_dir / "out/ONE.TXT"), "from the image");

  WriteFile(m_dir / "out/ONE.TXT", "old");
  const std::string command =
      "cd " + Q(m_dir.Path()) + " && script -qec " +
      Q("setsid -w env LC_ALL=C.UTF-8 " + Q(TORVA_BINARY) + " extract ask.iso -o out 2>err.txt") + " /dev/null <" +
      Q(m_dir / "answers") + " >/dev/null 2>&1";
  EXPECT_EQ(torva_test::Run(command), 1);
  const std::string err = ReadFile(m_dir / "err.txt");
  EXPECT_NE(err.find("kept 1 existing file"), std::string::npos) << err;
  EXPECT_EQ(err.find("Overwrite"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(m_dir / "out/ONE.TXT"), "old");
}

// The question shows both files; the end of input answers no for this file
// and every later one, said once.
TEST_F(ExtractRunTest, QuestionShowsBothFilesAndEndOfInputKeepsThem) {
  IsoNode one = IsoFile("ONE.TXT;1", "from the image");
  one.date = IsoDate{2010, 1, 1, 9, 0, 0, 36};
  IsoImage image;
  image.root.children = {IsoFile("TWO.TXT;1", "2"), one};
  WriteFile(m_dir / "ask.iso", WriteImage(image));
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "out/ONE.TXT", "old");
  WriteFile(m_dir / "out/TWO.TXT", "old");
  ASSERT_EQ(torva_test::Run("touch -d '2020-05-06 07:08:09 UTC' " + Q(m_dir / "out/ONE.TXT")), 0);

  CHostResult result = RunHostOnTerminal(m_dir, "extract ask.iso -o out", "y\nn\n", 80, "TZ=UTC");
  EXPECT_EQ(result.nStatus, 0) << result.out;
  EXPECT_NE(result.out.find("out/ONE.TXT exists already.\n"
                            "  on disk:    3 bytes, modified 2020-05-06 07:08:09\n"
                            "  from image: 14 bytes, modified 2010-01-01 00:00:00\n"
                            "Overwrite out/ONE.TXT? [y]es, [n]o, [A]ll, [N]one, [q]uit "),
            std::string::npos)
      << result.out;
  EXPECT_EQ(ReadFile(m_dir / "out/ONE.TXT"), "from the image");

  WriteFile(m_dir / "out/ONE.TXT", "old");
  result = RunHostOnTerminal(m_dir, "extract ask.iso -o out", "", 80, "TZ=UTC");
  EXPECT_EQ(result.nStatus, 1) << result.out;
  const size_t nFirst = result.out.find("Overwrite ");
  ASSERT_NE(nFirst, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Overwrite ", nFirst + 1), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("torva: end of input: keeping out/ONE.TXT and every later existing file\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("torva: kept 2 existing files"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(m_dir / "out/ONE.TXT"), "old");
  EXPECT_EQ(ReadFile(m_dir / "out/TWO.TXT"), "old");

  // The last line counts what became of the existing files, and a quit.
  result = RunHostOnTerminal(m_dir, "extract ask.iso -o out", "y\nn\n", 80, "TZ=UTC");
  EXPECT_NE(result.out.find(" (1 replaced); 1 existing file kept\n"), std::string::npos) << result.out;
  WriteFile(m_dir / "out/ONE.TXT", "old");
  result = RunHostOnTerminal(m_dir, "extract ask.iso -o out", "q\n", 80, "TZ=UTC");
  EXPECT_EQ(result.nStatus, 1) << result.out;
  EXPECT_NE(result.out.find("; quit at a question\n"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(m_dir / "out/ONE.TXT"), "old");
}

// The bar never wraps: in a narrow terminal it drops fields, then shrinks
// and goes. With --verbose each file's line comes above it, once the file
// is written.
TEST_F(ExtractRunTest, ProgressBarFitsNarrowTerminals) {
  IsoImage image;
  for (int i = 0; i < 30; ++i)
    image.root.children.push_back(IsoFile("FILE" + std::to_string(i) + ".BIN;1", std::string(50000, 'x')));
  WriteFile(m_dir / "many.iso", WriteImage(image));
  for (const int nColumns : {80, 39, 30, 12, 5}) {
    SCOPED_TRACE(nColumns);
    const std::string out = "out" + std::to_string(nColumns);
    const CHostResult result = RunHostOnTerminal(m_dir, "extract many.iso -o " + out, "", nColumns);
    EXPECT_EQ(result.nStatus, 0) << result.out;
    std::string bar;
    for (const std::string& line : SplitLines(result.out)) {
      if (line.rfind("torva: ", 0) == 0) continue;
      size_t nStart = 0;
      for (size_t nEnd; (nEnd = line.find('\r', nStart)) != std::string::npos || nStart < line.size();) {
        if (nEnd == std::string::npos) nEnd = line.size();
        const std::string piece = line.substr(nStart, nEnd - nStart);
        EXPECT_LT(piece.size(), static_cast<size_t>(nColumns)) << piece;
        if (piece.find("100%") != std::string::npos) bar = piece;
        nStart = nEnd + 1;
      }
    }
    EXPECT_NE(bar.find("100%"), std::string::npos) << result.out;
    EXPECT_EQ(bar.find('[') != std::string::npos, nColumns >= 30) << bar;
    EXPECT_EQ(bar.find("files") != std::string::npos, nColumns >= 80) << bar;
  }
  const CHostResult result = RunHostOnTerminal(m_dir, "extract -v many.iso FILE7.BIN FILE12.BIN -o verbose", "");
  EXPECT_EQ(result.nStatus, 0) << result.out;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0].substr(lines[0].rfind('\r') + 1), "verbose/FILE7.BIN") << result.out;
  EXPECT_EQ(lines[1].substr(lines[1].rfind('\r') + 1), "verbose/FILE12.BIN") << result.out;
  EXPECT_NE(lines[2].find("100%"), std::string::npos) << result.out;
  EXPECT_EQ(lines[3].rfind("torva: 2 files written into verbose in ", 0), 0u) << result.out;
  const CHostResult one = RunHostOnTerminal(m_dir, "extract many.iso FILE7.BIN -o one", "");
  EXPECT_NE(one.out.find("torva: 1 file written into one in "), std::string::npos) << one.out;
}

}  // namespace
