// The buffered file layer must read exactly what the file holds, however
// reads and seeks are mixed: inside and outside its buffers, across their
// edges, at and past the end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace {

using torva_test::TempDir;

// Bytes without a short period, so that data from a wrong offset shows.
std::string Pattern(size_t nSize, unsigned nSeed) {
  std::mt19937 rng(nSeed);
  std::string bytes(nSize, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

class BufferedRead : public ::testing::Test {
 protected:
  // Large enough for the read-ahead to reach its largest size several times.
  static constexpr size_t FILE_SIZE = 3 * 1024 * 1024 + 1234;

  void SetUp() override {
    platform::ResetFaults();
    m_data = Pattern(FILE_SIZE, 7);
    torva_test::WriteFile(m_dir / "image", m_data);
    ASSERT_TRUE(m_file.Open((m_dir / "image").c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary));
  }

  // Reads nCount bytes at nPosition and checks them against the file.
  void ExpectReadAt(uint64_t nPosition, uint32_t nCount) {
    ASSERT_EQ(m_file.Seek(static_cast<int64_t>(nPosition), CFile::begin), nPosition);
    std::string got(nCount, '\0');
    const uint32_t nRead = m_file.Read(&got[0], nCount);
    const uint64_t nExpected = nPosition >= m_data.size() ? 0 : std::min<uint64_t>(nCount, m_data.size() - nPosition);
    ASSERT_EQ(nRead, nExpected) << "at " << nPosition;
    got.resize(nRead);
    ASSERT_TRUE(got == m_data.substr(std::min<uint64_t>(nPosition, m_data.size()), nRead)) << "at " << nPosition;
    ASSERT_EQ(m_file.GetPosition(), nPosition + nRead);
  }

  TempDir m_dir;
  std::string m_data;
  CFile m_file;
};

TEST_F(BufferedRead, SequentialReadsOfEverySizeCrossBufferEdges) {
  // Sizes around the 4 KiB first fill, a block, a raw sector, the largest
  // read-ahead and the size that goes straight to the system.
  const uint32_t sizes[] = {1, 7, 2048, 2352, 4095, 4096, 4097, 65537, 131071, 131072, 131073, 1048576, 1048577};
  for (uint32_t nSize : sizes) {
    SCOPED_TRACE(nSize);
    ASSERT_EQ(m_file.Seek(0, CFile::begin), 0u);
    std::string all;
    std::string piece(nSize, '\0');
    while (uint32_t nRead = m_file.Read(&piece[0], nSize)) all.append(piece, 0, nRead);
    EXPECT_TRUE(all == m_data);
  }
}

TEST_F(BufferedRead, RawSectorWalkSkippingHeadersAndTails) {
  // The user data of 2352-byte sectors: 2048 bytes after a 16-byte header.
  for (uint64_t nSector = 0; nSector * 2352 + 16 < FILE_SIZE; ++nSector) ExpectReadAt(nSector * 2352 + 16, 2048);
}

TEST_F(BufferedRead, AlternatingBetweenATableAndPlacesFarAway) {
  // As the path table walk: a few bytes of the table, then 33 bytes of a
  // directory somewhere else, back and forth, the table crossing buffers.
  uint64_t nTable = 5000;
  for (uint64_t i = 0; i < 3000; ++i) {
    ExpectReadAt(nTable, 10);
    nTable += 10;
    ExpectReadAt((i * 7919 * 2048) % (FILE_SIZE - 100), 33);
  }
}

TEST_F(BufferedRead, RandomSeeksAndReadsMatchTheFile) {
  std::mt19937 rng(11);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t nBase = m_file.GetPosition();
    uint64_t nPosition = 0;
    switch (rng() % 4) {
      case 0: nPosition = rng() % (FILE_SIZE + 10000); break;                        // anywhere, past the end too
      case 1: nPosition = nBase + rng() % 6000; break;                               // a little forward
      case 2: nPosition = nBase > 3000 ? nBase - rng() % 3000 : nBase; break;        // a little back
      default: nPosition = FILE_SIZE - std::min<uint64_t>(FILE_SIZE, rng() % 5000);  // near the end
    }
    const uint32_t sizes[] = {1, 33, 2048, 5000, 140000, 1100000};
    ExpectReadAt(nPosition, sizes[rng() % 6] + rng() % 3);
    if (HasFatalFailure()) return;
  }
}

TEST_F(BufferedRead, EndOfFileGivesShortThenEmptyReads) {
  char buffer[100];
  EXPECT_EQ(m_file.Seek(-40, CFile::end), FILE_SIZE - 40);
  EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 40u);
  EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(m_file.GetPosition(), FILE_SIZE);
  // Past the end a seek succeeds and a read finds nothing.
  EXPECT_EQ(m_file.Seek(5000, CFile::current), FILE_SIZE + 5000);
  EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 0u);
  EXPECT_THROW(m_file.Seek(-1, CFile::begin), CFileException);
}

TEST_F(BufferedRead, ReadsWhatAnotherWriterAppendedAfterTheEnd) {
  char buffer[64];
  m_file.Seek(-10, CFile::end);
  EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 10u);
  const std::string more = Pattern(3000, 8);
  torva_test::WriteFile(m_dir / "image", m_data + more);
  m_data += more;
  ExpectReadAt(FILE_SIZE, 3000);
}

// A read from another thread at a position of its own leaves this
// thread's stream and windows alone, and this thread's reads leave its
// position alone, on Windows as well, where a handle has a position of
// its own.
TEST_F(BufferedRead, ReadsFromAnotherThreadAtTheirOwnPositions) {
  std::thread other([&] {
    std::mt19937 rng(5);
    std::string got(70000, '\0');
    for (int n = 0; n < 400; ++n) {
      const uint64_t nAt = rng() % (FILE_SIZE + 100);
      const auto nCount = static_cast<uint32_t>(rng() % got.size());
      const uint32_t nRead = m_file.ReadShared(nAt, reinterpret_cast<unsigned char*>(&got[0]), nCount);
      const uint64_t nHeld = nAt >= FILE_SIZE ? 0 : std::min<uint64_t>(nCount, FILE_SIZE - nAt);
      ASSERT_EQ(nRead, nHeld) << "at " << nAt;
      ASSERT_TRUE(got.compare(0, nRead, m_data, std::min<uint64_t>(nAt, FILE_SIZE), nRead) == 0) << "at " << nAt;
    }
  });
  for (uint64_t nAt = 0; nAt < FILE_SIZE; nAt += 3001) ExpectReadAt(nAt, 1500);
  other.join();
}

TEST_F(BufferedRead, EveryLogicalCallCountsOnceForFaults) {
  std::string big(2 * 1024 * 1024, '\0');
  platform::FailNthOperation(platform::FileOp::Read, 3);
  // One read of 2 MiB takes several system calls but counts once.
  EXPECT_EQ(m_file.Read(&big[0], static_cast<uint32_t>(big.size())), big.size());
  m_file.Seek(10, CFile::begin);
  // A read served from the buffer without any system call counts as well.
  EXPECT_EQ(m_file.Read(&big[0], 100), 100u);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 2);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Seek), 1);
  try {
    m_file.Read(&big[0], 1);
    FAIL() << "the third read must fail";
  } catch (const CFileException& e) {
    EXPECT_NE(e.m_lOsError, 0);
  }
  // Only that call fails; the file reads on.
  ExpectReadAt(500, 4096);
  platform::ResetFaults();
}

// Exact reads, mixed with buffered ones: the file's bytes, starting inside
// a window or outside one, short at the end; each counts as a read and
// fails where the seam says.
TEST_F(BufferedRead, ExactReadsMatchTheFileAndCountAsReads) {
  std::mt19937 rng(13);
  std::string got(200000, '\0');
  for (int i = 0; i < 3000; ++i) {
    const uint64_t nPosition = rng() % 2 ? m_file.GetPosition() + rng() % 5000 : rng() % (FILE_SIZE + 4000);
    const uint32_t sizes[] = {1, 700, 2048, 24576, 65536, 150000};
    const uint32_t nCount = sizes[rng() % 6] + rng() % 3;
    if (rng() % 3 == 0) {
      ExpectReadAt(nPosition, nCount);
      if (HasFatalFailure()) return;
      continue;
    }
    const uint32_t nRead = m_file.ReadExact(nPosition, reinterpret_cast<unsigned char*>(&got[0]), nCount);
    const uint64_t nFrom = std::min<uint64_t>(nPosition, FILE_SIZE);
    ASSERT_EQ(nRead, std::min<uint64_t>(nCount, FILE_SIZE - nFrom)) << "at " << nPosition;
    ASSERT_EQ(got.compare(0, nRead, m_data, nFrom, nRead), 0) << "at " << nPosition;
  }
  platform::ResetFaults();
  platform::FailNthOperation(platform::FileOp::Read, 2);
  unsigned char bytes[16];
  EXPECT_EQ(m_file.ReadExact(0, bytes, sizeof bytes), sizeof bytes);
  EXPECT_THROW(m_file.ReadExact(0, bytes, sizeof bytes), CFileException);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 2);
  platform::ResetFaults();
}

TEST_F(BufferedRead, InjectedSeekFailureIsRaisedByThatSeek) {
  platform::FailNthOperation(platform::FileOp::Seek, 2);
  EXPECT_EQ(m_file.Seek(100, CFile::begin), 100u);
  EXPECT_THROW(m_file.Seek(200, CFile::begin), CFileException);
  EXPECT_EQ(m_file.Seek(300, CFile::begin), 300u);
  platform::ResetFaults();
}

TEST(BufferedFile, ReadingAFileOpenedForWritingIsRefused) {
  TempDir dir;
  CFile out;
  ASSERT_TRUE(out.Open((dir / "out").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  char byte = 0;
  EXPECT_THROW(out.Read(&byte, 1), CFileException);
  // Output is exclusive on Windows: the reader comes after it.
  out.Close();
  CFile in;
  ASSERT_TRUE(in.Open((dir / "out").c_str(), CFile::modeRead | CFile::shareDenyNone));
  EXPECT_THROW(in.Write(&byte, 1), CFileException);
}

}  // namespace

namespace {

// Records at a stride, as the user data of raw sectors lie: packed into the
// caller's buffer, more of them than one system call takes, the last cut
// where the file ends.
TEST(RecordRead, RecordsAtAStride) {
  TempDir dir;
  constexpr uint32_t STRIDE = 2352, SIZE = 2048, HEAD = 16, COUNT = 700;
  const std::string data = torva_test::Pattern(uint64_t{STRIDE} * (COUNT - 1) + HEAD + 1000, 9);
  torva_test::WriteFile(dir / "raw", data);
  CFile in;
  ASSERT_TRUE(in.Open((dir / "raw").c_str(), CFile::modeRead | CFile::shareDenyNone));
  std::string expected;
  for (uint64_t n = 0; n < COUNT; ++n) expected += data.substr(HEAD + n * STRIDE, SIZE);
  std::string got(uint64_t{SIZE} * COUNT, '\0');
  const uint32_t nRead = in.ReadRecords(HEAD, STRIDE, SIZE, COUNT, reinterpret_cast<unsigned char*>(&got[0]));
  ASSERT_EQ(nRead, expected.size());
  EXPECT_TRUE(got.substr(0, nRead) == expected);
}

}  // namespace
