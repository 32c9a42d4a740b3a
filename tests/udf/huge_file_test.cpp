// A UDF file of more than 4 GiB in a sparse image: saturated sizes in the
// listing and the progress, and the whole file extracted, checked through a
// pipe so that the gigabytes are never stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "UdfCases.h"
#include "hostile/PipedExtraction.h"
#include "support/Listing.h"

namespace torva_test {
namespace {

constexpr uint64_t MAX_EXTENT = 0x3FFFF800;  // the largest whole-block extent
constexpr uint64_t LAST_EXTENT = 5000;
constexpr int FULL_EXTENTS = 5;
constexpr uint64_t HUGE_SIZE = FULL_EXTENTS * MAX_EXTENT + LAST_EXTENT;
constexpr int ZERO_EXTENT = 2;  // allocated, not recorded

// The bytes at the start and the end of every extent, and in the middle of
// the unrecorded one.
std::map<uint64_t, std::string> Samples() {
  std::map<uint64_t, std::string> samples;
  for (int i = 0; i <= FULL_EXTENTS; ++i) {
    const uint64_t nStart = i * MAX_EXTENT, nLength = i < FULL_EXTENTS ? MAX_EXTENT : LAST_EXTENT;
    const bool bZeros = i == ZERO_EXTENT;
    samples[nStart] = bZeros ? std::string(6, '\0') : "head" + std::to_string(i) + "/";
    samples[nStart + nLength - 6] = bZeros ? std::string(6, '\0') : "/tail" + std::to_string(i);
  }
  samples[ZERO_EXTENT * MAX_EXTENT + MAX_EXTENT / 2] = std::string(6, '\0');
  return samples;
}

UdfNode HugeFile() {
  std::vector<UdfExtent> extents;
  const auto samples = Samples();
  for (int i = 0; i <= FULL_EXTENTS; ++i) {
    UdfExtent extent = UdfZeros(i < FULL_EXTENTS ? MAX_EXTENT : LAST_EXTENT);
    if (i != ZERO_EXTENT) {
      extent.kind = UdfExtent::RECORDED;
      extent.head = samples.at(i * MAX_EXTENT);
      extent.tail = samples.at(i * MAX_EXTENT + extent.nLength - 6);
    }
    extents.push_back(extent);
  }
  return UdfExtentsFile("huge.bin", extents);
}

TEST(UdfHugeFile, ListedSaturatedAndExtractedWhole) {
  TempDir temp;
  UdfImage image;
  image.bMetadata = true;
  image.nRevision = 0x0250;
  image.root.children = {UdfDir("big", {HugeFile()})};
  WriteUdfFile(image, temp / "huge.udf");
  struct stat info {};
  ASSERT_EQ(stat((temp / "huge.udf").c_str(), &info), 0);
  ASSERT_GT(static_cast<uint64_t>(info.st_size), HUGE_SIZE);
  EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, uint64_t{64} << 20) << "the image is sparse";

  OpenedImage opened(temp / "huge.udf");
  ASSERT_EQ(opened.Result(), RESULT_OK);
  ItemRecord* pBig = FindChild(TORVA_GetRootItem(), "big");
  ASSERT_NE(pBig, nullptr);
  TORVA_ExpandTree(pBig);
  ItemRecord* pHuge = FindChild(pBig, "huge.bin");
  ASSERT_NE(pHuge, nullptr);
  EXPECT_EQ(pHuge->dwSize, 0xFFFFFFFFu);
  EXPECT_EQ(pHuge->bMultiExtent, 1);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 1u);
  EXPECT_EQ(nBytes, static_cast<uint32_t>(HUGE_SIZE));

  MakeDirs(temp / "dest/big");
  const std::string out = temp / "dest/big/huge.bin";
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  const auto samples = Samples();
  const PipedExtraction piped = ExtractThroughPipe(temp / "dest/", out, samples);
  EXPECT_EQ(piped.nResult, RESULT_OK);
  EXPECT_EQ(piped.nLength, HUGE_SIZE);
  EXPECT_EQ(piped.seen, samples);
  EXPECT_EQ(piped.nStarts, 1);
  // Saturated from the 4 GiB on, the last call included.
  EXPECT_GE(piped.nEnds, 1);
  EXPECT_EQ(piped.nLast, 0xFFFFFFFFu);
  EXPECT_FALSE(piped.bBackwards);
}

}  // namespace
}  // namespace torva_test
