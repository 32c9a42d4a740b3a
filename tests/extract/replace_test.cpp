// Replacing makes a new file: the old one, and whatever shares it (a hard
// link outside the destination, a link, a reader holding it open), keeps
// its content until the new file is whole, and for good when it is not:
// a stop, an image that ends inside the file, a failed write or a rename
// the system refuses leave the old file and nothing beside it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include "ExtractFixture.h"
#include "platform/FaultInjection.h"

namespace torva_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t BIG = 600 * 1024;

class Replacing : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("a.txt", "new a");
    AddFile("big.bin", Pattern(BIG, 3));
    BuildImage();
  }
  void TearDown() override {
    platform::ResetFaults();
    CExtractTest::TearDown();
  }
  // What the destination holds, sorted: a temporary file left behind shows.
  std::string Names() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Dest())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& name : found) names += name + " ";
    return names;
  }
  // Extracts a.txt as an ordinary user (see AsOrdinaryUser): the export's
  // result, how often the host heard nCode, and what a.txt then holds.
  std::string ReplaceAsOrdinaryUser(int32_t nCode, bool* pbRan) {
    return AsOrdinaryUser(
        [&] {
          const int32_t nResult = Extract(Item("a.txt"));
          return std::to_string(nResult) + " " + std::to_string(m_host.CountOf(nCode)) + " " + ReadFile(Out("a.txt"));
        },
        pbRan);
  }
};

TEST_F(Replacing, AHardLinkOutsideKeepsItsContent) {
  WriteFile(m_dir / "keep.txt", "mine");
  ASSERT_EQ(link((m_dir / "keep.txt").c_str(), Out("a.txt").c_str()), 0);
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_OVERWRITE_EXISTING : 0; });
  ASSERT_EQ(Extract(Item("a.txt")), RESULT_OK);
  EXPECT_EQ(ReadFile(m_dir / "keep.txt"), "mine");
  EXPECT_EQ(ReadFile(Out("a.txt")), "new a");
  struct stat st {};
  ASSERT_EQ(stat(Out("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(Names(), "a.txt ");
}

// A reader that holds the old file open goes on reading the old bytes.
TEST_F(Replacing, AReaderOfTheOldFileReadsItToTheEnd) {
  WriteFile(Out("big.bin"), "old content");
  FILE* pOld = fopen(Out("big.bin").c_str(), "rb");
  ASSERT_NE(pOld, nullptr);
  ASSERT_EQ(Extract(Item("big.bin")), RESULT_OK);
  char buffer[32] = {};
  const size_t nRead = fread(buffer, 1, sizeof buffer, pOld);
  fclose(pOld);
  EXPECT_EQ(std::string(buffer, nRead), "old content");
  EXPECT_EQ(ReadFile(Out("big.bin")), Pattern(BIG, 3));
}

struct CutCase {
  const char* pszCase;
  int32_t nStopAt;  // stop answered to the n-th progress call, 0 for none
  long nFailWrite;  // the n-th write fails, 0 for none
};

class CutReplacements : public Replacing, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutReplacements, LeaveTheOldFileAndNothingBeside) {
  const CutCase& c = GetParam();
  WriteFile(m_dir / "keep.txt", "mine");
  ASSERT_EQ(link((m_dir / "keep.txt").c_str(), Out("big.bin").c_str()), 0);
  int nProgress = 0;
  m_host.SetRule([&](const CallbackCall& call) {
    if (call.nCode == EXTRACT_PROGRESS && ++nProgress == c.nStopAt) return ANSWER_STOP;
    return 0;
  });
  platform::RefuseKernelCopies(true);
  if (c.nFailWrite) platform::FailNthOperation(platform::FileOp::Write, c.nFailWrite);
  EXPECT_EQ(Extract(Item("big.bin")), c.nFailWrite ? RESULT_BAD_IMAGE : RESULT_OK);
  EXPECT_EQ(ReadFile(Out("big.bin")), "mine");
  EXPECT_EQ(ReadFile(m_dir / "keep.txt"), "mine");
  EXPECT_EQ(Names(), "big.bin ");
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutReplacements,
                         ::testing::Values(CutCase{"StopAtTheStart", 1, 0}, CutCase{"StopInside", 3, 0},
                                           CutCase{"FailedWrite", 0, 2}),
                         [](const ::testing::TestParamInfo<CutCase>& param) { return param.param.pszCase; });

// A new file cut by a stop keeps what was written and gives back the room
// set aside for the rest of it.
TEST_F(Replacing, ACutNewFileGivesBackItsRoom) {
  int nProgress = 0;
  m_host.SetRule(
      [&](const CallbackCall& call) { return call.nCode == EXTRACT_PROGRESS && ++nProgress == 3 ? ANSWER_STOP : 0; });
  ASSERT_EQ(Extract(Item("big.bin")), RESULT_OK);
  struct stat st {};
  ASSERT_EQ(stat(Out("big.bin").c_str(), &st), 0);
  EXPECT_LT(st.st_size, static_cast<off_t>(BIG));
  EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size) + 64 * 1024);
}

// Without leave to make entries in the folder, the old file cannot be
// replaced: it is reported with the system's code and stays.
TEST_F(Replacing, AFolderThatTakesNoEntriesKeepsTheOldFile) {
  WriteFile(Out("a.txt"), "old a");
  fs::permissions(m_dir.Path(), fs::perms::all);
  fs::permissions(Dest(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  fs::permissions(Out("a.txt"), fs::perms::all);
  bool bRan = false;
  const std::string seen = ReplaceAsOrdinaryUser(EACCES, &bRan);
  fs::permissions(Dest(), fs::perms::all);
  if (!bRan) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(seen, "1 1 old a");
  EXPECT_EQ(Names(), "a.txt ");
}

// A folder put in the old file's place while the replacement is written
// takes no file renamed over it: the host hears the system's code for the
// file after its end call, as for a file that cannot be created, and a
// stop then ends its directory (big.bin comes before a.txt). The
// replacement goes; the folder stays.
TEST_F(Replacing, ARefusedRenameIsTheFilesFailure) {
  for (const int32_t nAnswer : {0, ANSWER_STOP}) {
    SCOPED_TRACE(nAnswer);
    fs::remove_all(Dest());
    MakeDirs(Dest());
    WriteFile(Out("big.bin"), "old big");
    m_host.m_calls.clear();
    m_host.SetRule([&](const CallbackCall& call) {
      if (call.name == "big.bin" && call.nCode == EXTRACT_PROGRESS && call.nBytesDone == 0) {
        fs::remove(Out("big.bin"));
        MakeDirs(Out("big.bin"));
        WriteFile(Out("big.bin/inside"), "the user's");
      }
      return call.nCode > 0 ? nAnswer : 0;
    });
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    const std::vector<CallbackCall> calls = m_host.CallsFor("big.bin");
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front().nCode, EXTRACT_EXISTS);
    EXPECT_EQ(calls[calls.size() - 2].nBytesDone, BIG);
    EXPECT_EQ(calls.back().nCode, EISDIR);
    EXPECT_EQ(calls.back().nBytesDone, 0u);
    EXPECT_EQ(ReadFile(Out("big.bin/inside")), "the user's");
    EXPECT_EQ(Names(), nAnswer == ANSWER_STOP ? "big.bin " : "a.txt big.bin ");
  }
}

// A FIFO the user put at the place is written into, never replaced; a
// regular file that took its place after the look (here while the host
// answers the question) is not written into unasked: the host hears
// EBUSY for the file, which stays as it is.
TEST_F(Replacing, AFileThatTakesAFifosPlaceIsLeftAlone) {
  ASSERT_EQ(mkfifo(Out("a.txt").c_str(), 0600), 0);
  m_host.SetRule([&](const CallbackCall& call) {
    if (call.nCode == EXTRACT_EXISTS) {
      fs::remove(Out("a.txt"));
      WriteFile(Out("a.txt"), "the user's");
    }
    return 0;
  });
  ASSERT_EQ(Extract(Item("a.txt")), RESULT_OK);
  const std::vector<CallbackCall> calls = m_host.CallsFor("a.txt");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].nCode, EXTRACT_EXISTS);
  EXPECT_EQ(calls[1].nCode, EBUSY);
  EXPECT_EQ(ReadFile(Out("a.txt")), "the user's");
  EXPECT_EQ(Names(), "a.txt ");
}

// The other way round: a FIFO that takes the old file's place while the
// replacement is written is replaced by it as the old file would have
// been, without being opened or waited on.
TEST_F(Replacing, AFifoThatTakesTheOldFilesPlaceIsReplaced) {
  WriteFile(Out("a.txt"), "old a");
  m_host.SetRule([&](const CallbackCall& call) {
    if (call.nCode == EXTRACT_PROGRESS && call.nBytesDone == 0) {
      fs::remove(Out("a.txt"));
      EXPECT_EQ(mkfifo(Out("a.txt").c_str(), 0600), 0);
    }
    return 0;
  });
  ASSERT_EQ(Extract(Item("a.txt")), RESULT_OK);
  EXPECT_EQ(m_host.CallsFor("a.txt").back().nBytesDone, 5u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Out("a.txt"))));
  EXPECT_EQ(ReadFile(Out("a.txt")), "new a");
  EXPECT_EQ(Names(), "a.txt ");
}

// In a folder where anyone may make files but only its owner replace
// them (the sticky bit), an ordinary user's replacement of someone else's
// file is refused at the rename: the old file stays whole.
TEST_F(Replacing, AFileOfAnotherUserInAStickyFolderStaysWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  WriteFile(Out("a.txt"), "old a");
  fs::permissions(m_dir.Path(), fs::perms::all);
  fs::permissions(Dest(), fs::perms::all | fs::perms::sticky_bit);
  bool bRan = false;
  const std::string seen = ReplaceAsOrdinaryUser(EPERM, &bRan);
  if (!bRan) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(seen, "1 1 old a");
  EXPECT_EQ(Names(), "a.txt ");
}

// A disk that fills while the replacement is written, as a limit on file
// size stands for it without the right to mount a small disk: the export
// fails as for any failed write, the host hears the system's code for the
// file, the old file stays whole and the replacement goes, whether the
// system copies the bytes or they pass through memory.
TEST_F(Replacing, AReplacementThatDoesNotFitKeepsTheOldFile) {
  WriteFile(Out("big.bin"), "old big");
  struct rlimit old = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  for (const bool bThroughMemory : {false, true}) {
    SCOPED_TRACE(bThroughMemory);
    OpenImage(ImagePath());
    m_host.m_calls.clear();
    platform::RefuseKernelCopies(bThroughMemory);
    struct rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int32_t nResult = Extract(Item("big.bin"));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(nResult, RESULT_BAD_IMAGE);
    ASSERT_FALSE(m_host.m_calls.empty());
    EXPECT_EQ(m_host.m_calls.back().name, "big.bin");
    EXPECT_EQ(m_host.m_calls.back().nCode, EFBIG);
    EXPECT_EQ(m_host.CountOf(EFBIG), 1);
    EXPECT_EQ(ReadFile(Out("big.bin")), "old big");
    EXPECT_EQ(Names(), "big.bin ");
  }
  signal(SIGXFSZ, previous);
}

}  // namespace
}  // namespace torva_test
