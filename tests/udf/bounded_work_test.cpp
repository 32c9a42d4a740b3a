// Work in proportion to the image, whatever a UDF volume's fields claim:
// identifiers by the thousand naming one directory or one file, extents of
// a gigabyte on a small image.
#include <gtest/gtest.h>

#include <algorithm>

#include "UdfCases.h"
#include "platform/FaultInjection.h"
#include "support/Listing.h"

namespace torva_test {
namespace {

using platform::FileOp;

struct Work {
  int32_t nOpen = 0;
  uint32_t nFiles = 0;
  long nReads = 0;
  size_t nLines = 0;
};

// Opens the image, lists everything and takes the root's totals, counting
// the reads on the way.
Work OpenAndListAll(const UdfImage& image, uint64_t* pnBlocks) {
  TempDir dir;
  UdfPlacement placement;
  WriteUdfFile(image, dir / "image.udf", &placement);
  *pnBlocks = placement.nSize / image.nBlockSize;
  platform::ResetFaults();
  Work work;
  work.nOpen = TORVA_OpenFile((dir / "image.udf").c_str());
  if (work.nOpen == RESULT_OK) {
    const std::string listing = ListTree();
    work.nLines = static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n'));
    uint32_t nBytes = 0;
    TORVA_GetItemInfo(TORVA_GetRootItem(), &work.nFiles, &nBytes);
  }
  work.nReads = platform::OperationCount(FileOp::Read);
  TORVA_CloseFile();
  return work;
}

// Two thousand identifiers name one directory of ten thousand files: it is
// a directory once, and read once.
TEST(UdfBoundedWork, IdentifiersSharingOneDirectory) {
  UdfNode files = UdfDir("files");
  for (int n = 0; n < 10000; ++n) files.children.push_back(UdfFile("f" + std::to_string(n), ""));
  UdfImage image;
  image.root.children = {files};
  for (int n = 0; n < 2000; ++n) {
    UdfNode link = UdfDir("link " + std::to_string(n));
    link.linkTo = "files";
    image.root.children.push_back(link);
  }
  uint64_t nBlocks = 0;
  const Work work = OpenAndListAll(image, &nBlocks);
  ASSERT_EQ(work.nOpen, RESULT_OK);
  EXPECT_EQ(work.nFiles, 10000u);
  EXPECT_LE(work.nLines, 10001u + 2000u);
  // A few reads per entry and per block: the links read nothing again.
  EXPECT_LT(work.nReads, 8 * 12000L + 4 * static_cast<long>(nBlocks));
}

// Ten thousand identifiers of files name one entry: each is a file, at the
// cost of an identifier each.
TEST(UdfBoundedWork, IdentifiersSharingOneFile) {
  UdfImage image;
  UdfNode dir = UdfDir("d", {UdfFile("target", "shared bytes")});
  for (int n = 0; n < 10000; ++n) {
    UdfNode link = UdfFile("link " + std::to_string(n), "");
    link.linkTo = "d/target";
    dir.children.push_back(link);
  }
  image.root.children = {dir};
  uint64_t nBlocks = 0;
  const Work work = OpenAndListAll(image, &nBlocks);
  ASSERT_EQ(work.nOpen, RESULT_OK);
  EXPECT_EQ(work.nFiles, 10001u);
  EXPECT_LT(work.nReads, 8 * 10001L + 4 * static_cast<long>(nBlocks));
}

// Opening reads the directories' identifiers, not one entry of their files:
// five thousand files cost what five thousand deleted identifiers of the
// same size cost, until their directory expands.
long ReadsAtOpen(bool bDeleted) {
  UdfNode files = UdfDir("files");
  for (int n = 0; n < 5000; ++n) {
    files.children.push_back(UdfFile("f" + std::to_string(n), "x"));
    files.children.back().bDeleted = bDeleted;
  }
  UdfImage image;
  image.root.children = {UdfDir("a", {UdfDir("b")}), files};
  TempDir dir;
  WriteUdfFile(image, dir / "image.udf");
  platform::ResetFaults();
  if (TORVA_OpenFile((dir / "image.udf").c_str()) != RESULT_OK) return -1;
  const long nReads = platform::OperationCount(FileOp::Read);
  ItemRecord* pFiles = FindChild(TORVA_GetRootItem(), "files");
  EXPECT_NE(pFiles, nullptr);
  if (pFiles) {
    EXPECT_EQ(TORVA_ExpandTree(pFiles), bDeleted ? 0 : 5000);
  }
  TORVA_CloseFile();
  return nReads;
}

TEST(UdfBoundedWork, OpeningReadsNoFileEntry) {
  const long nDeleted = ReadsAtOpen(true);
  ASSERT_GT(nDeleted, 0);
  EXPECT_LE(ReadsAtOpen(false), nDeleted + 16);
}

// Every directory claims an extent of a gigabyte on an image of a few
// hundred blocks.
TEST(UdfBoundedWork, DirectoriesClaimingAGigabyte) {
  UdfImage image;
  image.root = SampleTree();
  std::vector<UdfNode*> dirs{&image.root};
  while (!dirs.empty()) {
    UdfNode* pDir = dirs.back();
    dirs.pop_back();
    pDir->informationLength = 0x3FFFF800;
    pDir->dirExtentLength = 0x3FFFF800;
    for (UdfNode& child : pDir->children)
      if (child.bDirectory) dirs.push_back(&child);
  }
  uint64_t nBlocks = 0;
  const Work work = OpenAndListAll(image, &nBlocks);
  if (work.nOpen == RESULT_BAD_IMAGE) return;
  ASSERT_EQ(work.nOpen, RESULT_OK);
  // Four directories: a few readings of the image each, not one per block
  // of a gigabyte.
  EXPECT_LT(work.nReads, 4 * 4 * static_cast<long>(nBlocks));
}

// A sparable partition whose packets are one block long: an extent is
// walked a block at a time. Thousands of entries, each with one extent over
// the whole image, would cost steps in proportion to the square of the
// image; the work allowance pays for them, and once it is spent the rest of
// the directory is not read, as after a damaged identifier. With packets
// of 32 blocks, as discs have them, every file is there.
UdfImage FilesOverTheWholeImage(uint16_t nPacket, uint32_t nFiles, uint32_t nBlocks) {
  UdfImage image;
  image.nSparablePacket = nPacket;
  image.nMinBlocks = nBlocks;
  UdfNode dir = UdfDir("d");
  for (uint32_t n = 0; n < nFiles; ++n) {
    UdfExtent whole = UdfZeros(uint64_t{nBlocks} * 2048, UdfExtent::RECORDED);
    whole.block = 0;
    dir.children.push_back(UdfExtentsFile("f" + std::to_string(n), {whole}));
  }
  image.root.children = {dir};
  return image;
}

TEST(UdfBoundedWork, ExtentsWalkedABlockAtATime) {
  constexpr uint32_t FILES = 2000;
  constexpr uint32_t BLOCKS = 2048;
  uint64_t nBlocks = 0;
  const Work work = OpenAndListAll(FilesOverTheWholeImage(1, FILES, BLOCKS), &nBlocks);
  ASSERT_EQ(work.nOpen, RESULT_OK);
  // Twice the image in units of 12 a step, and a step for every block of
  // the partition (all but the first few hundred of the image) in each file.
  EXPECT_GT(work.nFiles, 50u);
  EXPECT_LT(work.nFiles, 2 * nBlocks * 2048 / 12 / (nBlocks - 512));
  EXPECT_LT(work.nReads, 8 * static_cast<long>(FILES) + 4 * static_cast<long>(nBlocks));
  const Work sound = OpenAndListAll(FilesOverTheWholeImage(32, FILES, BLOCKS), &nBlocks);
  ASSERT_EQ(sound.nOpen, RESULT_OK);
  EXPECT_EQ(sound.nFiles, FILES);
}

// The entries of a directory's files lie side by side, as genisoimage and
// this writer place them: expansion reads them in runs, not one by one,
// whatever the block size and partition.
struct RunCase {
  uint32_t nBlockSize;
  bool bMetadata;
};

class UdfEntryRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(UdfEntryRuns, ReadARunAtATime) {
  constexpr int FILES = 100;
  UdfImage image;
  image.nBlockSize = GetParam().nBlockSize;
  image.bMetadata = GetParam().bMetadata;
  image.nRevision = image.bMetadata ? 0x0250 : 0x0201;
  UdfNode dir = UdfDir("d");
  for (int n = 0; n < FILES; ++n) dir.children.push_back(UdfFile("f" + std::to_string(n), std::to_string(n)));
  image.root.children = {dir};
  TempDir temp;
  WriteUdfFile(image, temp / "image.udf");
  ASSERT_EQ(TORVA_OpenFile((temp / "image.udf").c_str()), RESULT_OK);
  ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "d");
  ASSERT_NE(pDir, nullptr);
  platform::ResetFaults();
  EXPECT_EQ(TORVA_ExpandTree(pDir), FILES);
  // A read of the identifiers, and one for each run of 64 KiB of entries
  // at most: not one for each entry.
  const uint32_t nPerRun = 65536 / image.nBlockSize;
  EXPECT_LE(platform::OperationCount(FileOp::Read), static_cast<long>(1 + (FILES + nPerRun - 1) / nPerRun));
  for (int n = 0; n < FILES; ++n) EXPECT_NE(FindChild(pDir, "f" + std::to_string(n)), nullptr) << n;
  TORVA_CloseFile();
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, UdfEntryRuns,
                         ::testing::Values(RunCase{512, false}, RunCase{2048, false}, RunCase{4096, false},
                                           RunCase{2048, true}));

}  // namespace
}  // namespace torva_test
