// Files the program could not write whole: an image cut short, a full disk
// or a failing write, a folder that cannot be made, and replacing what
// stands in a file's place. Each is named with its cause, counted as not
// extracted, and makes the exit status 1; 2 is kept for an image that
// cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "HostRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

constexpr size_t B = 2048;

// As the program prints a size of at least 1 KiB.
std::string KiB(size_t nBytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", nBytes / 1024.0);
  return text;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

class FailedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ordinary user of the permission cases passes through and reads.
    fs::permissions(m_dir.Path(), fs::perms::all);
    for (const char* pszFolder : {"src/docs/sub", "src/m", "src/z", "src/zz/empty"}) MakeDirs(m_dir / pszFolder);
    WriteFile(m_dir / "src/docs/a.txt", Pattern(3000, 1));
    WriteFile(m_dir / "src/docs/sub/b.txt", Pattern(4000, 2));
    WriteFile(m_dir / "src/m/across.bin", Pattern(40 * B + 123, 3));
    WriteFile(m_dir / "src/z/after.txt", Pattern(5000, 4));
    MakeIso(m_dir / "src", m_dir / "image.iso", {"-J"});
    fs::permissions(m_dir / "image.iso", fs::perms::all);
  }

  // Runs torva in the test's folder; as the user "nobody" when bNobody and
  // the test runs as root, where root would pass the permission checks.
  CHostResult Torva(const std::string& args, const std::string& environment = std::string(), bool bNobody = false) {
    const std::string user = bNobody && geteuid() == 0 ? " setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
    return RunHost(m_dir, args, environment + user);
  }
  // Also false when the build lies in a folder the ordinary user cannot
  // enter (a checkout below a private folder): the host could not load the plug-in.
  bool CanRunAsNobody() {
    const std::string binary = ShellQuote(TORVA_BINARY);
    const std::string plugIn = ShellQuote((fs::path(TORVA_BINARY).parent_path() / "libtorva.so").string());
    return geteuid() != 0 || torva_test::Run("setpriv --reuid=nobody --regid=nogroup --clear-groups test -x " + binary +
                                             " -a -r " + plugIn) == 0;
  }

  TempDir m_dir;
};

// Cut in the middle of across.bin: the files wholly before the cut are
// written, across.bin keeps what the image holds and after.txt is empty;
// both are named, with how much of them was written.
TEST_F(FailedFiles, ImageCutShort) {
  const std::string image = ReadFile(m_dir / "image.iso");
  const size_t nAcross = image.find(Pattern(40 * B + 123, 3));
  const size_t nAfter = image.find(Pattern(5000, 4));
  ASSERT_LT(nAcross, nAfter) << "the cut needs after.txt behind across.bin";
  ASSERT_LT(image.find(Pattern(3000, 1)), nAcross);
  const size_t nHeld = 17 * B + 700;
  WriteFile(m_dir / "cut.iso", image.substr(0, nAcross + nHeld));

  CHostResult result = Torva("extract -v cut.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_TRUE(Has(result.err, "torva: out/m/across.bin: the image ends inside this file: " + KiB(nHeld) + " of " +
                                  KiB(40 * B + 123) + " written"))
      << result.err;
  EXPECT_TRUE(
      Has(result.err, "torva: out/z/after.txt: the image ends inside this file: 0 bytes of " + KiB(5000) + " written"))
      << result.err;
  EXPECT_NE(result.err.find("torva: 2 files written into out in "), std::string::npos) << result.err;
  EXPECT_TRUE(Has(result.err, "torva: 2 files not extracted")) << result.err;
  EXPECT_EQ(ReadFile(m_dir / "out/m/across.bin"), Pattern(40 * B + 123, 3).substr(0, nHeld));
  EXPECT_EQ(ReadFile(m_dir / "out/z/after.txt"), "");
  EXPECT_EQ(ReadFile(m_dir / "out/docs/sub/b.txt"), Pattern(4000, 2));

  // Named on its own, a file after the cut is reported the same way.
  result = Torva("extract cut.iso z/after.txt -o single");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_TRUE(
      Has(result.err, "torva: single/after.txt: the image ends inside this file: 0 bytes of " + KiB(5000) + " written"))
      << result.err;
}

// A write that fails names the file, the system's cause and what was
// written of it; the run stops there, since the next file would meet the
// same disk, and the image is not blamed. An I/O error has the same code as a read past the end of the
// image: what follows the report tells them apart.
TEST_F(FailedFiles, FailedWriteNamesTheFile) {
  const std::string faulty = "--plugin " + ShellQuote(TORVA_FAULTY_PLUGIN) + " ";
  for (const int nCode : {ENOSPC, EIO}) {
    SCOPED_TRACE(nCode);
    const std::string out = "out" + std::to_string(nCode);
    const CHostResult result = Torva("extract " + faulty + "image.iso m/across.bin -o " + out,
                                     "TORVA_TEST_FAIL_WRITE=3 TORVA_TEST_FAIL_WRITE_CODE=" + std::to_string(nCode));
    EXPECT_EQ(result.nStatus, 1);
    std::string cause = std::strerror(nCode);
    cause[0] = static_cast<char>(std::tolower(cause[0]));
    EXPECT_EQ(result.err, "torva: " + out + "/across.bin: " + cause + ": " + KiB(B) + " of " + KiB(40 * B + 123) +
                              " written\ntorva: 1 file not extracted\n");
    EXPECT_EQ(ReadFile(m_dir / (out + "/across.bin")), Pattern(40 * B + 123, 3).substr(0, 2 * B));
  }
}

// A disk that really fills: a small tmpfs, where the test may mount one.
// The files the run never reached (the two of docs) are not extracted
// either.
TEST_F(FailedFiles, FullDisk) {
  const std::string small = m_dir / "small";
  MakeDirs(small);
  if (geteuid() != 0 || torva_test::Run("mount -t tmpfs -o size=64k tmpfs " + ShellQuote(small) + " 2>/dev/null") != 0)
    GTEST_SKIP() << "no permission to mount a tmpfs";
  const CHostResult result = Torva("extract image.iso m/across.bin docs -o small");
  torva_test::Run("umount " + ShellQuote(small));
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: small/across.bin: no space left on device: 0 bytes of " + KiB(40 * B + 123) +
                            " written\ntorva: 3 files not extracted\n");
}

// A folder of the volume that cannot be made is named once with its cause;
// the files below it are counted, not named one by one. An empty one is
// named too.
TEST_F(FailedFiles, FolderThatCannotBeMade) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "cannot run as an ordinary user";
  MakeDirs(m_dir / "out");
  fs::permissions(m_dir / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  CHostResult result = Torva("extract image.iso -o out", "", true);
  EXPECT_EQ(result.nStatus, 1);
  for (const char* pszFolder : {"docs", "m", "z", "zz"})
    EXPECT_TRUE(
        Has(result.err, "torva: out/" + std::string(pszFolder) + ": cannot create the folder: permission denied"))
        << result.err;
  EXPECT_TRUE(Has(result.err, "torva: 4 files not extracted")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5) << result.err;

  // A file in a folder's place, and in an empty folder's.
  fs::permissions(m_dir / "out", fs::perms::all);
  WriteFile(m_dir / "out/docs", "in the way");
  MakeDirs(m_dir / "out/zz");
  WriteFile(m_dir / "out/zz/empty", "");
  result = Torva("extract image.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: out/docs: cannot create the folder: not a directory\n"
            "torva: out/zz/empty: cannot create the folder: not a directory\n"
            "torva: 2 files not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "out/docs"), "in the way");
  EXPECT_EQ(ReadFile(m_dir / "out/m/across.bin"), Pattern(40 * B + 123, 3));
}

// A destination that is a file, a link to nothing or cannot be made stops
// the run before anything is written: exit 2, with what is in the way or
// the system's cause.
TEST_F(FailedFiles, DestinationThatCannotBeMade) {
  WriteFile(m_dir / "afile", "in the way");
  fs::create_symlink("nowhere", m_dir / "dangling");
  MakeDirs(m_dir / "locked");
  fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const struct {
    std::string dest, message;
    bool bNobody;
  } cases[] = {
      {"afile", "torva: cannot create afile: it is a file, not a folder\n", false},
      {"afile/sub", "torva: cannot create afile/sub: afile is a file, not a folder\n", false},
      {"dangling", "torva: cannot create dangling: it is a link to nowhere, which does not exist\n", false},
      {"dangling/sub", "torva: cannot create dangling/sub: dangling is a link to nowhere, which does not exist\n",
       false},
      {"locked/out", "torva: cannot create locked/out: Permission denied\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    if (c.bNobody && !CanRunAsNobody()) continue;
    const CHostResult result = Torva("extract image.iso -o " + c.dest, "", c.bNobody);
    EXPECT_EQ(result.nStatus, 2);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(ReadFile(m_dir / "afile"), "in the way");
  EXPECT_FALSE(Exists(m_dir / "locked/out"));
  EXPECT_FALSE(Exists(m_dir / "nowhere"));
}

// A named directory whose own folder is blocked by a file is reported and
// left out; the other items named are extracted.
TEST_F(FailedFiles, NamedDirectoryWhoseFolderIsBlocked) {
  MakeDirs(m_dir / "out");
  WriteFile(m_dir / "out/docs", "in the way");
  const CHostResult result = Torva("extract image.iso docs m -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err, "torva: cannot create out/docs: it is a file, not a folder\n");
  EXPECT_EQ(ReadFile(m_dir / "out/docs"), "in the way");
  EXPECT_EQ(ReadFile(m_dir / "out/m/across.bin"), Pattern(40 * B + 123, 3));
}

// --overwrite replaces a read-only file and a link, never what the link
// points to; a folder in a file's place stays and is named.
TEST_F(FailedFiles, OverwriteReplacesReadOnlyFilesAndLinks) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "cannot run as an ordinary user";
  MakeDirs(m_dir / "out/docs/sub");
  MakeDirs(m_dir / "out/z/after.txt");
  for (const char* pszFolder : {"out", "out/docs", "out/docs/sub"}) fs::permissions(m_dir / pszFolder, fs::perms::all);
  WriteFile(m_dir / "out/docs/a.txt", "old");
  fs::permissions(m_dir / "out/docs/a.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  WriteFile(m_dir / "target", "target");
  fs::create_symlink(m_dir / "target", m_dir / "out/docs/sub/b.txt");
  const CHostResult result = Torva("extract --overwrite image.iso -o out", "", true);
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_EQ(result.err,
            "torva: out/z/after.txt: cannot create the file: is a directory\n"
            "torva: 1 file not extracted\n");
  EXPECT_EQ(ReadFile(m_dir / "out/docs/a.txt"), Pattern(3000, 1));
  EXPECT_FALSE(fs::is_symlink(m_dir / "out/docs/sub/b.txt"));
  EXPECT_EQ(ReadFile(m_dir / "out/docs/sub/b.txt"), Pattern(4000, 2));
  EXPECT_EQ(ReadFile(m_dir / "target"), "target");
  EXPECT_TRUE(fs::is_directory(m_dir / "out/z/after.txt"));
}

}  // namespace
