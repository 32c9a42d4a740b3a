// The reference host in any locale and with Rock Ridge's links: names exact
// in listings, JSON, patterns and named items whatever the user's character
// set, the terminal shown text of that set, links listed with their targets
// and made without being followed, special files reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "HostRun.h"
#include "support/ImageWriter.h"

using namespace torva_test;

namespace {

const std::string OMEGA = "\xCE\xA9mega.txt";
const std::string SIGMA = "\xCE\xA3igma.txt";
const std::string CAFE = "caf\xC3\xA9.txt";

class HostLocales : public ::testing::Test {
 protected:
  void SetUp() override {
    IsoImage image;
    image.bJoliet = true;
    const std::string names[] = {OMEGA, SIGMA, CAFE};
    for (size_t n = 0; n < 3; ++n) {
      image.root.children.push_back(IsoFile("F" + std::to_string(n) + ".TXT;1", std::to_string(n)));
      image.root.children.back().jolietName = Ucs2Be(names[n]);
    }
    WriteFile(m_dir / "greek.iso", WriteImage(image));
    const std::string locales = MakeLocale(m_dir, "en_US.ISO-8859-1", "en_US", "ISO-8859-1");
    if (!locales.empty()) m_latin1 = "LOCPATH=" + ShellQuote(locales) + " LC_ALL=en_US.ISO-8859-1";
  }
  TempDir m_dir;
  std::string m_latin1;
};

// The names of a listing's lines.
std::vector<std::string> Listed(const std::string& out) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(out)) names.push_back(line.substr(line.rfind("  ") + 2));
  return names;
}

TEST_F(HostLocales, ExactInTheCLocale) {
  for (const char* pszEnvironment : {"LC_ALL=C", "LC_ALL=POSIX"}) {
    SCOPED_TRACE(pszEnvironment);
    // The terminal of a "C" locale gets the names' bytes as they stand.
    CHostResult result = RunHost(m_dir, "list greek.iso", pszEnvironment);
    ASSERT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(Listed(result.out), (std::vector<std::string>{CAFE, SIGMA, OMEGA}));
    result = RunHost(m_dir, "list --json greek.iso", pszEnvironment);
    EXPECT_NE(result.out.find("\"name\":\"" + OMEGA + "\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"name\":\"" + SIGMA + "\""), std::string::npos) << result.out;
    result = RunHost(m_dir, "list greek.iso " + ShellQuote("\xCE\xA9*"), pszEnvironment);
    EXPECT_EQ(Listed(result.out), (std::vector<std::string>{OMEGA}));
    const std::string out = std::string("out-") + (pszEnvironment + 7);
    result = RunHost(m_dir, "extract greek.iso " + ShellQuote(OMEGA) + " " + ShellQuote(SIGMA) + " -o " + out,
                     pszEnvironment);
    ASSERT_EQ(result.nStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(m_dir / (out + "/" + OMEGA)), "0");
    EXPECT_EQ(ReadFile(m_dir / (out + "/" + SIGMA)), "1");
  }
}

// A Latin-1 terminal sees é as its own byte and '?' for what it lacks; the
// user names items in Latin-1, and the disk gets UTF-8.
TEST_F(HostLocales, ExactInALatin1Locale) {
  if (m_latin1.empty()) GTEST_SKIP() << "no Latin-1 locale (localedef, locales)";
  CHostResult result = RunHost(m_dir, "list greek.iso", m_latin1);
  ASSERT_EQ(result.nStatus, 0) << result.err;
  std::vector<std::string> listed = Listed(result.out);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"?igma.txt", "?mega.txt", "caf\xE9.txt"}));
  result = RunHost(m_dir, "list --json greek.iso", m_latin1);
  EXPECT_NE(result.out.find("\"name\":\"" + OMEGA + "\""), std::string::npos) << result.out;
  result = RunHost(m_dir, "extract greek.iso " + ShellQuote("caf\xE9.txt") + " -o named", m_latin1);
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(m_dir / ("named/" + CAFE)), "2");
  result = RunHost(m_dir, "extract greek.iso -o all", m_latin1);
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(m_dir / ("all/" + OMEGA)), "0");
  EXPECT_EQ(ReadFile(m_dir / ("all/" + SIGMA)), "1");
}

const std::string LONG_NAME = std::string(200, 'n');
const std::string LONG_TARGET = std::string(100, 't');

class HostLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string src = m_dir / "src";
    MakeDirs(src + "/dir");
    WriteFile(src + "/file.txt", "f");
    WriteFile(m_dir / "outside.txt", "outside");
    // A time the extraction must not give the file outside.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "outside.txt").c_str(), old, 0), 0);
    ASSERT_EQ(symlink("file.txt", (src + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink((m_dir / "outside.txt").c_str(), (src + "/dir/absolute").c_str()), 0);
    ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0644), 0);
    // Together more than a record holds.
    ASSERT_EQ(symlink(LONG_TARGET.c_str(), (src + "/" + LONG_NAME).c_str()), 0);
    MakeIso(src, m_dir / "links.iso", {});
  }
  TempDir m_dir;
};

TEST_F(HostLinks, ListedWithTargets) {
  CHostResult result = RunHost(m_dir, "list links.iso");
  ASSERT_EQ(result.nStatus, 0) << result.err;
  EXPECT_NE(result.out.find("  l---  dir/absolute -> " + (m_dir / "outside.txt") + "\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("           0  "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  l---  to-file -> file.txt\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  s---  pipe\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  l---  " + LONG_NAME + " -> " + LONG_TARGET + "\n"), std::string::npos) << result.out;
  result = RunHost(m_dir, "list --json links.iso to-file pipe");
  EXPECT_NE(result.out.find("\"name\":\"to-file\",\"kind\":\"link\",\"target\":\"file.txt\",\"size\":0,"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\"name\":\"pipe\",\"kind\":\"special\",\"size\":0,"), std::string::npos) << result.out;
}

// The links are made as they are, their times set on themselves; the FIFO
// is reported and not made.
TEST_F(HostLinks, ExtractedWithoutFollowing) {
  const CHostResult result = RunHost(m_dir, "extract links.iso -o out");
  EXPECT_EQ(result.nStatus, 1) << result.err;
  EXPECT_NE(result.err.find("not made: out/pipe (a device, FIFO or socket)"), std::string::npos) << result.err;
  char target[512] = {};
  ASSERT_GT(readlink((m_dir / "out/to-file").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "file.txt");
  struct stat st {};
  ASSERT_EQ(stat((m_dir / "outside.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  ASSERT_EQ(lstat((m_dir / "out/dir/absolute").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(st.st_mtime, 1000000000);
  EXPECT_NE(lstat((m_dir / "out/pipe").c_str(), &st), 0);
}

}  // namespace
