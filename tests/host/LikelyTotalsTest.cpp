// The host's totals for files of 4 GiB or more, whose records give only
// that much: from the plug-in's byte sums modulo 2^32 the least total that
// fits them, which the progress of an extraction counts against.
#include <gtest/gtest.h>

#include "PlugIn.h"
#include "Totals.h"
#include "hostile/HostileSupport.h"
#include "support/HugeFile.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;

// HUGE.BIN (two pieces, 4 GiB and 2055 bytes) beside a small file, and a
// file of exactly 2^32 - 1 bytes in a folder of its own: their records both
// say 0xFFFFFFFF.
TEST(LikelyTotals, FilesOf4GiBAndMoreCountWithTheirSizes) {
  TempDir temp;
  const uint32_t nFirst = 100, nSecond = nFirst + FIRST_PIECE / BLOCK;
  std::vector<IsoNode> huge = IsoMultiExtentFile("HUGE.BIN;1", {"", ""});
  huge[0].extent = nFirst;
  huge[0].dataLength = FIRST_PIECE;
  huge[1].extent = nSecond;
  huge[1].dataLength = SECOND_PIECE;
  IsoNode almost = IsoFile("ALMOST.BIN;1", "");
  almost.extent = nFirst;
  almost.dataLength = 0xFFFFFFFFu;
  IsoImage image;
  IsoNode big = IsoDir("BIG");
  big.children = huge;
  big.children.push_back(IsoFile("SMALL.TXT;1", "12345"));
  image.root.children = {big, IsoDir("EDGE", {almost})};
  const std::string front = WriteImage(image);
  ASSERT_LE(front.size(), nFirst * BLOCK);
  WriteSparse(temp / "huge.iso", (nSecond + 3) * BLOCK, {{0, front}});

  CPlugIn plugIn;
  std::string error;
  ASSERT_TRUE(plugIn.Load(TORVA_PLUGIN_FILE, error)) << error;
  ASSERT_EQ(plugIn.OpenFile((temp / "huge.iso").c_str()), RESULT_OK);
  CTotals totals;
  ASSERT_TRUE(AddLikelyTotals(plugIn, plugIn.GetRootItem(), totals));
  EXPECT_EQ(totals.m_nFiles, 3u);
  EXPECT_FALSE(totals.m_bExact);
  EXPECT_EQ(totals.m_nBytes, uint64_t{0xFFFFFFFFu} * 2 + 5);
  EXPECT_EQ(totals.m_nLikelyBytes, HUGE_SIZE + 5 + 0xFFFFFFFFu);
  plugIn.CloseFile();
}
