// Failures on the way: output files that cannot be created, reads and
// writes that fail in the middle of a file, and a file system that fills.
#include <dirent.h>

#include <filesystem>

#include "ExtractFixture.h"
#include "platform/FaultInjection.h"

namespace torva_test {
namespace {

constexpr uint32_t B = 2048;

int OpenDescriptors() {
  int nCount = 0;
  if (DIR* pDir = opendir("/proc/self/fd")) {
    while (readdir(pDir)) ++nCount;
    closedir(pDir);
  }
  return nCount;
}

class Failures : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("dir/a", "a");
    AddFile("dir/b", "b");
    AddFile("dir/c", "c");
    AddFile("next/d", "d");
    AddFile("big", Pattern(5 * B + 7, 1));
    BuildImage();
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const CallbackCall& call : m_host.m_calls) codes.push_back(call.nCode);
    return codes;
  }
};

// The creation failure reaches the host with errno: any answer but 5000
// skips the file, 5000 ends its directory.
TEST_F(Failures, DestinationBelowARegularFile) {
  WriteFile(m_dir / "plain", "not a folder");
  for (int32_t nAnswer : {0, ANSWER_SKIP, ANSWER_STOP}) {
    SCOPED_TRACE(nAnswer);
    m_host.m_calls.clear();
    m_host.SetRule([&](const CallbackCall& call) { return call.nCode > 0 ? nAnswer : 0; });
    ASSERT_EQ(Extract(Item("dir"), m_dir / "plain/"), RESULT_OK);
    const size_t nCalls = nAnswer == ANSWER_STOP ? 1 : 3;
    EXPECT_EQ(Codes(), std::vector<int32_t>(nCalls, ENOTDIR));
    for (const CallbackCall& call : m_host.m_calls) EXPECT_EQ(call.nBytesDone, 0u);
  }
  EXPECT_EQ(ReadFile(m_dir / "plain"), "not a folder");
}

// A folder that cannot be made is not reported itself; each file below it
// is, with the folder's code. A stop there ends that directory alone.
TEST_F(Failures, FolderThatCannotBeMade) {
  WriteFile(Out("dir"), "in the way");
  m_host.SetRule([](const CallbackCall& call) { return call.nCode > 0 ? ANSWER_STOP : 0; });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(ENOTDIR), 1);
  EXPECT_EQ(ReadFile(Out("next/d")), "d");
  EXPECT_EQ(ReadFile(Out("big")), Pattern(5 * B + 7, 1));
  EXPECT_EQ(ReadFile(Out("dir")), "in the way");
}

// An output path that names a folder meets the question; going on, its
// creation fails.
TEST_F(Failures, OutputPathNamesAFolder) {
  MakeDirs(Out("a"));
  ASSERT_EQ(Extract(Item("dir")), RESULT_OK);
  ASSERT_EQ(m_host.CallsFor("a").size(), 2u);
  EXPECT_EQ(m_host.CallsFor("a")[0].nCode, EXTRACT_EXISTS);
  EXPECT_EQ(m_host.CallsFor("a")[1].nCode, EISDIR);
  EXPECT_EQ(ReadFile(Out("b")), "b");
}

struct FaultCase {
  platform::FileOp op;
  long nAt;
  // Bytes of "big" on disk afterwards.
  uint32_t nKept;
  // The code of the host's last call: a failed write is the file's, told
  // with the system's code; a failed read or seek is the image's.
  int32_t nHeard;
};

class FileFaults : public Failures, public ::testing::WithParamInterface<FaultCase> {};

// The export gives -2000 and resets the image; what was written stays, the
// output file is closed, and the next open works.
TEST_P(FileFaults, EndTheExtraction) {
  const FaultCase& c = GetParam();
  ItemRecord* pBig = Item("big");
  const int nDescriptors = OpenDescriptors();
  platform::FailNthOperation(c.op, c.nAt);
  EXPECT_EQ(Extract(pBig), RESULT_BAD_IMAGE);
  platform::ResetFaults();
  EXPECT_EQ(ReadFile(Out("big")), Pattern(5 * B + 7, 1).substr(0, c.nKept));
  // The image file is closed too.
  EXPECT_EQ(OpenDescriptors(), nDescriptors - 1);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(m_host.m_calls.back().nCode, c.nHeard);
  EXPECT_EQ(m_host.m_calls.back().nBytesDone, c.nKept == 0 || c.nHeard != 0 ? 0u : B);
  EXPECT_EQ(m_host.CallsFor("big").size(), (c.nKept == 0 ? 1u : 2u) + (c.nHeard != 0 ? 1 : 0));

  OpenImage(ImagePath());
  m_host.SetRule([](const CallbackCall&) { return 0; });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(DiffTrees(Source(), Dest()), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaults,
                         ::testing::Values(FaultCase{platform::FileOp::Read, 1, 0, 0},
                                           FaultCase{platform::FileOp::Read, 3, 2 * B, 0},
                                           FaultCase{platform::FileOp::Seek, 2, B, 0},
                                           FaultCase{platform::FileOp::Write, 1, 0, ENOSPC},
                                           FaultCase{platform::FileOp::Write, 2, B, ENOSPC}));

// A failure while the subtree is expanded, before the walk: nothing is
// written and the host hears nothing.
TEST_F(Failures, ExpansionFailureComesBeforeTheWalk) {
  platform::FailNthOperation(platform::FileOp::Read, 1);
  EXPECT_EQ(Extract(nullptr), RESULT_BAD_IMAGE);
  EXPECT_TRUE(m_host.m_calls.empty());
  EXPECT_EQ(FolderListing(Dest()), "");
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
}

// A file system that really fills: a small tmpfs. Needs the right to
// mount, which root has on most machines but not in every container.
class FullDisk : public CExtractTest {
 protected:
  void TearDown() override {
    CExtractTest::TearDown();
    if (m_bMounted) torva_test::Run("umount " + ShellQuote(m_small));
  }
  bool Mount() {
    MakeDirs(m_small);
    m_bMounted = torva_test::Run("mount -t tmpfs -o size=64k tmpfs " + ShellQuote(m_small) + " >/dev/null 2>&1") == 0;
    return m_bMounted;
  }
  // Extracts the file onto the small disk, where it does not fit: the host
  // hears the system's code for it, once, before the extraction ends.
  void ExtractWhatDoesNotFit(const char* pszName) {
    OpenImage(ImagePath());
    m_host.m_calls.clear();
    EXPECT_EQ(Extract(Item(pszName), m_small + "/"), RESULT_BAD_IMAGE);
    ASSERT_FALSE(m_host.m_calls.empty());
    EXPECT_EQ(m_host.m_calls.back().nCode, ENOSPC);
    EXPECT_EQ(m_host.m_calls.back().name, pszName);
    EXPECT_EQ(m_host.CountOf(ENOSPC), 1);
  }
  std::string m_small = m_dir / "small";
  bool m_bMounted = false;
};

// Larger than the disk: one file smaller than what the output file collects
// before it writes, so that the failure comes when the file is flushed
// before its end call, and others that fail in the middle of the copy. The
// host hears the system's code for the file before the extraction ends.
TEST_F(FullDisk, WriteFailureEndsTheExtraction) {
  AddFile("fits", "fits");
  AddFile("medium", Pattern(100000, 4));
  AddFile("large", Pattern(200000, 5));
  AddFile("huge", Pattern(1600000, 6));
  BuildImage();
  if (!Mount()) GTEST_SKIP() << "no permission to mount a tmpfs";
  for (const char* pszName : {"medium", "large", "huge"}) {
    SCOPED_TRACE(pszName);
    ASSERT_NO_FATAL_FAILURE(ExtractWhatDoesNotFit(pszName));
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    const std::string kept = ReadFile(m_small + "/" + pszName);
    EXPECT_LE(kept.size(), 64u * 1024);
    EXPECT_EQ(kept, Pattern(kept.size(), std::string(pszName) == "medium"  ? 4
                                         : std::string(pszName) == "large" ? 5
                                                                           : 6));
    std::filesystem::remove(m_small + "/" + pszName);
  }
  OpenImage(ImagePath());
  ASSERT_EQ(Extract(Item("fits"), m_small + "/"), RESULT_OK);
  EXPECT_EQ(ReadFile(m_small + "/fits"), "fits");
  // Every output file was closed, or the unmount would find the disk busy.
  TORVA_CloseFile();
  ASSERT_EQ(torva_test::Run("umount " + ShellQuote(m_small)), 0);
  m_bMounted = false;
}

// A replacement that does not fit on the disk goes, whether the disk fills
// when the file is flushed before its end call or in the middle of the
// copy: the old file stays whole and nothing is left beside it. The host
// hears of it as of a new file that does not fit.
TEST_F(FullDisk, AReplacementThatDoesNotFitKeepsTheOldFile) {
  AddFile("medium", Pattern(100000, 4));
  AddFile("huge", Pattern(1600000, 6));
  BuildImage();
  if (!Mount()) GTEST_SKIP() << "no permission to mount a tmpfs";
  for (const char* pszName : {"medium", "huge"}) {
    SCOPED_TRACE(pszName);
    const std::string old = m_small + "/" + pszName;
    WriteFile(old, "old");
    const std::string before = FolderListing(m_small);
    ASSERT_NO_FATAL_FAILURE(ExtractWhatDoesNotFit(pszName));
    EXPECT_EQ(ReadFile(old), "old");
    EXPECT_EQ(FolderListing(m_small), before);
    std::filesystem::remove(old);
  }
}

// Copied through memory (where the system declines to copy), a file the
// host stops after its first block keeps that block in the output's buffer
// until the close; on a disk already full the close fails, and the host
// hears that for the file as well.
TEST_F(FullDisk, FailureAtTheCloseIsTheFilesToo) {
  AddFile("medium", Pattern(100000, 4));
  BuildImage();
  if (!Mount()) GTEST_SKIP() << "no permission to mount a tmpfs";
  torva_test::Run("head -c 65536 /dev/zero >" + ShellQuote(m_small + "/filler") + " 2>/dev/null");
  m_host.SetRule([](const CallbackCall& call) { return call.nBytesDone > 0 ? ANSWER_STOP : 0; });
  platform::RefuseKernelCopies(true);
  EXPECT_EQ(Extract(Item("medium"), m_small + "/"), RESULT_BAD_IMAGE);
  const std::vector<CallbackCall> calls = m_host.CallsFor("medium");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].nBytesDone, B);
  EXPECT_EQ(calls[2].nCode, ENOSPC);
  EXPECT_EQ(calls[2].nBytesDone, 0u);
}

}  // namespace
}  // namespace torva_test
