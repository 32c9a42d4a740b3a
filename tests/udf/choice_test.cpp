// Which tree an image shows: the UDF one when its root can be read, also on
// bridge images; else the ISO 9660 or Joliet one as before; else -2000.
// The images are those of real tools with one structure broken.
#include <gtest/gtest.h>

#include "UdfFixtures.h"
#include "image/ByteOrder.h"
#include "support/Listing.h"
#include "support/TestSupport.h"
#include "support/UdfLayout.h"

namespace {

using namespace torva_test;

constexpr size_t BLOCK = 2048;
constexpr size_t ANCHOR_AT = udf::ANCHOR_BLOCK * BLOCK;

// Every anchor stops being one.
void BreakAnchors(std::string& image) {
  const size_t nLast = image.size() / BLOCK - 1;
  for (size_t nBlock : {size_t{udf::ANCHOR_BLOCK}, nLast - udf::ANCHOR_BLOCK, nLast}) {
    const size_t nTag = nBlock * BLOCK + udf::TAG_IDENTIFIER;
    if (ReadLE16(Bytes(image), nTag) == udf::TAG_ANCHOR) image[nTag] = 0x7F;
  }
}

// Every descriptor of the sequence the anchor's extent at nExtent gives.
void BreakSequence(std::string& image, size_t nExtent) {
  const uint32_t nLength = ReadLE32(Bytes(image), ANCHOR_AT + nExtent + udf::EXTENT_LENGTH);
  const uint32_t nLocation = ReadLE32(Bytes(image), ANCHOR_AT + nExtent + udf::EXTENT_LOCATION);
  for (uint32_t i = 0; i < nLength / BLOCK; ++i) image[(nLocation + i) * BLOCK + udf::TAG_CHECKSUM] ^= 0x55;
}

void BreakMainSequence(std::string& image) { BreakSequence(image, udf::AVDP_MAIN_VDS); }

// The tag of the root directory's file entry, found through the file set
// descriptor and the first partition descriptor.
void BreakRootEntry(std::string& image) {
  const size_t nFileSet = FindTags(image, udf::TAG_FILE_SET).at(0);
  const size_t nPartition = FindTags(image, udf::TAG_PARTITION).at(0);
  const size_t nEntry = (ReadLE32(Bytes(image), nPartition + udf::PD_START) +
                         ReadLE32(Bytes(image), nFileSet + udf::FSD_ROOT_ICB + udf::AD_POSITION)) *
                        BLOCK;
  image[nEntry + udf::TAG_CHECKSUM] ^= 0x55;
}

class Choice : public ::testing::Test {
 protected:
  // Opens a copy of the fixture with one thing broken.
  int OpenBroken(const std::string& fixture, void (*pfnBreak)(std::string&)) {
    std::string image = ReadImage(fixture);
    if (pfnBreak) pfnBreak(image);
    WriteFile(m_dir / "broken.img", image);
    return TORVA_OpenFile((m_dir / "broken.img").c_str());
  }
  void TearDown() override { TORVA_CloseFile(); }
  TempDir m_dir;
};

constexpr char UDF_NAMES[] =
    "zero length.txt why?;version.txt big data.bin Read me first.txt empty folder Documents and more";

TEST_F(Choice, BridgeImageShowsTheUdfTree) {
  REQUIRE_FIXTURE(fixture, "pycdlib.iso");
  ASSERT_EQ(OpenBroken(fixture, nullptr), RESULT_OK);
  TORVA_ExpandTree(TORVA_GetRootItem());
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), UDF_NAMES);
}

// The reserve sequence stands in for a damaged main one.
TEST_F(Choice, ReserveSequenceReplacesTheMainOne) {
  REQUIRE_FIXTURE(fixture, "pycdlib.iso");
  ASSERT_EQ(OpenBroken(fixture, BreakMainSequence), RESULT_OK);
  TORVA_ExpandTree(TORVA_GetRootItem());
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), UDF_NAMES);
}

// Without anchors, or with a root that cannot be read, the ISO 9660 tree
// is shown as on an image without UDF.
TEST_F(Choice, BrokenUdfFallsBackOnTheIsoTree) {
  REQUIRE_FIXTURE(fixture, "pycdlib.iso");
  for (void (*pfnBreak)(std::string&) : {BreakAnchors, BreakRootEntry}) {
    ASSERT_EQ(OpenBroken(fixture, pfnBreak), RESULT_OK);
    TORVA_ExpandTree(TORVA_GetRootItem());
    // The version is cut and the names are those of the ISO 9660 records.
    EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "ZERO.TXT README.TXT QUERY.TXT BIG.BIN EMPTY DOCS");
  }
}

// A volume of UDF alone is found by its recognition sequence, also behind
// boot code at the start of the image.
TEST_F(Choice, UdfAloneBehindBootCode) {
  REQUIRE_FIXTURE(fixture, "physical-1.02-dvd.img");
  EXPECT_EQ(OpenBroken(fixture, [](std::string& image) { image.replace(0, 446, 446, '\xEB'); }), RESULT_OK);
}

TEST_F(Choice, NeitherVolumeIsRefused) {
  REQUIRE_FIXTURE(fixture, "physical-1.02-dvd.img");
  EXPECT_EQ(OpenBroken(fixture, BreakAnchors), RESULT_BAD_IMAGE);
  EXPECT_EQ(OpenBroken(fixture, BreakMainSequence), RESULT_OK);
  std::string image = ReadImage(fixture);
  BreakMainSequence(image);
  // With the reserve sequence broken as well.
  BreakSequence(image, udf::AVDP_RESERVE_VDS);
  WriteFile(m_dir / "both.img", image);
  EXPECT_EQ(TORVA_OpenFile((m_dir / "both.img").c_str()), RESULT_BAD_IMAGE);
}

}  // namespace

namespace {

// A packet of a rewritable disc moved to a spare place: the sparing table
// sends reads of its blocks there. The packet that holds the file set and
// the root's entry is moved and its old place cleared, so the volume
// opens only through the table.
TEST_F(Choice, SparedPacketIsReadAtItsNewPlace) {
  REQUIRE_FIXTURE(fixture, "sparable-2.01-dvdrw.img");
  std::string image = ReadImage(fixture);
  const size_t nVolume = FindTags(image, udf::TAG_LOGICAL_VOLUME).at(0);
  // The one map, of the sparable partition.
  const size_t nMap = nVolume + udf::LVD_MAPS;
  ASSERT_EQ(Bytes(image)[nMap + udf::MAP_TYPE], 2);
  ASSERT_EQ(image.compare(nMap + udf::MAP2_IDENTIFIER, 23, "*UDF Sparable Partition"), 0);
  const uint32_t nPacket = ReadLE16(Bytes(image), nMap + udf::SPARABLE_PACKET_LENGTH);
  const uint32_t nStart = ReadLE32(Bytes(image), FindTags(image, udf::TAG_PARTITION).at(0) + udf::PD_START);
  const uint32_t nFileSet = ReadLE32(Bytes(image), nVolume + udf::LVD_FILE_SET + udf::AD_POSITION);
  const uint32_t nFrom = nFileSet - nFileSet % nPacket;
  uint32_t nTo = 0;
  // The first entry of every table now maps the packet of the file set.
  for (int i = 0; i < image[nMap + udf::SPARABLE_TABLE_COUNT]; ++i) {
    const size_t nTable = ReadLE32(Bytes(image), nMap + udf::SPARABLE_TABLES + 4 * i) * BLOCK;
    nTo = ReadLE32(Bytes(image), nTable + udf::ST_ENTRIES + udf::ST_MAPPED);
    PutLE32(image, nTable + udf::ST_ENTRIES + udf_layout::ST_ORIGINAL, nFrom);
    SealTag(image, nTable, udf::TAG_SIZE + ReadLE16(Bytes(image), nTable + udf::TAG_CRC_LENGTH));
  }
  image.replace(size_t{nTo} * BLOCK, nPacket * BLOCK, image, size_t{nStart + nFrom} * BLOCK, nPacket * BLOCK);
  image.replace(size_t{nStart + nFrom} * BLOCK, nPacket * BLOCK, nPacket * BLOCK, '\0');
  WriteFile(m_dir / "spared.img", image);
  EXPECT_EQ(TORVA_OpenFile((m_dir / "spared.img").c_str()), RESULT_OK);
}

}  // namespace

namespace {

// A metadata map listed before the sparable map it lies in: its file is
// looked for before the sparing table is read. The main sequence then
// finds no root, and the reserve one, untouched, gives the volume.
TEST_F(Choice, MetadataMapBeforeItsSparablePartition) {
  REQUIRE_FIXTURE(fixture, "sparable-2.01-dvdrw.img");
  std::string image = ReadImage(fixture);
  const size_t nVolume = FindTags(image, udf::TAG_LOGICAL_VOLUME).at(0);
  const size_t nMaps = nVolume + udf::LVD_MAPS;
  const uint32_t nTableLength = ReadLE32(Bytes(image), nVolume + udf::LVD_MAP_TABLE_LENGTH);
  std::string metadata(udf::MAP2_SIZE, '\0');
  metadata[udf::MAP_TYPE] = 2;
  metadata[udf::MAP_LENGTH] = udf::MAP2_SIZE;
  metadata.replace(udf::MAP2_IDENTIFIER, 23, "*UDF Metadata Partition");
  metadata[udf::METADATA_FILE] = 5;  // the metadata file's entry: a block that holds none
  image.replace(nMaps + udf::MAP2_SIZE, nTableLength, image, nMaps, nTableLength);
  image.replace(nMaps, udf::MAP2_SIZE, metadata);
  PutLE32(image, nVolume + udf::LVD_MAP_TABLE_LENGTH, nTableLength + udf::MAP2_SIZE);
  PutLE32(image, nVolume + udf::LVD_MAP_COUNT, 2);
  SealTag(image, nVolume, udf::LVD_MAPS + nTableLength + udf::MAP2_SIZE);
  WriteFile(m_dir / "metadata-first.img", image);
  EXPECT_EQ(TORVA_OpenFile((m_dir / "metadata-first.img").c_str()), RESULT_OK);
}

}  // namespace
