// A file of more than 4 GiB in a sparse image, as ISO 9660 records it (two
// pieces of one name) and as UDF does (extents, one of them unrecorded):
// listed with saturated sizes and extracted whole, checked through a pipe so
// that the gigabytes are never stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "HostileSupport.h"
#include "PipedExtraction.h"
#include "support/HugeFile.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"
#include "support/UdfWriter.h"

namespace torva_test {
namespace {

using Samples = std::map<uint64_t, std::string>;

struct HugeCase {
  const char* name;
  void (*write)(const std::string& path);
  // Every item the listing shows, the huge file last.
  std::vector<std::string> listing;
  uint64_t nSize;
  // The bytes expected at chosen offsets of the extracted file.
  Samples (*samples)();
  // Only the last piece passes 4 GiB and it is shorter than one copy step,
  // so just the closing progress call is at the saturated size.
  bool bSaturatedOnce;
};

std::string Marked(size_t nSize, char cFill, const std::string& head) {
  std::string bytes(nSize, cFill);
  bytes.replace(0, head.size(), head);
  return bytes;
}

// Two records of one name; the first piece begins with "ONE1" and ends with
// "END1", the second begins with "TWO2" and ends with "LAST".
constexpr uint32_t ISO_FIRST = 100, ISO_SECOND = ISO_FIRST + FIRST_PIECE / BLOCK;

void WriteIsoPieces(const std::string& path) {
  IsoImage image;
  std::vector<IsoNode> records = IsoMultiExtentFile("HUGE.BIN;1", {"", ""});
  records[0].extent = ISO_FIRST;
  records[0].dataLength = FIRST_PIECE;
  records[1].extent = ISO_SECOND;
  records[1].dataLength = SECOND_PIECE;
  image.root.children = records;
  const std::string front = WriteImage(image);
  ASSERT_LE(front.size(), ISO_FIRST * BLOCK);
  WriteSparse(path, (ISO_SECOND + 3) * BLOCK,
              {{0, front},
               {ISO_FIRST * BLOCK, "ONE1"},
               {ISO_FIRST * BLOCK + FIRST_PIECE - 4, "END1"},
               {ISO_SECOND * BLOCK, Marked(SECOND_PIECE, 's', "TWO2").replace(SECOND_PIECE - 4, 4, "LAST")}});
}

// The head, across the join of the pieces, and the tail.
Samples IsoSamples() {
  return {{0, std::string("ONE1\0\0\0\0", 8)}, {FIRST_PIECE - 4, "END1TWO2"}, {HUGE_SIZE - 4, "LAST"}};
}

constexpr uint64_t UDF_MAX_EXTENT = 0x3FFFF800;  // the largest whole-block extent
constexpr uint64_t UDF_LAST_EXTENT = 5000;
constexpr int UDF_FULL_EXTENTS = 5;
constexpr uint64_t UDF_HUGE_SIZE = UDF_FULL_EXTENTS * UDF_MAX_EXTENT + UDF_LAST_EXTENT;
constexpr int UDF_ZERO_EXTENT = 2;  // allocated, not recorded

// The bytes at the start and the end of every extent, and in the middle of
// the unrecorded one.
Samples UdfSamples() {
  Samples samples;
  for (int i = 0; i <= UDF_FULL_EXTENTS; ++i) {
    const uint64_t nStart = i * UDF_MAX_EXTENT, nLength = i < UDF_FULL_EXTENTS ? UDF_MAX_EXTENT : UDF_LAST_EXTENT;
    const bool bZeros = i == UDF_ZERO_EXTENT;
    samples[nStart] = bZeros ? std::string(6, '\0') : "head" + std::to_string(i) + "/";
    samples[nStart + nLength - 6] = bZeros ? std::string(6, '\0') : "/tail" + std::to_string(i);
  }
  samples[UDF_ZERO_EXTENT * UDF_MAX_EXTENT + UDF_MAX_EXTENT / 2] = std::string(6, '\0');
  return samples;
}

UdfNode UdfHugeFile() {
  std::vector<UdfExtent> extents;
  const Samples samples = UdfSamples();
  for (int i = 0; i <= UDF_FULL_EXTENTS; ++i) {
    UdfExtent extent = UdfZeros(i < UDF_FULL_EXTENTS ? UDF_MAX_EXTENT : UDF_LAST_EXTENT);
    if (i != UDF_ZERO_EXTENT) {
      extent.kind = UdfExtent::RECORDED;
      extent.head = samples.at(i * UDF_MAX_EXTENT);
      extent.tail = samples.at(i * UDF_MAX_EXTENT + extent.nLength - 6);
    }
    extents.push_back(extent);
  }
  return UdfExtentsFile("huge.bin", extents);
}

void WriteUdfExtents(const std::string& path) {
  UdfImage image;
  image.bMetadata = true;
  image.nRevision = 0x0250;
  image.root.children = {UdfDir("big", {UdfHugeFile()})};
  WriteUdfFile(image, path);
}

const HugeCase CASES[] = {
    {"IsoPieces", WriteIsoPieces, {"HUGE.BIN"}, HUGE_SIZE, IsoSamples, true},
    {"UdfExtents", WriteUdfExtents, {"big", "big/huge.bin"}, UDF_HUGE_SIZE, UdfSamples, false},
};

class HugeFile : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeFile, ListedSaturatedAndExtractedWhole) {
  const HugeCase& c = GetParam();
  TempDir temp;
  const std::string image = temp / "huge.img";
  ASSERT_NO_FATAL_FAILURE(c.write(image));
  struct stat info {};
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  ASSERT_GT(static_cast<uint64_t>(info.st_size), c.nSize);
  EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, uint64_t{64} << 20) << "the image is sparse";

  ASSERT_EQ(TORVA_OpenFile(image.c_str()), RESULT_OK);
  const std::vector<ListedItem> items = ListAll();
  std::vector<std::string> listed;
  for (const ListedItem& item : items) listed.push_back(item.path);
  ASSERT_EQ(listed, c.listing) << "the pieces are one file";
  EXPECT_EQ(items.back().record.dwSize, 0xFFFFFFFFu);
  EXPECT_EQ(items.back().record.bMultiExtent, 1);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 1u);
  EXPECT_EQ(nBytes, static_cast<uint32_t>(c.nSize));

  // The output goes into a pipe put where the file will be.
  const std::string out = temp / ("dest/" + c.listing.back());
  MakeDirs(out.substr(0, out.rfind('/')));
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  const Samples samples = c.samples();
  const PipedExtraction piped = ExtractThroughPipe(temp / "dest/", out, samples);
  EXPECT_EQ(piped.nResult, RESULT_OK);
  EXPECT_EQ(piped.nLength, c.nSize);
  EXPECT_EQ(piped.seen, samples);
  EXPECT_EQ(piped.nStarts, 1);
  // Saturated from the 4 GiB on, the last call included.
  if (c.bSaturatedOnce) {
    EXPECT_EQ(piped.nEnds, 1);
  } else {
    EXPECT_GE(piped.nEnds, 1);
  }
  EXPECT_EQ(piped.nLast, 0xFFFFFFFFu);
  EXPECT_FALSE(piped.bBackwards);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, HugeFile, ::testing::ValuesIn(CASES),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace torva_test
