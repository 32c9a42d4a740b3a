// A sparse image beyond 8 GiB: a directory and files whose extents lie past
// 32-bit positions. The image costs the disk only the blocks written. This
// suite runs in the Windows build under Wine too.
#include <gtest/gtest.h>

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
