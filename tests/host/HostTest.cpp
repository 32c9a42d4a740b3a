// The torva program run as a user runs it: on images written by xorriso and
// by the test image writer, with its output, files and exit status checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "HostRun.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

// Every file below a folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

class HostTest : public ::testing::Test {
 protected:
  // One source tree and its images for the whole suite: a few folders, Joliet
  // names with accents and spaces, an empty folder, files of several sizes.
  static void SetUpTestSuite() {
    s_pDir = new TempDir;
    const std::string src = *s_pDir / "src";
    MakeDirs(src + "/docs/sub");
    MakeDirs(src + "/empty");
    MakeDirs(src + "/Ünïcode folder");
    WriteFile(src + "/docs/readme.txt", "hello\n");
    WriteFile(src + "/docs/sub/big.bin", Pattern(100000, 1));
    WriteFile(src + "/docs/sub/exact.bin", Pattern(2048, 2));
    WriteFile(src + "/Ünïcode folder/résumé été.txt", "café\n");
    WriteFile(src + "/zero.txt", "");
    WriteFile(src + "/notes.txt", Pattern(5000, 3));
    MakeIso(src, *s_pDir / "plain.iso", {"-J"});
    const std::string plain = ReadFile(*s_pDir / "plain.iso");
    WriteFile(*s_pDir / "raw1.img", Wrap(plain, Container::RawMode1));
    WriteFile(*s_pDir / "headered.img", Wrap(plain, Container::Headered));
  }
  static void TearDownTestSuite() {
    delete s_pDir;
    s_pDir = nullptr;
  }

  static std::string Src() { return *s_pDir / "src"; }
  static std::string Image(const std::string& name = "plain.iso") { return *s_pDir / name; }

  CHostResult Torva(const std::string& args, const std::string& environment = std::string()) {
    return RunHost(m_dir, args, environment);
  }
  CHostResult TorvaOnTerminal(const std::string& args, const std::string& answers) {
    return RunHostOnTerminal(m_dir, args, answers);
  }

  std::string Q(const std::string& text) { return ShellQuote(text); }

  static TempDir* s_pDir;
  TempDir m_dir;
};

TempDir* HostTest::s_pDir = nullptr;

// Every item once, each directory's items sorted by name (in C.UTF-8 by
// code point: 'Ü' after 'z'), directories among the files, each directory
// before what it holds.
TEST_F(HostTest, ListShowsEveryItemOnceSortedWithItsDirectoryFirst) {
  const CHostResult result = Torva("list " + Q(Image()));
  ASSERT_EQ(result.nStatus, 0) << result.err;
  std::vector<std::string> seen;
  for (const std::string& line : SplitLines(result.out)) {
    // size, date, time, flags, path (which may hold spaces)
    std::istringstream fields(line);
    std::string size, date, time, flags;
    fields >> size >> date >> time >> flags;
    std::string path;
    std::getline(fields >> std::ws, path);
    EXPECT_EQ(time.size(), 8u) << line;
    seen.push_back(size + " " + flags + " " + path);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"- d--- docs/", "6 ---- docs/readme.txt", "- d--- docs/sub/",
                                            "100000 ---- docs/sub/big.bin", "2048 ---- docs/sub/exact.bin",
                                            "- d--- empty/", "5000 ---- notes.txt", "0 ---- zero.txt",
                                            "- d--- Ünïcode folder/", "6 ---- Ünïcode folder/résumé été.txt"}));
}

TEST_F(HostTest, ListOfPathsShowsEachDirectoryFirst) {
  CHostResult result = Torva("list " + Q(Image()) + " docs/sub");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_NE(lines[0].find("  d---  docs/sub/"), std::string::npos) << result.out;
  EXPECT_NE(lines[1].find("  docs/sub/big.bin"), std::string::npos) << result.out;
  EXPECT_NE(lines[2].find("  docs/sub/exact.bin"), std::string::npos) << result.out;

  result = Torva("list " + Q(Image()) + " /docs/readme.txt");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(SplitLines(result.out).size(), 1u);
  EXPECT_NE(result.out.find("           6  "), std::string::npos);

  // Several paths, each once; an item below one listed before is not repeated.
  result = Torva("list " + Q(Image()) + " zero.txt docs/sub docs/sub/big.bin empty");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_NE(lines[0].find("  zero.txt"), std::string::npos) << result.out;
  EXPECT_NE(lines[1].find("  docs/sub/"), std::string::npos) << result.out;
  EXPECT_NE(lines[4].find("  empty/"), std::string::npos) << result.out;

  result = Torva("list --dirs " + Q(Image("raw1.img")));
  ASSERT_EQ(result.nStatus, 0) << result.err;
  std::vector<std::string> dirs;
  for (const std::string& line : SplitLines(result.out)) dirs.push_back(line.substr(line.rfind("  ") + 2));
  EXPECT_EQ(dirs, (std::vector<std::string>{"docs/", "docs/sub/", "empty/", "Ünïcode folder/"}));

  // What is missing is named; the rest is listed.
  result = Torva("list " + Q(Image()) + " docs/nothing");
  EXPECT_EQ(result.nStatus, 2);
  EXPECT_EQ(result.err, "torva: no docs/nothing in " + Image() + "\n");
  result = Torva("list " + Q(Image()) + " docs/nothing zero.txt");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: no docs/nothing in " + Image() + "\n");
  EXPECT_EQ(SplitLines(result.out).size(), 1u);
}

TEST_F(HostTest, JsonHasOneObjectPerItem) {
  const CHostResult result = Torva("list --json " + Q(Image()));
  ASSERT_EQ(result.nStatus, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  EXPECT_EQ(lines.size(), 10u);
  bool bFound = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    if (line.find("\"path\":\"Ünïcode folder/résumé été.txt\"") == std::string::npos) continue;
    bFound = true;
    EXPECT_NE(line.find("\"name\":\"résumé été.txt\",\"kind\":\"file\",\"size\":6,\"date\":\""), std::string::npos)
        << line;
    EXPECT_NE(line.find("\"flags\":[]"), std::string::npos) << line;
  }
  EXPECT_TRUE(bFound) << result.out;
}

// Names come from the image: control characters (a terminal's escape
// sequences among them) are shown as '?' in listings and messages, and
// JSON escapes them.
TEST_F(HostTest, ControlCharactersInNamesAreShownSafely) {
  IsoImage image;
  image.root.children = {IsoFile("\x1b[2JX\x07;1", "x")};
  WriteFile(m_dir / "escape.iso", WriteImage(image));
  CHostResult result = Torva("list escape.iso");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_NE(result.out.find("  ?[2JX?\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  result = Torva("list --json escape.iso");
  EXPECT_NE(result.out.find("\"name\":\"\\u001b[2JX\\u0007\""), std::string::npos) << result.out;
  result = Torva("extract --verbose escape.iso -o out");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ((result.out + result.err).find('\x1b'), std::string::npos);
  EXPECT_EQ(ReadFile(m_dir / "out/\x1b[2JX\x07"), "x");
}

TEST_F(HostTest, InfoGivesKindAndTotals) {
  CHostResult result = Torva("info " + Q(Image("raw1.img")));
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_NE(result.out.find("container  raw CD sectors, Mode 1"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("files      6\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("folders    4\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(107060 bytes)"), std::string::npos) << result.out;

  result = Torva("info " + Q(Image()) + " docs");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_NE(result.out.find("container  plain image"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("item       /docs\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("files      3\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("size       99.7 KiB (102054 bytes)"), std::string::npos) << result.out;

  result = Torva("info " + Q(Image("headered.img")) + " docs/readme.txt");
  EXPECT_NE(result.out.find("container  headered container (2049 bytes a sector)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("size       6 bytes (6 bytes)"), std::string::npos) << result.out;
}

// The program's release alone while the plug-in carries the same one, and
// the plug-in's beside it when that is another.
TEST_F(HostTest, VersionsOfProgramAndPlugIn) {
  const std::string own = TORVA_VERSION;
  EXPECT_EQ(Torva("--version").out, "torva " + own + "\n");
  EXPECT_EQ(Torva("--plugin nowhere.so --version").out, "torva " + own + "\n");
  EXPECT_NE(Torva("info " + Q(Image())).out.find("\ntorva      " + own + "\n"), std::string::npos);
  const std::string older = "--plugin " + Q(TORVA_OLDER_PLUGIN);
  EXPECT_EQ(Torva(older + " --version").out, "torva " + own + " (plug-in 0.9.0)\n");
  EXPECT_NE(Torva("info " + older + " " + Q(Image())).out.find("\ntorva      " + own + " (plug-in 0.9.0)\n"),
            std::string::npos);
}

TEST_F(HostTest, ExtractGivesTheSourceTreeFromEveryContainer) {
  for (const char* name : {"plain.iso", "raw1.img", "headered.img"}) {
    SCOPED_TRACE(name);
    const std::string out = m_dir / (std::string("out-") + name);
    const CHostResult result = Torva("extract " + Q(Image(name)) + " -o " + Q(out));
    EXPECT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(DiffTrees(Src(), out), "");
  }
}

TEST_F(HostTest, ExtractIntoARelativeFolderAbove) {
  MakeDirs(m_dir / "work");
  const CHostResult result = Torva("extract " + Q(Image()) + " -o work/../up/./out");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(DiffTrees(Src(), m_dir / "up/out"), "");
}

TEST_F(HostTest, OpenFailuresSayWhyAndExitTwo) {
  WriteFile(m_dir / "junk.bin", Pattern(50000, 4));
  std::string flagged = ReadFile(Image("headered.img"));
  std::string locked = flagged;
  flagged[151] = 1;
  locked.replace(3991, 32, std::string(32, 'K'));
  WriteFile(m_dir / "flagged.img", flagged);
  WriteFile(m_dir / "locked.img", locked);
  MakeDirs(m_dir / "folder.iso");
  // Sheets whose data file is not there: the file is named.
  WriteFile(m_dir / "lost.cue", "FILE \"Lost Track.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
  WriteFile(m_dir / "lost.ccd", "[CloneCD]\nVersion=3\n[Entry 0]\nSession=1\nPoint=1\nControl=4\n");
  const struct {
    std::string file, message;
  } cases[] = {
      {"lost.cue", "torva: cannot open lost.cue: the data file it names, Lost Track.bin, is not beside it\n"},
      {"lost.ccd", "torva: cannot open lost.ccd: the data file it names, lost.img, is not beside it\n"},
      {"missing.iso", "torva: cannot open missing.iso: No such file or directory\n"},
      {"folder.iso", "torva: cannot open folder.iso: it is a folder\n"},
      {"junk.bin", "torva: junk.bin is not a CD/DVD image, or its volume is damaged\n"},
      {"flagged.img", "torva: cannot open flagged.img: its headered container is flagged as not to be opened\n"},
      {"locked.img", "torva: cannot open locked.img: its headered container is locked\n"},
  };
  for (const auto& c : cases)
    for (const char* command : {"list", "info", "extract -o out"}) {
      SCOPED_TRACE(c.file + " " + command);
      const CHostResult result = Torva(std::string(command) + " " + c.file);
      EXPECT_EQ(result.nStatus, 2);
      EXPECT_EQ(result.err, c.message);
      EXPECT_EQ(result.out, "");
    }
  EXPECT_FALSE(fs::exists(m_dir / "out"));
}

TEST_F(HostTest, SecondRunKeepsOrReplacesExistingFiles) {
  ASSERT_EQ(Torva("extract " + Q(Image()) + " -o out").nStatus, 0);
  const std::string readme = m_dir / "out/docs/readme.txt";
  WriteFile(readme, "changed");

  CHostResult result = Torva("extract " + Q(Image()) + " -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_NE(result.err.find("kept 6 existing files"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(readme), "changed");

  result = Torva("extract " + Q(Image()) + " -o out --skip-existing");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(readme), "changed");

  fs::remove(m_dir / "out/notes.txt");
  result = Torva("extract " + Q(Image()) + " -o out --skip-existing");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(m_dir / "out/notes.txt"), Pattern(5000, 3));

  result = Torva("extract " + Q(Image()) + " --overwrite -o out");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(DiffTrees(Src(), m_dir / "out"), "");

  EXPECT_EQ(Torva("extract " + Q(Image()) + " --overwrite --skip-existing -o out").nStatus, 2);
}

TEST_F(HostTest, FlatPutsEveryFileIntoTheFolder) {
  const CHostResult result = Torva("extract --flat " + Q(Image()) + " -o flat");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(FilesBelow(m_dir / "flat"),
            (std::set<std::string>{"zero.txt", "notes.txt", "readme.txt", "big.bin", "exact.bin", "résumé été.txt"}));
  EXPECT_EQ(ReadFile(m_dir / "flat/big.bin"), Pattern(100000, 1));
}

TEST_F(HostTest, ExtractNamedPathsGivesFoldersOfTheirNames) {
  CHostResult result = Torva("extract " + Q(Image()) + " docs/sub 'Ünïcode folder/résumé été.txt' -o sel --verbose");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(FilesBelow(m_dir / "sel"), (std::set<std::string>{"sub/big.bin", "sub/exact.bin", "résumé été.txt"}));
  EXPECT_EQ(ReadFile(m_dir / "sel/résumé été.txt"), "café\n");
  EXPECT_NE(result.out.find("sel/sub/exact.bin\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("sel/résumé été.txt\n"), std::string::npos) << result.out;

  result = Torva("extract " + Q(Image()) + " docs empty -o sel2");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(DiffTrees(Src() + "/docs", m_dir / "sel2/docs"), "");
  EXPECT_TRUE(fs::is_directory(m_dir / "sel2/empty"));

  // Every item named is tried: a typo is reported, and the rest extracted.
  result = Torva("extract " + Q(Image()) + " nothing docs -o sel3");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: no nothing in " + Image() + "\n");
  EXPECT_EQ(DiffTrees(Src() + "/docs", m_dir / "sel3/docs"), "");
  // Nothing found at all extracts nothing.
  result = Torva("extract " + Q(Image()) + " nothing -o sel4");
  EXPECT_EQ(result.nStatus, 2);
  EXPECT_FALSE(fs::exists(m_dir / "sel4"));
}

TEST_F(HostTest, RefusedAndFailedFilesAreReportedAndTheRestExtracted) {
  IsoImage image;
  image.root.children = {IsoFile("..;1", "x"), IsoFile("..EVEN;1", "e"), IsoFile("A..B;1", "ab"),
                         IsoFile("OK;1", "ok")};
  WriteFile(m_dir / "dots.iso", WriteImage(image));
  CHostResult result = Torva("extract dots.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_NE(result.err.find("torva: refused an unsafe path: out/..\n"), std::string::npos) << result.err;
  EXPECT_EQ(FilesBelow(m_dir / "out"), (std::set<std::string>{"..EVEN", "A..B", "OK"}));

  // A named directory's folder stays inside the destination.
  image.root.children = {IsoDir("..", {IsoFile("X;1", "x")})};
  WriteFile(m_dir / "updir.iso", WriteImage(image));
  MakeDirs(m_dir / "inner");
  result = Torva("extract updir.iso .. -o inner");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: refused an unsafe directory name: ..\n");
  EXPECT_FALSE(fs::exists(m_dir / "X"));

  // A file where the folder docs should be: the folder is named once, and
  // the files below it are counted.
  MakeDirs(m_dir / "blocked");
  WriteFile(m_dir / "blocked/docs", "");
  result = Torva("extract " + Q(Image()) + " -o blocked");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: blocked/docs: cannot create the folder: not a directory\ntorva: 3 files not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "blocked/notes.txt"), Pattern(5000, 3));
}

// The name in the first question on the terminal.
std::string FirstAsked(const std::string& shown) {
  const std::string before = "Overwrite out/", after = "? [y]es, [n]o, [A]ll, [N]one, [q]uit";
  const size_t nStart = shown.find(before);
  if (nStart == std::string::npos) return std::string();
  return shown.substr(nStart + before.size(), shown.find(after, nStart) - nStart - before.size());
}

TEST_F(HostTest, TerminalAsksAboutExistingFiles) {
  ASSERT_EQ(Torva("extract " + Q(Image()) + " -o out").nStatus, 0);
  const std::set<std::string> files = FilesBelow(m_dir / "out");
  auto makeOld = [&] {
    for (const std::string& name : files) WriteFile(m_dir / ("out/" + name), "old");
  };
  // "n" keeps the first existing file; "A" replaces the next and every later one.
  makeOld();
  CHostResult result = TorvaOnTerminal("extract " + Q(Image()) + " -o out", "x\nn\nA\n");
  EXPECT_EQ(result.nStatus, 0) << result.out;
  std::string first = FirstAsked(result.out);
  ASSERT_EQ(files.count(first), 1u) << result.out;
  // The unknown answer "x" asks again.
  EXPECT_NE(result.out.find("Overwrite out/" + first, result.out.find("Overwrite out/" + first) + 1),
            std::string::npos);
  for (const std::string& name : files) EXPECT_EQ(ReadFile(m_dir / ("out/" + name)) == "old", name == first) << name;
  EXPECT_NE(result.out.find("100%"), std::string::npos) << "no progress bar: " << result.out;

  // "y" replaces the first only; "N" keeps the next and every later one.
  makeOld();
  result = TorvaOnTerminal("extract " + Q(Image()) + " -o out", "y\nN\n");
  EXPECT_EQ(result.nStatus, 0) << result.out;
  first = FirstAsked(result.out);
  for (const std::string& name : files) EXPECT_EQ(ReadFile(m_dir / ("out/" + name)) == "old", name != first) << name;

  // "q" stops: nothing after the file in question is begun.
  fs::remove_all(m_dir / "out/docs");
  result = TorvaOnTerminal("extract " + Q(Image()) + " -o out", "q\n");
  EXPECT_EQ(result.nStatus, 1) << result.out;
  EXPECT_FALSE(fs::exists(m_dir / "out/docs/readme.txt"));
}

TEST_F(HostTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Torva("").nStatus, 2);
  EXPECT_EQ(Torva("extract " + Q(Image())).nStatus, 2);
  EXPECT_EQ(Torva("list --frobnicate " + Q(Image())).nStatus, 2);
  EXPECT_EQ(Torva("info --flat " + Q(Image())).nStatus, 2);
  EXPECT_EQ(Torva("--plugin nowhere.so list " + Q(Image())).nStatus, 2);
  for (const char* command : {"", "list ", "info ", "extract "}) {
    const CHostResult result = Torva(std::string(command) + "--help");
    EXPECT_EQ(result.nStatus, 0);
    EXPECT_EQ(result.out.rfind("Usage: torva " + std::string(command), 0), 0u) << result.out;
  }
  EXPECT_EQ(Torva("--version").out.rfind("torva ", 0), 0u);
  // -h sizes in list and info; with nothing to size it asks for help.
  EXPECT_EQ(Torva("-h").out.rfind("Usage: torva COMMAND", 0), 0u);
  EXPECT_EQ(Torva("extract -h " + Q(Image()) + " -o out").nStatus, 2);
}

}  // namespace

// A read of the image failing at any point: while opening, the host says the
// volume is damaged; while finding the items, that reading failed; while
// listing, that the listing is incomplete; during the extraction, that it
// stopped. Exit 2 each time, and once no read fails, the run is whole.
TEST_F(HostTest, ReadFailureAtEveryPointExitsTwo) {
  const std::string failed = "torva: reading " + Image() + " failed";
  const std::string damaged = "torva: " + Image() + " is not a CD/DVD image, or its volume is damaged\n";
  const struct {
    std::string command, rest;
    std::set<std::string> messages;
    std::string mustSee;  // the failure that only this command meets
  } cases[] = {
      {"list", "", {damaged, failed + "; the listing is incomplete\n"}, failed + "; the listing is incomplete\n"},
      {"list", "docs/sub/big.bin", {damaged, failed + "\n"}, failed + "\n"},
      {"info", "", {damaged, failed + "\n"}, failed + "\n"},
      {"info", "docs/sub/big.bin", {damaged, failed + "\n"}, failed + "\n"},
      {"extract",
       "-o out",
       {damaged, failed + "\n", failed + "; extraction stopped\n"},
       failed + "; extraction stopped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.rest);
    const CHostResult whole = Torva(c.command + " " + Q(Image()) + " " + c.rest);
    ASSERT_EQ(whole.nStatus, 0) << whole.err;
    bool bSeen = false;
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 2000) << "the run never succeeds";
      fs::remove_all(m_dir / "out");
      const CHostResult result =
          Torva(c.command + " --plugin " + Q(TORVA_FAULTY_PLUGIN) + " " + Q(Image()) + " " + c.rest,
                "TORVA_TEST_FAIL_READ=" + std::to_string(n));
      if (result.nStatus == 0) {
        EXPECT_EQ(result.out, whole.out);
        if (c.command == "extract") {
          EXPECT_EQ(DiffTrees(Src(), m_dir / "out"), "");
        }
        break;
      }
      SCOPED_TRACE(n);
      EXPECT_EQ(result.nStatus, 2);
      EXPECT_EQ(c.messages.count(result.err), 1u) << result.err;
      bSeen = bSeen || result.err == c.mustSee;
    }
    EXPECT_TRUE(bSeen) << c.mustSee;
  }
}
