// A file of more than 4 GiB in two pieces, in a sparse image: listed with
// saturated sizes and extracted whole, checked through a pipe so that the
// 4 GiB are never stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "HostileSupport.h"
#include "PipedExtraction.h"
#include "support/HugeFile.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;

namespace {

std::string Marked(size_t nSize, char cFill, const std::string& head) {
  std::string bytes(nSize, cFill);
  bytes.replace(0, head.size(), head);
  return bytes;
}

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
  // The head, across the join of the pieces, and the tail.
  const std::map<uint64_t, std::string> samples = {
      {0, std::string("ONE1\0\0\0\0", 8)}, {FIRST_PIECE - 4, "END1TWO2"}, {HUGE_SIZE - 4, "LAST"}};
  const PipedExtraction piped = ExtractThroughPipe(temp / "dest/", out, samples);
  EXPECT_EQ(piped.nResult, RESULT_OK);
  EXPECT_EQ(piped.nLength, HUGE_SIZE);
  EXPECT_EQ(piped.seen, samples);
  EXPECT_EQ(piped.nStarts, 1);
  EXPECT_EQ(piped.nEnds, 1);
  EXPECT_FALSE(piped.bBackwards);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}
