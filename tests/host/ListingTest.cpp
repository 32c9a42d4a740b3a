// torva list and info as a user sees them: golden listings of an image with
// exact dates, offsets, flags and a file of 4 GiB or more, the locale's
// order, patterns, JSON in every locale, the totals line on a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "HostRun.h"
#include "support/ImageWriter.h"

using namespace torva_test;

namespace {

class ListingTest : public ::testing::Test {
 protected:
  // Joliet names in mixed case; dates with offsets; a record that can only
  // say "4 GiB or more".
  void SetUp() override {
    IsoNode hidden = IsoFile("b.txt;1", "abc", 0x01);
    hidden.date = IsoDate{1999, 12, 31, 23, 59, 58, -20};
    IsoNode zeta = IsoFile("zeta.txt;1", "12345");
    zeta.date = IsoDate{2021, 6, 15, 21, 30, 45, 36};
    IsoNode huge = IsoFile("huge.bin;1", "");
    huge.dataLength = 0xFFFFFFFFu;
    IsoImage image;
    image.bJoliet = true;
    image.root.children = {zeta, IsoDir("Docs", {IsoFile("A.dat;1", "", 0x04), hidden}), IsoDir("Big", {huge}),
                           IsoFile("alpha 1.txt;1", std::string(1536, 'a')), IsoDir("empty")};
    WriteFile(m_dir / "disc.iso", WriteImage(image));
  }

  CHostResult List(const std::string& args, const std::string& environment = std::string()) {
    return RunHost(m_dir, "list " + args, environment);
  }

  TempDir m_dir;
};

// Dates are moments, shown in the viewer's zone (UTC here unless TZ says
// otherwise): b.txt is recorded at -05:00, zeta.txt at +09:00, the rest at
// +00:00, which the directories take from the first file.
TEST_F(ListingTest, GoldenListings) {
  const struct {
    const char* args;
    const char* environment;
    const char* expected;
  } cases[] = {
      {"disc.iso", "",
       "           -  2021-06-15 12:30:45  d---  Big/\n"
       "        >=4G  2021-06-15 12:30:45  ----  Big/huge.bin\n"
       "           -  2021-06-15 12:30:45  d---  Docs/\n"
       "           0  2021-06-15 12:30:45  --a-  Docs/A.dat\n"
       "           3  2000-01-01 04:59:58  -h--  Docs/b.txt\n"
       "        1536  2021-06-15 12:30:45  ----  alpha 1.txt\n"
       "           -  2021-06-15 12:30:45  d---  empty/\n"
       "           5  2021-06-15 12:30:45  ----  zeta.txt\n"},
      {"disc.iso Docs/b.txt zeta.txt", "TZ=Asia/Tokyo",
       "           3  2000-01-01 13:59:58  -h--  Docs/b.txt\n"
       "           5  2021-06-15 21:30:45  ----  zeta.txt\n"},
      {"--utc disc.iso Docs/b.txt zeta.txt", "TZ=Asia/Tokyo",
       "           3  2000-01-01 04:59:58  -h--  Docs/b.txt\n"
       "           5  2021-06-15 12:30:45  ----  zeta.txt\n"},
      // The plug-in's order: a directory's files in the reverse of their
      // records, then its subdirectories as it links them.
      {"--unsorted disc.iso", "",
       "        1536  2021-06-15 12:30:45  ----  alpha 1.txt\n"
       "           5  2021-06-15 12:30:45  ----  zeta.txt\n"
       "           -  2021-06-15 12:30:45  d---  empty/\n"
       "           -  2021-06-15 12:30:45  d---  Big/\n"
       "        >=4G  2021-06-15 12:30:45  ----  Big/huge.bin\n"
       "           -  2021-06-15 12:30:45  d---  Docs/\n"
       "           3  2000-01-01 04:59:58  -h--  Docs/b.txt\n"
       "           0  2021-06-15 12:30:45  --a-  Docs/A.dat\n"},
      {"-h disc.iso Big alpha*", "",
       "     -  2021-06-15 12:30:45  d---  Big/\n"
       "  >=4G  2021-06-15 12:30:45  ----  Big/huge.bin\n"
       "  1.5K  2021-06-15 12:30:45  ----  alpha 1.txt\n"},
      {"--dirs disc.iso", "TZ=America/New_York",
       "           -  2021-06-15 08:30:45  d---  Big/\n"
       "           -  2021-06-15 08:30:45  d---  Docs/\n"
       "           -  2021-06-15 08:30:45  d---  empty/\n"},
      // The date as recorded, with the offset it was recorded in, whatever TZ says.
      {"--json disc.iso Big Docs/b.txt zeta.txt", "TZ=Asia/Tokyo",
       "{\"path\":\"Big\",\"name\":\"Big\",\"kind\":\"directory\",\"size\":0,\"date\":\"2021-06-15T12:30:45+00:00\","
       "\"flags\":[]}\n"
       "{\"path\":\"Big/huge.bin\",\"name\":\"huge.bin\",\"kind\":\"file\",\"size\":null,\"sizeAtLeast\":4294967295,"
       "\"date\":\"2021-06-15T12:30:45+00:00\",\"flags\":[]}\n"
       "{\"path\":\"Docs/"
       "b.txt\",\"name\":\"b.txt\",\"kind\":\"file\",\"size\":3,\"date\":\"1999-12-31T23:59:58-05:00\","
       "\"flags\":[\"hidden\"]}\n"
       "{\"path\":\"zeta.txt\",\"name\":\"zeta.txt\",\"kind\":\"file\",\"size\":5,\"date\":\"2021-06-15T21:30:45+09:"
       "00\","
       "\"flags\":[]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CHostResult result = List(c.args, c.environment);
    EXPECT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.err, "");
  }
  // The offsets come from an extraction that can write nothing.
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path()))
    entries.insert(entry.path().filename().string());
  EXPECT_EQ(entries, (std::set<std::string>{"disc.iso", "stdout", "stderr"}));
}

// -h rounds up to one decimal below 10 and to whole units above, as ls -lh
// does for files of the same sizes.
TEST_F(ListingTest, HumanSizesAsLsGivesThem) {
  const uint32_t sizes[] = {0, 1, 1023, 1024, 1025, 1536, 10239, 10240, 10241, 1048575, 1048576, 24117248, 4294967294u};
  IsoImage image;
  MakeDirs(m_dir / "sparse");
  std::string expected;
  for (const uint32_t nSize : sizes) {
    const std::string name = "F" + std::to_string(nSize);
    IsoNode file = IsoFile(name + ";1", "");
    file.dataLength = nSize;
    image.root.children.push_back(file);
    ASSERT_EQ(torva_test::Run("truncate -s " + std::to_string(nSize) + " " + ShellQuote(m_dir / ("sparse/" + name))),
              0);
  }
  WriteFile(m_dir / "sizes.iso", WriteImage(image));
  ASSERT_EQ(torva_test::Run("cd " + ShellQuote(m_dir / "sparse") +
                            " && LC_ALL=C ls -lh | awk 'NR > 1 { print $9, $5 }' >../ls.txt"),
            0);
  const CHostResult result = List("-h sizes.iso");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  std::string listed;
  for (const std::string& line : SplitLines(result.out)) {
    std::istringstream fields(line);
    std::string size, date, time, flags, name;
    fields >> size >> date >> time >> flags >> name;
    listed += name + " " + size + "\n";
  }
  EXPECT_EQ(listed, ReadFile(m_dir / "ls.txt"));
}

TEST_F(ListingTest, InfoSaysTheTotalIsALowerBound) {
  CHostResult result = RunHost(m_dir, "info disc.iso");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_NE(result.out.find("files      5\nfolders    3\n"
                            "size       at least 4.0 GiB (at least 4294968839 bytes); files of 4 GiB or more count"),
            std::string::npos)
      << result.out;
  result = RunHost(m_dir, "info -h disc.iso Docs");
  EXPECT_NE(result.out.find("size       3\n"), std::string::npos) << result.out;
  result = RunHost(m_dir, "info --human disc.iso");
  EXPECT_NE(result.out.find("size       at least 4.1G\n"), std::string::npos) << result.out;
}

TEST_F(ListingTest, PatternsMatchPathsInTheImage) {
  const struct {
    const char* pattern;
    std::vector<std::string> paths;
  } cases[] = {
      {"'*.txt'", {"alpha 1.txt", "zeta.txt"}},  // '*' does not cross '/'
      {"'Docs/*'", {"Docs/A.dat", "Docs/b.txt"}},
      {"'*/[ab]*'", {"Docs/b.txt"}},
      {"'[!BD]*'", {"alpha 1.txt", "empty/", "zeta.txt"}},
      {"'e?pty'", {"empty/"}},
      {"'[D]ocs' 'Docs/?.*'", {"Docs/", "Docs/A.dat", "Docs/b.txt"}},
      {"'*[^a-z].txt'", {"alpha 1.txt"}},
      {"'[z'", {}},  // an unclosed '[' is itself, and nothing has it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const CHostResult result = List(std::string("disc.iso ") + c.pattern);
    std::vector<std::string> paths;
    for (const std::string& line : SplitLines(result.out)) paths.push_back(line.substr(line.rfind("  ") + 2));
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(result.nStatus, c.paths.empty() ? 2 : 0) << result.err;
  }
  // A pattern that matches nothing is named; with another match that is exit 1.
  CHostResult result = List("disc.iso 'x*'");
  EXPECT_EQ(result.nStatus, 2);
  EXPECT_EQ(result.err, "torva: nothing matches x* in disc.iso\n");
  result = List("disc.iso 'x*' zeta.txt");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: nothing matches x* in disc.iso\n");
  EXPECT_EQ(SplitLines(result.out).size(), 1u);
}

// A name that holds pattern characters names its item: the boot images'
// folder is "[BOOT]", which as a pattern would match "B", "O" or "T".
TEST_F(ListingTest, ExactNamesWinOverPatterns) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoFile("[a].txt;1", "1"), IsoFile("a.txt;1", "2")};
  WriteFile(m_dir / "brackets.iso", WriteImage(image));
  CHostResult result = List("brackets.iso '[a].txt'");
  EXPECT_EQ(result.nStatus, 0) << result.err;
  ASSERT_EQ(SplitLines(result.out).size(), 1u);
  EXPECT_NE(result.out.find("[a].txt"), std::string::npos);
  result = List("brackets.iso '[ab].txt'");
  ASSERT_EQ(SplitLines(result.out).size(), 1u);
  EXPECT_NE(result.out.find(" a.txt"), std::string::npos);
}

// The user's locale decides the order, as it does for ls and sort.
TEST_F(ListingTest, ItemsComeInTheLocalesOrder) {
  const std::vector<std::string> names = {"b.txt",
                                          "A.txt",
                                          "a.txt",
                                          "B.txt",
                                          "\xc3\x89"
                                          "clair.txt",
                                          "eclair.txt",
                                          "_x.txt",
                                          "10.txt",
                                          "9.txt"};
  IsoImage image;
  image.bJoliet = true;
  for (const std::string& name : names) image.root.children.push_back(IsoFile(name + ";1", "x"));
  WriteFile(m_dir / "names.iso", WriteImage(image));
  std::string sortInput;
  for (const std::string& name : names) sortInput += name + "\n";
  WriteFile(m_dir / "names.txt", sortInput);

  std::vector<std::string> environments = {"LC_ALL=C.UTF-8"};
  const std::string locales = MakeLocale(m_dir, "en_US.UTF-8", "en_US", "UTF-8");
  if (!locales.empty()) environments.push_back("LOCPATH=" + ShellQuote(locales) + " LC_ALL=en_US.UTF-8");
  for (const std::string& environment : environments) {
    SCOPED_TRACE(environment);
    ASSERT_EQ(
        torva_test::Run("cd " + ShellQuote(m_dir.Path()) + " && env " + environment + " sort names.txt >sorted.txt"),
        0);
    const CHostResult result = List("names.iso", environment);
    ASSERT_EQ(result.nStatus, 0) << result.err;
    std::string listed;
    for (const std::string& line : SplitLines(result.out)) listed += line.substr(line.rfind("  ") + 2) + "\n";
    EXPECT_EQ(listed, ReadFile(m_dir / "sorted.txt"));
  }
  if (locales.empty()) GTEST_SKIP() << "no en_US locale (localedef, locales)";
}

// Scripts parse the JSON as UTF-8 whatever the locale: in the "C" locale the
// plug-in gives names in Latin-1, in a Latin-1 locale as well.
TEST_F(ListingTest, JsonIsUtf8InEveryLocale) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoFile("caf\xc3\xa9 \xc3\xa0 \"midi\".txt;1", "x")};
  WriteFile(m_dir / "accents.iso", WriteImage(image));
  const std::string expected =
      "{\"path\":\"caf\xc3\xa9 \xc3\xa0 \\\"midi\\\".txt\",\"name\":\"caf\xc3\xa9 \xc3\xa0 \\\"midi\\\".txt\",";
  std::vector<std::string> environments = {"LC_ALL=C.UTF-8", "LC_ALL=C", "LC_ALL=POSIX"};
  const std::string locales = MakeLocale(m_dir, "en_US.ISO-8859-1", "en_US", "ISO-8859-1");
  if (!locales.empty()) environments.push_back("LOCPATH=" + ShellQuote(locales) + " LC_ALL=en_US.ISO-8859-1");
  for (const std::string& environment : environments) {
    SCOPED_TRACE(environment);
    const CHostResult result = List("--json accents.iso", environment);
    ASSERT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
  }
  if (locales.empty()) GTEST_SKIP() << "no Latin-1 locale (localedef, locales)";
}

// On a terminal the listing ends with its totals; in a pipe (above) and in
// JSON it does not.
TEST_F(ListingTest, TotalsLineOnATerminal) {
  const struct {
    const char* args;
    const char* last;
  } cases[] = {
      {"disc.iso", "5 files, 3 folders, at least 4.0 GiB"},
      {"disc.iso zeta.txt", "1 file, 0 folders, 5 bytes"},
      {"disc.iso Docs", "2 files, 1 folder, 3 bytes"},
      {"--dirs disc.iso", "3 folders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CHostResult result = RunHostOnTerminal(m_dir, std::string("list ") + c.args, "");
    EXPECT_EQ(result.nStatus, 0) << result.out;
    const std::vector<std::string> lines = SplitLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last) << result.out;
  }
  const CHostResult result = RunHostOnTerminal(m_dir, "list --json disc.iso", "");
  EXPECT_EQ(SplitLines(result.out).back().front(), '{') << result.out;
}

// A pipe cannot be read at any position: it is refused as such, not taken
// for a damaged image. A redirected file is fine.
TEST_F(ListingTest, PipesAreRefused) {
  const std::string run = "cd " + ShellQuote(m_dir.Path()) + " && ";
  const std::string torva = ShellQuote(TORVA_BINARY);
  EXPECT_EQ(torva_test::Run(run + "cat disc.iso | " + torva + " list /dev/stdin >out 2>err"), 2);
  EXPECT_EQ(ReadFile(m_dir / "err"),
            "torva: cannot open /dev/stdin: torva needs a file it can seek in, not a pipe or a device\n");
  EXPECT_EQ(ReadFile(m_dir / "out"), "");
  EXPECT_EQ(torva_test::Run(run + torva + " info /dev/stdin <disc.iso >out 2>err"), 0) << ReadFile(m_dir / "err");
}

// Output that cannot be written (a full disk) is said to be so, with exit
// 2, never taken for a whole one.
TEST_F(ListingTest, UnwritableOutputExitsTwo) {
  const std::string run = "cd " + ShellQuote(m_dir.Path()) + " && env LC_ALL=C.UTF-8 " + ShellQuote(TORVA_BINARY);
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {" list disc.iso", "torva: cannot write the listing\n"},
      {" list --json disc.iso", "torva: cannot write the listing\n"},
      {" info disc.iso", "torva: cannot write the information\n"},
      {" --help", "torva: cannot write to standard output\n"},
      {" extract --help", "torva: cannot write to standard output\n"},
      {" --version", "torva: cannot write to standard output\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(torva_test::Run(run + c.args + " </dev/null >/dev/full 2>err"), 2);
    EXPECT_EQ(ReadFile(m_dir / "err"), c.message);
  }
}

// info takes paths and patterns as list does; what lies below several of
// them counts once.
TEST_F(ListingTest, InfoTakesSeveralPathsAndPatterns) {
  CHostResult result = RunHost(m_dir, "info disc.iso Docs 'Docs/*.txt' '*.txt' missing");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: no missing in disc.iso\n");
  EXPECT_NE(result.out.find("item       /Docs\nitem       /Docs/b.txt\nitem       /alpha 1.txt\nitem       /zeta.txt\n"
                            "files      4\nfolders    0\nsize       1.5 KiB (1544 bytes)\n"),
            std::string::npos)
      << result.out;
  result = RunHost(m_dir, "info disc.iso 'nothing*'");
  EXPECT_EQ(result.nStatus, 2);
  EXPECT_EQ(result.err, "torva: nothing matches nothing* in disc.iso\n");
}

}  // namespace

namespace {

// Dates that cannot be are no dates: an empty column, null in JSON, and the
// extracted file keeps the time of its extraction.
TEST(ImpossibleDates, ShowNothingAndLeaveTheExtractionTime) {
  TempDir dir;
  const IsoDate dates[] = {{2021, 0, 15, 12, 0, 0, 0}, {2021, 13, 15, 12, 0, 0, 0}, {2021, 6, 0, 12, 0, 0, 0},
                           {2021, 6, 32, 12, 0, 0, 0}, {2021, 6, 15, 25, 0, 0, 0},  {1900, 0, 0, 0, 0, 0, 0}};
  IsoImage image;
  for (size_t n = 0; n < sizeof dates / sizeof dates[0]; ++n) {
    IsoNode file = IsoFile("F" + std::to_string(n) + ".TXT;1", "x");
    file.date = dates[n];
    image.root.children.push_back(file);
  }
  WriteFile(dir / "dates.iso", WriteImage(image));
  CHostResult result = RunHost(dir, "list dates.iso F0.TXT F5.TXT");
  EXPECT_EQ(result.out,
            "           1                       ----  F0.TXT\n"
            "           1                       ----  F5.TXT\n");
  result = RunHost(dir, "list --json dates.iso F3.TXT");
  EXPECT_EQ(result.out,
            "{\"path\":\"F3.TXT\",\"name\":\"F3.TXT\",\"kind\":\"file\",\"size\":1,\"date\":null,\"flags\":[]}\n");
  const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(5);
  result = RunHost(dir, "extract dates.iso -o out");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  for (size_t n = 0; n < sizeof dates / sizeof dates[0]; ++n)
    EXPECT_GE(std::filesystem::last_write_time(dir / ("out/F" + std::to_string(n) + ".TXT")), before) << n;
}

}  // namespace
