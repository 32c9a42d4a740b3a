// Sparse images beyond 4 GiB and 8 GiB: a directory and files whose
// extents lie past 32-bit positions, and a file of more than 4 GiB in two
// pieces. The images cost the disk only the blocks written.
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
constexpr uint32_t FAR_DIRECTORY = 2100000;  // from 4.3 GB on
constexpr uint32_t MID_FILE = 2200000;       // 4.5 GB
constexpr uint32_t FAR_FILE = 4200000;       // 8.6 GB

std::string Marked(size_t nSize, char cFill, const std::string& head) {
  std::string bytes(nSize, cFill);
  bytes.replace(0, head.size(), head);
  return bytes;
}

// Root: NEAR.TXT and the directory FAR, whose records lie at FAR_DIRECTORY
// and name MID.BIN and DATA.BIN further out.
std::vector<SparsePiece> FarImage(uint64_t* pnSize) {
  IsoImage image;
  IsoNode far;
  far.bDirectory = true;
  far.raw = DirectoryRecord(FAR_DIRECTORY, BLOCK, 0x02, "FAR");
  image.root.children = {far, IsoFile("NEAR.TXT;1", "near")};
  image.primaryTable.block = 40;
  IsoPlacement placement;
  WriteImage(image, &placement);
  const uint32_t nRoot = placement.dirExtents.at("");
  image.primaryTable.bytes = PathTableRecord(std::string(1, '\0'), nRoot, 1) + PathTableRecord("FAR", FAR_DIRECTORY, 1);
  const std::string front = WriteImage(image);
  const std::string farRecords = DirectoryRecord(FAR_DIRECTORY, BLOCK, 0x02, std::string(1, '\0')) +
                                 DirectoryRecord(nRoot, BLOCK, 0x02, std::string(1, '\1')) +
                                 DirectoryRecord(FAR_FILE, 5000, 0, "DATA.BIN;1") +
                                 DirectoryRecord(MID_FILE, 3000, 0, "MID.BIN;1");
  *pnSize = (FAR_FILE + 4) * BLOCK;
  return {{0, front},
          {FAR_DIRECTORY * BLOCK, farRecords},
          {MID_FILE * BLOCK, Marked(3000, 'm', "mid")},
          {FAR_FILE * BLOCK, Marked(5000, 'd', "data")}};
}

}  // namespace

TEST(HugeImage, extents_beyond_4_and_8_GiB) {
  TempDir temp;
  uint64_t nSize = 0;
  const std::vector<SparsePiece> pieces = FarImage(&nSize);
  WriteSparse(temp / "far.iso", nSize, pieces);
  ASSERT_EQ(TORVA_OpenFile((temp / "far.iso").c_str()), RESULT_OK);
  ItemRecord* pData = FindItem("FAR/DATA.BIN");
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->dwSize, 5000u);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 3u);
  EXPECT_EQ(nBytes, 4u + 3000 + 5000);
  MakeDirs(temp / "dest");
  ASSERT_EQ(TORVA_ExtractISO(nullptr, (temp / "dest/").c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(temp / "dest/FAR/DATA.BIN"), pieces[3].bytes);
  EXPECT_EQ(ReadFile(temp / "dest/FAR/MID.BIN"), pieces[2].bytes);
  EXPECT_EQ(ReadFile(temp / "dest/NEAR.TXT"), "near");
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}

namespace {

constexpr uint32_t FIRST_PIECE = 0xFFFFF800u;  // 4 GiB less one block
constexpr uint32_t SECOND_PIECE = 4096 + 7;
constexpr uint64_t HUGE_SIZE = uint64_t{FIRST_PIECE} + SECOND_PIECE;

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
