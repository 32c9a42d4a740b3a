// A real full disk: a small tmpfs mounted for the test (root only).
#include <gtest/gtest.h>
#include <unistd.h>

#include "HostileSupport.h"
#include "support/TestSupport.h"

using namespace torva_test;

namespace {

// Mounts a tmpfs of nBytes on a folder; unmounts it at the end of its scope.
class CSmallDisk {
 public:
  CSmallDisk(const std::string& folder, size_t nBytes) : m_folder(folder) {
    MakeDirs(folder);
    m_bMounted = Run("mount -t tmpfs -o size=" + std::to_string(nBytes) + " torva-test " + ShellQuote(folder) +
                     " 2>/dev/null") == 0;
  }
  ~CSmallDisk() {
    if (m_bMounted) Run("umount " + ShellQuote(m_folder));
  }
  bool IsMounted() const { return m_bMounted; }

 private:
  std::string m_folder;
  bool m_bMounted = false;
};

}  // namespace

TEST(FullDisk, WriteFailureEndsExtractionAndKeepsWhatWasWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir temp;
  std::string contents;
  for (int n = 0; contents.size() < 1024 * 1024; ++n) contents += "line " + std::to_string(n) + "\n";
  MakeDirs(temp / "src");
  WriteFile(temp / "src/BIG.TXT", contents);
  MakeIso(temp / "src", temp / "image.iso", {"-no-pad"});
  CSmallDisk disk(temp / "disk", 256 * 1024);
  if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs could be mounted here";

  const int nDescriptors = CountOpenDescriptors();
  ASSERT_EQ(TORVA_OpenFile((temp / "image.iso").c_str()), RESULT_OK);
  EXPECT_EQ(TORVA_ExtractISO(nullptr, (temp / "disk/").c_str(), nullptr, 1, nullptr), RESULT_BAD_IMAGE);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr) << "the image object is reset";
  EXPECT_EQ(CountOpenDescriptors(), nDescriptors) << "the output file and the image are closed";
  const std::string written = ReadFile(temp / "disk/BIG.TXT");
  EXPECT_GT(written.size(), 128u * 1024) << "what fitted stays on the disk";
  EXPECT_LT(written.size(), contents.size());
  EXPECT_TRUE(contents.compare(0, written.size(), written) == 0);
  EXPECT_EQ(TORVA_OpenFile((temp / "image.iso").c_str()), RESULT_OK);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}
