// A file of more than 4 GiB in two pieces, in a sparse image: listed with
// saturated sizes and extracted whole, checked through a pipe so that the
// 4 GiB are never stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "HostileSupport.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;

namespace {

constexpr uint64_t BLOCK = 2048;
constexpr uint32_t FIRST_PIECE = 0xFFFFF800u;  // 4 GiB less one block
constexpr uint32_t SECOND_PIECE = 4096 + 7;
constexpr uint64_t HUGE_SIZE = uint64_t{FIRST_PIECE} + SECOND_PIECE;

std::string Marked(size_t nSize, char cFill, const std::string& head) {
  std::string bytes(nSize, cFill);
  bytes.replace(0, head.size(), head);
  return bytes;
}

struct Progress {
  int nStarts = 0, nEnds = 0;
  uint32_t nLast = 0;
  bool bBackwards = false;
};
Progress g_progress;

int32_t TORVA_CALL Watch(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  if (nCode != EXTRACT_PROGRESS) return 0;  // replaces the pipe put in its place
  EXPECT_EQ(pRecord->dwSize, 0xFFFFFFFFu);
  EXPECT_EQ(pRecord->bMultiExtent, 1);
  if (nBytesDone == 0) ++g_progress.nStarts;
  if (nBytesDone < g_progress.nLast) g_progress.bBackwards = true;
  if (nBytesDone == 0xFFFFFFFFu) ++g_progress.nEnds;
  g_progress.nLast = nBytesDone;
  return 0;
}

// Reads a pipe to its end: the length and the bytes at a few places.
struct PipeReader {
  uint64_t nLength = 0;
  std::string head, aroundJoin, tail;
  void Run(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string buffer(1 << 20, '\0');
    const uint64_t nJoin = FIRST_PIECE - 4;
    for (;;) {
      const ssize_t nGot = read(fd, &buffer[0], buffer.size());
      if (nGot <= 0) break;
      const uint64_t nAt = nLength;
      nLength += static_cast<uint64_t>(nGot);
      auto keep = [&](std::string& into, uint64_t nFrom, uint64_t nCount) {
        for (uint64_t n = std::max(nFrom, nAt); n < std::min(nFrom + nCount, nLength); ++n) into += buffer[n - nAt];
      };
      keep(head, 0, 8);
      keep(aroundJoin, nJoin, 8);
      keep(tail, HUGE_SIZE - 4, 4);
    }
    close(fd);
  }
};

}  // namespace

TEST(HugeImage, multi_extent_file_beyond_4_GiB) {
  TempDir temp;
  // Two records of one name; the first piece ends with "END1", the second
  // begins with "TWO2" and ends with "LAST".
  IsoImage image;
  std::vector<IsoNode> records = IsoMultiExtentFile("HUGE.BIN;1", {"", ""});
  const uint32_t nFirst = 100, nSecond = nFirst + FIRST_PIECE / BLOCK;
  records[0].extent = nFirst;
  records[0].dataLength = FIRST_PIECE;
  records[1].extent = nSecond;
  records[1].dataLength = SECOND_PIECE;
  image.root.children = records;
  const std::string front = WriteImage(image);
  ASSERT_LE(front.size(), nFirst * BLOCK);
  WriteSparse(temp / "huge.iso", (nSecond + 3) * BLOCK,
              {{0, front},
               {nFirst * BLOCK, "ONE1"},
               {nFirst * BLOCK + FIRST_PIECE - 4, "END1"},
               {nSecond * BLOCK, Marked(SECOND_PIECE, 's', "TWO2").replace(SECOND_PIECE - 4, 4, "LAST")}});

  ASSERT_EQ(TORVA_OpenFile((temp / "huge.iso").c_str()), RESULT_OK);
  const std::vector<ListedItem> items = ListAll();
  ASSERT_EQ(items.size(), 1u) << "the pieces are one file";
  EXPECT_EQ(items[0].record.dwSize, 0xFFFFFFFFu);
  EXPECT_EQ(items[0].record.bMultiExtent, 1);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 1u);
  EXPECT_EQ(nBytes, static_cast<uint32_t>(HUGE_SIZE));

  // The output goes into a pipe put where the file will be, so that 4 GiB
  // are checked without being stored.
  MakeDirs(temp / "dest");
  const std::string out = temp / "dest/HUGE.BIN";
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  PipeReader reader;
  std::thread drain([&] { reader.Run(out); });
  g_progress = Progress();
  EXPECT_EQ(TORVA_ExtractISO(nullptr, (temp / "dest/").c_str(), nullptr, 1, Watch), RESULT_OK);
  drain.join();
  EXPECT_EQ(reader.nLength, HUGE_SIZE);
  EXPECT_EQ(reader.head, std::string("ONE1\0\0\0\0", 8));
  EXPECT_EQ(reader.aroundJoin, "END1TWO2");
  EXPECT_EQ(reader.tail, "LAST");
  EXPECT_EQ(g_progress.nStarts, 1);
  EXPECT_EQ(g_progress.nEnds, 1);
  EXPECT_FALSE(g_progress.bBackwards);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}
