// The two ways the system copies between files on POSIX, each asked for by
// name: every byte lands once, in order, whether the files' pages line up
// or not, whether the output lies on the same file system or on tmpfs, and
// a copy that asks past the input's end stops there without error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/KernelCopy.h"
#include "support/TestSupport.h"

namespace {

using platform::os::CopyWay;
using torva_test::Pattern;
using torva_test::ReadFile;
using torva_test::TempDir;
using torva_test::WriteFile;

// Where output may go: the test's folder, and tmpfs when it is another
// file system (there copy_file_range declines and splice carries on).
std::vector<std::string> OutputFolders(const TempDir& dir) {
  std::vector<std::string> folders{dir.Path()};
  struct stat here {
  }, shm{};
  if (stat("/dev/shm", &shm) == 0 && stat(dir.Path().c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
      access("/dev/shm", W_OK) == 0)
    folders.push_back("/dev/shm");
  return folders;
}

TEST(KernelCopy, EveryWayEveryAlignment) {
  TempDir dir;
  // Over three pipes' worth, so that splice takes several passes.
  const std::string source = Pattern(3 * (1u << 20) + 12345, 5);
  WriteFile(dir / "source", source);
  const int nIn = open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(nIn, 0);
  for (const std::string& folder : OutputFolders(dir)) {
    const std::string out = folder + "/torva-kernel-copy-" + std::to_string(getpid());
    for (CopyWay way : {CopyWay::Any, CopyWay::FileRange, CopyWay::Splice}) {
      // From 4 to 4 the pages line up; from 2048 + 5 they do not.
      for (uint64_t nFrom : {uint64_t{4}, uint64_t{2053}}) {
        SCOPED_TRACE(folder + " way " + std::to_string(int(way)) + " from " + std::to_string(nFrom));
        const int nOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(nOut, 0);
        ASSERT_EQ(write(nOut, "head", 4), 4);
        uint64_t nCopied = 0;
        // Past the end of the input: only what it holds, without error.
        EXPECT_EQ(platform::os::CopyRange(nIn, nFrom, nOut, source.size(), &nCopied, way), 0);
        EXPECT_EQ(nCopied, source.size() - nFrom);
        EXPECT_EQ(lseek(nOut, 0, SEEK_CUR), static_cast<off_t>(4 + nCopied));
        ASSERT_EQ(write(nOut, "tail", 4), 4);
        close(nOut);
        EXPECT_TRUE(ReadFile(out) == "head" + source.substr(nFrom) + "tail");
      }
    }
    unlink(out.c_str());
  }
  close(nIn);
}

// An output that cannot take a copy (opened for reading only) is an error
// the caller hears, not a copy declined.
TEST(KernelCopy, AFailedCopyIsAnError) {
  TempDir dir;
  WriteFile(dir / "source", Pattern(100000, 6));
  WriteFile(dir / "out", "");
  const int nIn = open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
  const int nOut = open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  for (CopyWay way : {CopyWay::FileRange, CopyWay::Splice}) {
    uint64_t nCopied = 0;
    const long nError = platform::os::CopyRange(nIn, 0, nOut, 100000, &nCopied, way);
    EXPECT_NE(nError, 0);
    EXPECT_EQ(nCopied, 0u);
  }
  close(nIn);
  close(nOut);
}

}  // namespace
