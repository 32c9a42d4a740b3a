// Ctrl-C during an extraction, made deterministic: the first output file is
// a named pipe that the test reads, so the host is inside that file when the
// interrupt arrives, or the host waits for an answer on a terminal. The
// first Ctrl-C lets the file in hand finish and no further file begin; a
// second one stops at once. The status is 130.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "support/ImageWriter.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using namespace torva_test;

pid_t Spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile,
            const std::string& inFile = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int nError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return nError == 0 ? pid : -1;
}

// Runs the extraction, reads the start of the first file from its pipe and
// interrupts the host nInterrupts times; with one, the rest of the pipe is
// drained so that the host can go on to its next callback. Returns the
// bytes read from the pipe.
size_t ExtractAndInterrupt(const TempDir& dir, int nInterrupts, int& status) {
  // Files come out in the reverse of their record order: ZZZ.BIN first.
  IsoImage image;
  image.root.children = {IsoFile("A1.TXT;1", "one"), IsoFile("A2.TXT;1", "two"), IsoFile("A3.TXT;1", "three"),
                         IsoFile("ZZZ.BIN;1", std::string(size_t{2} << 20, 'z'))};
  WriteFile(dir / "image.iso", WriteImage(image));
  const std::string out = dir / "out";
  MakeDirs(out);
  const std::string pipe = out + "/ZZZ.BIN";
  EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  const pid_t pid = Spawn({TORVA_BINARY, "extract", "--overwrite", "--verbose", dir / "image.iso", "-o", out},
                          dir / "stdout", dir / "stderr");
  EXPECT_GT(pid, 0);
  auto opened = std::async(std::launch::async, [&] { return open(pipe.c_str(), O_RDONLY); });
  if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    kill(pid, SIGKILL);
    close(open(pipe.c_str(), O_WRONLY));  // lets the waiting open return
    ADD_FAILURE() << "the host never began the first file: " << ReadFile(dir / "stderr");
  }
  const int fd = opened.get();
  char buffer[65536];
  size_t nRead = 0;
  while (fd >= 0 && nRead == 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    nRead += static_cast<size_t>(n);
  }
  kill(pid, SIGINT);
  // Further interrupts until the host is gone: a second one that came
  // before the handler took the first would merge with it.
  bool bReaped = false;
  for (int i = 0; nInterrupts > 1 && i < 100 && !bReaped; ++i) {
    usleep(100000);
    bReaped = waitpid(pid, &status, WNOHANG) == pid;
    if (!bReaped) kill(pid, SIGINT);
  }
  if (nInterrupts == 1)
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      nRead += static_cast<size_t>(n);
    }
  if (!bReaped) {
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
  }
  if (fd >= 0) close(fd);
  return nRead;
}

constexpr size_t BIG_FILE_SIZE = size_t{2} << 20;

// The file in hand is written whole, named by --verbose once it is done and
// counted; nothing after it begins.
TEST(HostInterrupt, CtrlCLetsTheFileInHandFinishAndBeginsNoOther) {
  TempDir dir;
  int status = 0;
  const size_t nRead = ExtractAndInterrupt(dir, 1, status);
  const std::string out = dir / "out";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(dir / "stderr");
  EXPECT_EQ(nRead, BIG_FILE_SIZE);
  const std::string err = ReadFile(dir / "stderr");
  EXPECT_EQ(err.rfind("torva: 1 file written into " + out + " in ", 0), 0u) << err;
  EXPECT_EQ(err.substr(err.find('\n') + 1), "torva: interrupted\n");
  EXPECT_EQ(ReadFile(dir / "stdout"), out + "/ZZZ.BIN\n");
  for (const char* pszName : {"A1.TXT", "A2.TXT", "A3.TXT"})
    EXPECT_FALSE(std::filesystem::exists(out + "/" + pszName)) << pszName;
}

// A second Ctrl-C does not wait for the next callback: the host, blocked
// writing the first file, exits at once and says that the file is cut.
TEST(HostInterrupt, SecondCtrlCExitsAtOnce) {
  TempDir dir;
  int status = 0;
  const size_t nRead = ExtractAndInterrupt(dir, 2, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(dir / "stderr");
  EXPECT_LT(nRead, BIG_FILE_SIZE);
  EXPECT_NE(ReadFile(dir / "stderr").find("torva: stopped at once; " + dir / "out/ZZZ.BIN is incomplete\n"),
            std::string::npos)
      << ReadFile(dir / "stderr");
  EXPECT_EQ(ReadFile(dir / "stdout"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/A1.TXT"));
}

// A second Ctrl-C while a large file is copied: the host stops it at the
// plug-in's next call, which cuts the file where it is and gives back the
// room set aside for the rest, so that it takes no more of the disk than
// it holds. The file's data are holes of the image.
TEST(HostInterrupt, SecondCtrlCCutsTheFileAndGivesBackItsRoom) {
  TempDir dir;
  constexpr uint32_t SIZE = 1024u << 20;
  IsoImage image;
  image.root.children = {IsoFile("BIG.BIN;1", "b")};
  image.root.children[0].dataLength = SIZE;
  WriteFile(dir / "image.iso", WriteImage(image));
  ASSERT_EQ(truncate((dir / "image.iso").c_str(), off_t{SIZE} + (off_t{4} << 20)), 0);
  const std::string out = dir / "out";
  MakeDirs(out);
  const pid_t pid = Spawn({TORVA_BINARY, "extract", dir / "image.iso", "-o", out}, dir / "stdout", dir / "stderr");
  ASSERT_GT(pid, 0);
  struct stat st {};
  for (int i = 0; i < 30000 && (stat((out + "/BIG.BIN").c_str(), &st) != 0 || st.st_size == 0); ++i) usleep(1000);
  kill(pid, SIGINT);
  usleep(20000);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  ASSERT_EQ(stat((out + "/BIG.BIN").c_str(), &st), 0);
  if (st.st_size == off_t{SIZE}) GTEST_SKIP() << "the file was done before the second Ctrl-C";
  EXPECT_NE(ReadFile(dir / "stderr").find("torva: stopped at once; " + out + "/BIG.BIN is incomplete\n"),
            std::string::npos)
      << ReadFile(dir / "stderr");
  EXPECT_LE(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size) + (uint64_t{1} << 20));
}

// Ctrl-C while the question waits on the terminal: the file asked about is
// kept and nothing after it begins.
TEST(HostInterrupt, CtrlCAtTheQuestionKeepsTheFileAndStops) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoFile("A.TXT;1", "a"), IsoFile("B.TXT;1", "b"), IsoFile("C.TXT;1", "c")};
  WriteFile(dir / "image.iso", WriteImage(image));
  MakeDirs(dir / "out");
  WriteFile(dir / "out/C.TXT", "old");  // the first file the plug-in extracts
  const std::string keys = dir / "keys";
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  const std::string inner = "LC_ALL=C.UTF-8 " + ShellQuote(TORVA_BINARY) + " extract " + ShellQuote(dir / "image.iso") +
                            " -o " + ShellQuote(dir / "out");
  // Held open for reading and writing, the pipe lets the child open it at
  // once (the parent waits for the child's exec).
  const int fd = open(keys.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const pid_t pid = Spawn({"script", "-qec", inner, "/dev/null"}, dir / "terminal", dir / "stderr", keys);
  ASSERT_GT(pid, 0);
  bool bAsked = false;
  for (int i = 0; i < 600 && !bAsked; ++i) {
    bAsked = ReadFile(dir / "terminal").find("Overwrite ") != std::string::npos;
    if (!bAsked) usleep(50000);
  }
  EXPECT_TRUE(bAsked) << ReadFile(dir / "terminal");
  EXPECT_EQ(write(fd, "\x03", 1), 1);  // what Ctrl-C types
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(dir / "terminal");
  EXPECT_NE(ReadFile(dir / "terminal").find("torva: interrupted"), std::string::npos) << ReadFile(dir / "terminal");
  EXPECT_EQ(ReadFile(dir / "out/C.TXT"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/B.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/A.TXT"));
}

}  // namespace
