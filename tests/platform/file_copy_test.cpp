// The two ways a file copy reaches an output file besides Write: bytes
// placed straight into the write buffer, and the system's own copy from
// another file, which Windows declines. Both keep order with the writes
// around them; a file can be cut back to what it should hold.
#include <gtest/gtest.h>

#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace {

using torva_test::Pattern;
using torva_test::ReadFile;
using torva_test::TempDir;
using torva_test::WriteFile;

constexpr unsigned CREATE = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary;

TEST(FileCopy, ReservedRoomJoinsTheWritesAroundIt) {
  TempDir dir;
  const std::string data = Pattern(CFile::WRITE_BUFFER * 3, 1);
  CFile out;
  ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
  size_t nDone = 0;
  // Reserved pieces of 2324 bytes of which 2000 are filled, between plain
  // writes, across several buffers.
  while (nDone + 4000 < data.size()) {
    unsigned char* pRoom = out.ReserveWrite(2324);
    std::memcpy(pRoom, data.data() + nDone, 2000);
    out.CommitWrite(2000);
    nDone += 2000;
    out.Write(data.data() + nDone, 7);
    nDone += 7;
    ASSERT_EQ(out.GetPosition(), nDone);
  }
  out.Close();
  EXPECT_TRUE(ReadFile(dir / "out") == data.substr(0, nDone));
}

TEST(FileCopy, InjectedFailureOfACommitWritesNothingOfIt) {
  TempDir dir;
  platform::ResetFaults();
  platform::FailNthOperation(platform::FileOp::Write, 2);
  CFile out;
  ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
  std::memcpy(out.ReserveWrite(3), "abc", 3);
  out.CommitWrite(3);
  std::memcpy(out.ReserveWrite(3), "def", 3);
  EXPECT_THROW(out.CommitWrite(3), CFileException);
  out.Abort();
  platform::ResetFaults();
  EXPECT_EQ(ReadFile(dir / "out"), "abc");
}

// A run written from the caller's own buffer lands after what is pending
// and before what is written after, and the seam counts no write for it.
TEST(FileCopy, RunFromTheCallersBufferKeepsOrder) {
  TempDir dir;
  const std::string data = Pattern(3 * CFile::WRITE_BUFFER, 5);
  platform::ResetFaults();
  CFile out;
  ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
  out.Write(data.data(), 1000);
  out.WriteRun(reinterpret_cast<const unsigned char*>(data.data()) + 1000, 2 * CFile::WRITE_BUFFER);
  EXPECT_EQ(out.GetPosition(), 1000 + 2 * CFile::WRITE_BUFFER);
  out.Write(data.data() + 1000 + 2 * CFile::WRITE_BUFFER, CFile::WRITE_BUFFER - 1000);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Write), 2);
  out.Close();
  EXPECT_TRUE(ReadFile(dir / "out") == data);
}

// What the system copies lands after what was written before and before
// what is written after; where it declines, nothing is copied and the
// caller writes the bytes itself.
TEST(FileCopy, SystemCopyKeepsOrderOrDeclines) {
  TempDir dir;
  const std::string source = Pattern(1000000, 2);
  WriteFile(dir / "source", source);
  for (bool bRefused : {false, true}) {
    SCOPED_TRACE(bRefused);
    platform::RefuseKernelCopies(bRefused);
    CFile in, out;
    ASSERT_TRUE(in.Open((dir / "source").c_str(), CFile::modeRead | CFile::shareDenyNone));
    ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
    out.Write("head", 4);
    bool bDeclined = false;
    // Past the source's end: only what it holds.
    const uint64_t nCopied = out.CopyFrom(in, 5, 2000000, &bDeclined);
    if (bDeclined) {
      EXPECT_EQ(nCopied, 0u);
      out.Write(source.data() + 5, static_cast<uint32_t>(source.size() - 5));
    } else {
      EXPECT_EQ(nCopied, source.size() - 5);
    }
#ifdef _WIN32
    EXPECT_TRUE(bDeclined);
#else
    EXPECT_EQ(bDeclined, bRefused);
#endif
    out.Write("tail", 4);
    EXPECT_EQ(out.GetPosition(), source.size() - 5 + 8);
    out.Close();
    EXPECT_TRUE(ReadFile(dir / "out") == "head" + source.substr(5) + "tail");
  }
  platform::ResetFaults();
}

TEST(FileCopy, SetLengthCutsBackAndWritesGoOnThere) {
  TempDir dir;
  CFile out;
  ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
  const std::string data = Pattern(300000, 3);
  out.Write(data.data(), static_cast<uint32_t>(data.size()));
  out.Write("pending", 7);
  out.SetLength(1000);
  EXPECT_EQ(out.GetPosition(), 1000u);
  out.Write("end", 3);
  out.Close();
  EXPECT_TRUE(ReadFile(dir / "out") == data.substr(0, 1000) + "end");
}

#ifndef _WIN32
// Room set aside for more than the file comes to hold is given back when it
// closes, by Close or by Abort: a file cut short takes no more of the disk
// than its bytes.
TEST(FileCopy, RoomSetAsideIsGivenBackAtTheClose) {
  TempDir dir;
  const std::string data = Pattern(1u << 20, 4);
  for (bool bAbort : {false, true}) {
    SCOPED_TRACE(bAbort);
    CFile out;
    ASSERT_TRUE(out.Open((dir / "out").c_str(), CREATE));
    out.SetAsideRoom(16u << 20);
    struct stat room {};
    ASSERT_EQ(stat((dir / "out").c_str(), &room), 0);
    // tmpfs sets nothing aside: there is nothing to give back.
    if (uint64_t(room.st_blocks) * 512 < (16u << 20)) GTEST_SKIP() << "no room set aside on this file system";
    out.Write(data.data(), static_cast<uint32_t>(data.size()));
    if (bAbort)
      out.Abort();
    else
      out.Close();
    struct stat st {};
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(data.size()));
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, data.size() + (64u << 10));
    EXPECT_TRUE(ReadFile(dir / "out") == data);
  }
}
#endif

}  // namespace
