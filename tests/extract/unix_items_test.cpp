// Rock Ridge images of real tools extracted on POSIX: permission bits,
// symbolic links and special files as the volume records them.
//
// Recipe: an executable file (0755), a private one (0600), a folder of
// 0750 and a sticky one of 1777, links to a file, to a folder, up with
// "..", to an absolute path outside the destination and to nothing, and a
// FIFO; written with genisoimage -R and with xorriso, with and without
// Joliet beside them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ExtractFixture.h"

namespace {

using namespace torva_test;

struct Writer {
  const char* pszTool;
  std::vector<std::string> args;
};

const Writer WRITERS[] = {
    {"genisoimage", {"-R"}},
    {"genisoimage", {"-R", "-J"}},
    {"xorriso", {}},
    {"xorriso", {"-J"}},
};

uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
  return st.st_mode & 07777;
}

std::string LinkOf(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "(no link)" : std::string(target, static_cast<size_t>(n));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class UnixItems : public CExtractTest {
 protected:
  void SetUp() override {
    m_nOldUmask = umask(022);
    AddFile("exe", "#!/bin/sh\n");
    AddFile("private", "p");
    AddFile("dir/f", "f");
    AddFolder("sticky");
    AddFile("outside/target.txt", "keep");
    chmod((Source() + "/exe").c_str(), 0755);
    chmod((Source() + "/private").c_str(), 0600);
    chmod((Source() + "/dir").c_str(), 0750);
    chmod((Source() + "/sticky").c_str(), 01777);
    m_outside = m_dir / "src/outside/target.txt";
    const std::pair<const char*, std::string> links[] = {
        {"lfile", "exe"}, {"ldir", "dir"}, {"dir/lup", "../exe"}, {"labs", m_outside}, {"dangling", "nowhere"},
    };
    for (const auto& [pszName, target] : links)
      ASSERT_EQ(symlink(target.c_str(), (Source() + "/" + pszName).c_str()), 0);
    ASSERT_EQ(mkfifo((Source() + "/fifo").c_str(), 0644), 0);
  }
  void TearDown() override {
    umask(m_nOldUmask);
    CExtractTest::TearDown();
  }
  void Build(const Writer& writer) {
    TORVA_CloseFile();
    std::remove(ImagePath().c_str());
    MakeIso(Source(), ImagePath(), writer.args, writer.pszTool);
    OpenImage(ImagePath());
  }
  std::string m_outside;
  mode_t m_nOldUmask = 022;
};

TEST_F(UnixItems, ModesLinksAndSpecialFiles) {
  for (const Writer& writer : WRITERS) {
    SCOPED_TRACE(std::string(writer.pszTool) + (writer.args.empty() ? "" : " " + writer.args.back()));
    Build(writer);
    ClearDest();
    m_host.m_calls.clear();
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(ModeOf(Out("exe")), 0755u);
    EXPECT_EQ(ModeOf(Out("private")), 0600u);
    EXPECT_EQ(ModeOf(Out("dir")), 0750u);
    EXPECT_EQ(ModeOf(Out("dir/f")), 0644u);
    // Less the umask; the sticky bit only for root.
    EXPECT_EQ(ModeOf(Out("sticky")), geteuid() == 0 ? 01755u : 0755u);
    EXPECT_EQ(LinkOf(Out("lfile")), "exe");
    EXPECT_EQ(LinkOf(Out("ldir")), "dir");
    EXPECT_EQ(LinkOf(Out("dir/lup")), "../exe");
    EXPECT_EQ(LinkOf(Out("labs")), m_outside);
    EXPECT_EQ(LinkOf(Out("dangling")), "nowhere");
    // Nothing went through a link: not to its target, not to nowhere.
    EXPECT_FALSE(Exists(Out("nowhere")));
    EXPECT_EQ(ReadFile(m_outside), "keep");
    EXPECT_FALSE(Exists(Out("fifo")));
    EXPECT_EQ(m_host.CountOf(EXTRACT_SPECIAL_FILE), 1);
    ASSERT_EQ(m_host.CallsFor("fifo").size(), 1u);
    EXPECT_EQ(m_host.CallsFor("fifo")[0].nCode, EXTRACT_SPECIAL_FILE);
    EXPECT_EQ(m_host.CallsFor("lfile").size(), 1u);
  }
}

// A stop answered for a special file ends the directory that holds it, as
// for any file: nothing more of it is written, its links included, and
// the walk goes on in the directory around it. At the top of the walk
// that ends the extraction.
TEST_F(UnixItems, AStopAtASpecialFileEndsItsDirectory) {
  ASSERT_EQ(mkfifo((Source() + "/dir/pipe").c_str(), 0644), 0);
  AddFile("dir/g", "g");
  Build(WRITERS[2]);
  for (const char* pszSpecial : {"pipe", "fifo"}) {
    SCOPED_TRACE(pszSpecial);
    ClearDest();
    m_host.m_calls.clear();
    m_host.SetRule([&](const CallbackCall& call) {
      return call.nCode == EXTRACT_SPECIAL_FILE && call.name == pszSpecial ? ANSWER_STOP : 0;
    });
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    const auto stop = std::find_if(m_host.m_calls.begin(), m_host.m_calls.end(),
                                   [&](const CallbackCall& call) { return call.name == pszSpecial; });
    ASSERT_NE(stop, m_host.m_calls.end());
    std::vector<std::string> after;
    for (auto it = stop + 1; it != m_host.m_calls.end(); ++it) after.push_back(it->name);
    EXPECT_FALSE(Exists(Out(pszSpecial)));
    if (std::string(pszSpecial) == "fifo") {
      EXPECT_EQ(after, std::vector<std::string>());
      EXPECT_EQ(LinkOf(Out("lfile")), "(no link)");
    } else {
      for (const char* pszSibling : {"f", "g", "lup"})
        EXPECT_EQ(std::count(after.begin(), after.end(), pszSibling), 0) << pszSibling;
      EXPECT_EQ(LinkOf(Out("dir/lup")), "(no link)");
      EXPECT_EQ(LinkOf(Out("lfile")), "exe");
    }
  }
}

// The host sees a link as a file of 0 bytes whose target follows its name.
TEST_F(UnixItems, RecordsAndTotals) {
  for (const Writer& writer : WRITERS) {
    SCOPED_TRACE(std::string(writer.pszTool) + (writer.args.empty() ? "" : " " + writer.args.back()));
    Build(writer);
    const ItemRecord* pLink = Item("dir/lup");
    ASSERT_NE(pLink, nullptr);
    EXPECT_EQ(pLink->byReserved, ITEM_LINK);
    EXPECT_EQ(pLink->dwSize, 0u);
    EXPECT_STREQ(pLink->szName + std::strlen(pLink->szName) + 1, "../exe");
    EXPECT_EQ(Item("fifo")->byReserved, ITEM_SPECIAL);
    EXPECT_EQ(Item("exe")->byReserved, ITEM_PLAIN);
    EXPECT_EQ(Item("dir")->byReserved, ITEM_PLAIN);
    uint32_t nFiles = 0, nBytes = 0;
    ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    // exe, private, dir/f, target.txt, five links and the FIFO.
    EXPECT_EQ(nFiles, 10u);
    EXPECT_EQ(nBytes, 10u + 1 + 1 + 4);
  }
}

// A second extraction over the first replaces the links as links, and
// writes the files they name in place, never through them.
TEST_F(UnixItems, ReplacedLinksStayLinks) {
  Build(WRITERS[2]);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  WriteFile(Out("exe"), "changed");
  ASSERT_EQ(Extract(nullptr), RESULT_OK);  // the host answers 0: replace
  EXPECT_EQ(LinkOf(Out("lfile")), "exe");
  EXPECT_EQ(LinkOf(Out("labs")), m_outside);
  EXPECT_EQ(ReadFile(Out("exe")), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(m_outside), "keep");
}

// A folder that was there keeps its own mode; one made gets the recorded
// one. Without Rock Ridge (and so without PX) files and folders get the
// modes they are made with.
TEST_F(UnixItems, ExistingFoldersAndVolumesWithoutModes) {
  Build(WRITERS[2]);
  MakeDirs(Out("dir"));
  chmod(Out("dir").c_str(), 0700);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ModeOf(Out("dir")), 0700u);
  EXPECT_EQ(ModeOf(Out("exe")), 0755u);
  TORVA_CloseFile();
  std::remove(ImagePath().c_str());
  MakeIso(Source(), ImagePath(), {"-J", "--norock"});
  OpenImage(ImagePath());
  const std::string plain = m_dir / "plain";
  MakeDirs(plain);
  ASSERT_EQ(Extract(nullptr, plain + "/"), RESULT_OK);
  EXPECT_EQ(ModeOf(plain + "/exe"), 0644u);
  EXPECT_EQ(ModeOf(plain + "/private"), 0644u);
  EXPECT_EQ(ModeOf(plain + "/dir"), 0755u);
}

// An ordinary user gets neither set-user-ID nor sticky bits, whatever the
// volume records.
TEST_F(UnixItems, NoSpecialBitsForOrdinaryUsers) {
  chmod((Source() + "/exe").c_str(), 04755);
  Build(WRITERS[0]);
  const std::string dest = m_dir / "user";
  MakeDirs(dest);
  // The ordinary user may pass through the test's folders and read the image.
  chmod(m_dir.Path().c_str(), 0777);
  chmod(dest.c_str(), 0777);
  bool bRan = false;
  const std::string modes = AsOrdinaryUser(
      [&] {
        if (Extract(nullptr, dest + "/") != RESULT_OK) return std::string("failed");
        char text[64];
        std::snprintf(text, sizeof text, "%o %o", ModeOf(dest + "/exe"), ModeOf(dest + "/sticky"));
        return std::string(text);
      },
      &bRan);
  if (!bRan) GTEST_SKIP() << "no ordinary user";
  EXPECT_EQ(modes, "755 755");
}

}  // namespace
