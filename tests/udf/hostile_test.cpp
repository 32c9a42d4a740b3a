// Damaged and hostile UDF volumes: a bad descriptor counts as absent and its
// copy takes over; loops, cycles and lengths beyond the image give a tree or
// a refusal, never a hang, a crash or a leak (the sanitizer build runs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "UdfCases.h"
#include "support/Listing.h"
#include "support/UdfLayout.h"

namespace torva_test {
namespace {

struct Case {
  const char* pszName;
  std::function<void(UdfImage&)> spoil;
};

UdfImage Sample(bool bMetadata = true) {
  UdfImage image;
  image.root = SampleTree();
  image.bMetadata = bMetadata;
  image.nRevision = bMetadata ? 0x0250 : 0x0201;
  return image;
}

std::string NameOf(const ::testing::TestParamInfo<Case>& param) { return param.param.pszName; }

// A damaged descriptor whose copy is intact: the whole tree.
const Case RECOVERED[] = {
    {"main_primary_checksum", [](UdfImage& i) { i.mainBreaks[udf_layout::TAG_PRIMARY] = UdfBreak::CHECKSUM; }},
    {"main_partition_crc", [](UdfImage& i) { i.mainBreaks[udf::TAG_PARTITION] = UdfBreak::CRC; }},
    {"main_logical_volume_tag", [](UdfImage& i) { i.mainBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::TAG_ID; }},
    {"main_logical_volume_crc", [](UdfImage& i) { i.mainBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::CRC; }},
    {"main_sequence_all",
     [](UdfImage& i) {
       for (int nId : {udf_layout::TAG_PRIMARY, udf_layout::TAG_IMPLEMENTATION_USE, udf::TAG_PARTITION,
                       udf::TAG_LOGICAL_VOLUME, udf_layout::TAG_UNALLOCATED_SPACE, udf::TAG_TERMINATING})
         i.mainBreaks[nId] = UdfBreak::CHECKSUM;
     }},
    {"anchor_256_checksum", [](UdfImage& i) { i.anchorBreak = UdfBreak::CHECKSUM; }},
    {"anchor_256_crc_only_before_last",
     [](UdfImage& i) {
       i.anchorBreak = UdfBreak::CRC;
       i.bLastAnchor = false;
       i.bAnchorBeforeLast = true;
     }},
    {"metadata_file_checksum", [](UdfImage& i) { i.metadataBreak = UdfBreak::CHECKSUM; }},
    {"metadata_file_crc", [](UdfImage& i) { i.metadataBreak = UdfBreak::CRC; }},
    {"metadata_file_tag", [](UdfImage& i) { i.metadataBreak = UdfBreak::TAG_ID; }},
};

class UdfRecovered : public ::testing::TestWithParam<Case> {};

TEST_P(UdfRecovered, WholeTreeFromTheCopy) {
  UdfImage image = Sample();
  GetParam().spoil(image);
  const std::string twin = TwinListing(image.root);
  CUdfVolume volume(image);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  EXPECT_EQ(ListTree(), twin);
}

INSTANTIATE_TEST_SUITE_P(Udf, UdfRecovered, ::testing::ValuesIn(RECOVERED), NameOf);

// Nothing left to read a tree from, and no ISO 9660 tree either.
const Case REFUSED[] = {
    {"every_anchor",
     [](UdfImage& i) {
       i.anchorBreak = UdfBreak::CHECKSUM;
       i.bLastAnchor = false;
     }},
    {"both_logical_volumes",
     [](UdfImage& i) {
       i.mainBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::CHECKSUM;
       i.reserveBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::CRC;
     }},
    {"both_partitions",
     [](UdfImage& i) {
       i.mainBreaks[udf::TAG_PARTITION] = UdfBreak::TAG_ID;
       i.reserveBreaks[udf::TAG_PARTITION] = UdfBreak::CHECKSUM;
     }},
    {"file_set", [](UdfImage& i) { i.fileSetBreak = UdfBreak::CRC; }},
    {"root_entry", [](UdfImage& i) { i.root.entryBreak = UdfBreak::CHECKSUM; }},
    {"metadata_and_mirror",
     [](UdfImage& i) {
       i.metadataBreak = UdfBreak::CHECKSUM;
       i.mirrorBreak = UdfBreak::TAG_ID;
     }},
};

class UdfRefused : public ::testing::TestWithParam<Case> {};

TEST_P(UdfRefused, BadImage) {
  UdfImage image = Sample();
  GetParam().spoil(image);
  CUdfVolume volume(image);
  EXPECT_EQ(volume.Result(), RESULT_BAD_IMAGE);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Udf, UdfRefused, ::testing::ValuesIn(REFUSED), NameOf);

UdfNode Named(UdfNode node, const std::function<void(UdfNode&)>& change) {
  change(node);
  return node;
}

// A damaged identifier ends the listing of its directory; what came before
// it stays. A file whose identifier names no readable entry is left out.
TEST(UdfIdentifiers, DamageEndsTheDirectory) {
  struct Damage {
    const char* pszName;
    std::function<void(UdfNode&)> spoil;
    const char* pszExpected;
  };
  const Damage damages[] = {
      {"crc", [](UdfNode& n) { n.fidBreak = UdfBreak::CRC; }, "a"},
      {"checksum", [](UdfNode& n) { n.fidBreak = UdfBreak::CHECKSUM; }, "a"},
      {"tag", [](UdfNode& n) { n.fidBreak = UdfBreak::TAG_ID; }, "a"},
      {"entry_past_the_end", [](UdfNode& n) { n.icbBlock = 0xFFFFFF00u; }, "c a"},
      {"entry_not_an_entry", [](UdfNode& n) { n.icbBlock = 0; }, "c a"},
  };
  for (const Damage& damage : damages) {
    UdfImage image;
    image.root.children = {UdfDir("d", {UdfFile("a", "1"), Named(UdfFile("b", "2"), damage.spoil), UdfFile("c", "3")})};
    CUdfVolume volume(image);
    ASSERT_EQ(volume.Result(), RESULT_OK) << damage.pszName;
    ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "d");
    ASSERT_NE(pDir, nullptr) << damage.pszName;
    TORVA_ExpandTree(pDir);
    EXPECT_EQ(ChildNames(pDir), damage.pszExpected) << damage.pszName;
  }
}

// An image of these bytes, opened through the exports until it goes.
class OpenedBytes {
 public:
  explicit OpenedBytes(const std::string& bytes) {
    WriteFile(m_dir / "image.udf", bytes);
    m_pOpened = std::make_unique<OpenedImage>(m_dir / "image.udf");
  }
  int Result() const { return m_pOpened->Result(); }

 private:
  TempDir m_dir;
  std::unique_ptr<OpenedImage> m_pOpened;
};

// A directory's identifiers end at its recorded length, not at the end of
// its block: a stale identifier in the rest of the block (here a copy of
// another directory's) is not listed.
TEST(UdfIdentifiers, ReadToTheRecordedLengthOnly) {
  // The header of an identifier and a one-letter name, padded to four.
  constexpr size_t ONE_LETTER_IDENTIFIER = (udf::FID_FIXED_SIZE + 2 + 3) & ~size_t{3};
  UdfImage image;
  image.root.children = {UdfDir("A", {UdfFile("a", "1")}), UdfDir("B", {UdfFile("b", "2")})};
  UdfPlacement placement;
  std::string bytes = WriteUdfImage(image, &placement);
  const uint64_t nAfterA = placement.identifiers.at("A/a") + ONE_LETTER_IDENTIFIER;
  bytes.replace(nAfterA, ONE_LETTER_IDENTIFIER, bytes.substr(placement.identifiers.at("B/b"), ONE_LETTER_IDENTIFIER));
  const OpenedBytes opened(bytes);
  ASSERT_EQ(opened.Result(), RESULT_OK);
  ItemRecord* pA = FindChild(TORVA_GetRootItem(), "A");
  ASSERT_NE(pA, nullptr);
  TORVA_ExpandTree(pA);
  EXPECT_EQ(ChildNames(pA), "a");
}

// An image that ends among a directory's entries, which lie side by side
// and are read in one run: the files whose entries it holds whole are
// listed, the one it cuts short and those beyond it are left out.
TEST(UdfEntries, ImageEndsAmongThem) {
  constexpr int FILES = 12;
  constexpr int WHOLE = 5;
  UdfImage image;
  UdfNode dir = UdfDir("d");
  for (int n = 0; n < FILES; ++n) dir.children.push_back(UdfFile("f" + std::to_string(n), ""));
  image.root.children = {dir};
  UdfPlacement placement;
  std::string bytes = WriteUdfImage(image, &placement);
  const uint64_t nCut = placement.entries.at("d/f" + std::to_string(WHOLE)) + image.nBlockSize / 2;
  ASSERT_EQ(placement.entries.at("d/f" + std::to_string(FILES - 1)),
            nCut - image.nBlockSize / 2 + (FILES - 1 - WHOLE) * image.nBlockSize)
      << "the entries lie side by side";
  bytes.resize(nCut);
  const OpenedBytes opened(bytes);
  ASSERT_EQ(opened.Result(), RESULT_OK);
  ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "d");
  ASSERT_NE(pDir, nullptr);
  EXPECT_EQ(TORVA_ExpandTree(pDir), WHOLE);
  for (int n = 0; n < FILES; ++n) EXPECT_EQ(FindChild(pDir, "f" + std::to_string(n)) != nullptr, n < WHOLE) << n;
}

// What the exports make of a hostile volume: open, list everything, count,
// extract everything. The result is a tree or a refusal.
struct Outcome {
  int nOpen = 0;
  std::string listing;
  uint32_t nFiles = 0;
  int nExtract = 0;
};

Outcome Exercise(const UdfImage& image) {
  Outcome outcome;
  CUdfVolume volume(image);
  outcome.nOpen = volume.Result();
  if (outcome.nOpen != RESULT_OK) return outcome;
  outcome.listing = ListTree();
  uint32_t nBytes = 0;
  TORVA_GetItemInfo(TORVA_GetRootItem(), &outcome.nFiles, &nBytes);
  MakeDirs(volume.Dir() / "out");
  outcome.nExtract = TORVA_ExtractISO(nullptr, (volume.Dir() / "out/").c_str(), nullptr, 1, nullptr);
  return outcome;
}

UdfNode LinkTo(const std::string& name, const std::string& target) {
  UdfNode link = UdfDir(name);
  link.linkTo = target;
  return link;
}

const Case HOSTILE[] = {
    {"directory_names_the_root",
     [](UdfImage& i) {
       i.root.children = {UdfDir("a", {LinkTo("up", "")}), UdfFile("f", "1")};
     }},
    {"directory_names_itself",
     [](UdfImage& i) {
       i.root.children = {UdfDir("a", {LinkTo("self", "a"), UdfFile("f", "1")})};
     }},
    {"directories_name_each_other",
     [](UdfImage& i) {
       i.root.children = {UdfDir("a", {LinkTo("to b", "b")}), UdfDir("b", {LinkTo("to a", "a"), UdfFile("f", "1")})};
     }},
    {"deep_loop",
     [](UdfImage& i) {
       i.root.children = {UdfDir("a", {UdfDir("b", {UdfDir("c", {LinkTo("back", "a"), UdfFile("f", "1")})})})};
     }},
    {"indirect_entry_names_itself",
     [](UdfImage& i) {
       i.root.children = {Named(UdfFile("f", "1"), [](UdfNode& n) {
         n.nIndirect = 1;
         n.indirectTo = "f";
       })};
     }},
    {"indirect_entries_name_each_other",
     [](UdfImage& i) {
       i.root.children = {Named(UdfFile("f", "1"),
                                [](UdfNode& n) {
                                  n.nIndirect = 2;
                                  n.indirectTo = "g";
                                }),
                          Named(UdfFile("g", "2"), [](UdfNode& n) {
                            n.nIndirect = 1;
                            n.indirectTo = "f";
                          })};
     }},
    {"directory_through_indirect_cycle",
     [](UdfImage& i) {
       i.root.children = {Named(UdfDir("d", {UdfFile("f", "1")}), [](UdfNode& n) {
         n.nIndirect = 3;
         n.indirectTo = "d";
       })};
     }},
    {"long_indirect_chain",
     [](UdfImage& i) { i.root.children = {Named(UdfFile("f", "1"), [](UdfNode& n) { n.nIndirect = 2000; })}; }},
    {"continuation_loop",
     [](UdfImage& i) {
       i.root.children = {
           Named(UdfExtentsFile("f", {UdfRecorded(std::string(2048, 'a')), UdfRecorded("b")}), [](UdfNode& n) {
             n.nAdsPerBlock = 1;
             n.bContinuationLoop = true;
           })};
     }},
    {"directory_continuation_loop",
     [](UdfImage& i) {
       i.root.children = {Named(UdfDir("d", {UdfFile("f", "1")}), [](UdfNode& n) {
         n.nAdsPerBlock = 1;
         n.bContinuationLoop = true;
       })};
     }},
    {"extent_past_the_end",
     [](UdfImage& i) {
       UdfExtent far = UdfZeros(0x3FFFF800, UdfExtent::RECORDED);
       far.block = 0xFFFFFF00u;
       i.root.children = {UdfExtentsFile("far", {far}), UdfFile("near", "1")};
     }},
    {"extents_longer_than_the_image",
     [](UdfImage& i) {
       std::vector<UdfExtent> extents(64, UdfZeros(0x3FFFF800, UdfExtent::RECORDED));
       for (UdfExtent& extent : extents) extent.block = 0;
       i.root.children = {UdfExtentsFile("long", extents)};
     }},
    {"directory_longer_than_its_extent",
     [](UdfImage& i) {
       i.root.children = {
           Named(UdfDir("d", {UdfFile("f", "1")}), [](UdfNode& n) { n.informationLength = 0x3FFFF800; })};
     }},
    {"directory_extent_past_the_end",
     [](UdfImage& i) {
       i.root.children = {Named(UdfDir("d", {UdfFile("f", "1")}), [](UdfNode& n) {
         n.informationLength = 0x3FFFF800;
         n.dirExtentLength = 0x3FFFF800;
       })};
     }},
    {"root_longer_than_the_image", [](UdfImage& i) { i.root.informationLength = uint64_t{1} << 40; }},
    {"descriptor_length_past_the_block",
     [](UdfImage& i) { i.root.children = {Named(UdfFile("f", "1"), [](UdfNode& n) { n.adLength = 0xFFFFFFF0u; })}; }},
    {"inline_length_past_the_block",
     [](UdfImage& i) {
       i.root.children = {Named(UdfFile("f", "inline"), [](UdfNode& n) {
         n.ad = UdfAd::INLINE;
         n.adLength = 0x10000;
       })};
     }},
    {"name_length_past_the_directory",
     [](UdfImage& i) {
       i.root.children = {UdfFile("a", "1"), Named(UdfFile("b", "2"), [](UdfNode& n) { n.nameLength = 255; })};
     }},
    {"implementation_use_past_the_directory",
     [](UdfImage& i) {
       i.root.children = {UdfFile("a", "1"), Named(UdfFile("b", "2"), [](UdfNode& n) { n.iuLength = 0xFFFF; })};
     }},
    {"zero_length_extents",
     [](UdfImage& i) {
       i.root.children = {UdfExtentsFile("f", {UdfZeros(0, UdfExtent::RECORDED), UdfRecorded("after")}),
                          UdfExtentsFile("g", {UdfRecorded(std::string(2048, 'g')), UdfZeros(0), UdfRecorded("h")})};
     }},
    {"huge_information_length",
     [](UdfImage& i) {
       i.root.children = {Named(UdfFile("f", "1"), [](UdfNode& n) { n.informationLength = ~uint64_t{0}; })};
     }},
    {"metadata_continues_in_itself",
     [](UdfImage& i) {
       i.bMetadata = true;
       i.metadataLoop = UdfMetadataLoop::CONTINUATION;
     }},
    {"metadata_over_its_own_entries",
     [](UdfImage& i) {
       i.bMetadata = true;
       i.metadataLoop = UdfMetadataLoop::OVER_ENTRIES;
     }},
    {"file_entry_location_wrong", [](UdfImage& i) { i.root.children[0].children[0].entryBreak = UdfBreak::LOCATION; }},
    {"no_recognition_sequence", [](UdfImage& i) { i.bRecognition = false; }},
};

class UdfHostile : public ::testing::TestWithParam<Case> {};

TEST_P(UdfHostile, TreeOrRefusal) {
  UdfImage image = Sample(false);
  GetParam().spoil(image);
  if (image.bMetadata) image.nRevision = 0x0250;
  const Outcome outcome = Exercise(image);
  if (outcome.nOpen == RESULT_BAD_IMAGE) return;
  ASSERT_EQ(outcome.nOpen, RESULT_OK);
  EXPECT_TRUE(outcome.nExtract == RESULT_OK || outcome.nExtract == RESULT_BAD_IMAGE) << outcome.nExtract;
  // Every entry is a directory at most once: nothing is listed below a
  // link back, and the listing stays the size of the tree.
  const size_t nLines = static_cast<size_t>(std::count(outcome.listing.begin(), outcome.listing.end(), '\n'));
  EXPECT_LE(nLines, 20u) << outcome.listing;
  for (const char* pszLink : {"up/", "self/", "to a/", "to b/", "back/"})
    EXPECT_EQ(outcome.listing.find(pszLink), std::string::npos) << outcome.listing;
}

INSTANTIATE_TEST_SUITE_P(Udf, UdfHostile, ::testing::ValuesIn(HOSTILE), NameOf);

// A directory reached a second time is shown once, where it was first
// reached; the files that remain are all there.
TEST(UdfLoops, EachDirectoryOnce) {
  UdfImage image;
  image.root.children = {UdfDir("a", {LinkTo("to b", "b"), UdfFile("x", "1")}),
                         UdfDir("b", {LinkTo("up", ""), UdfFile("y", "22")})};
  CUdfVolume volume(image);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  const std::string listing = ListTree();
  EXPECT_NE(listing.find("a/x F 1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("b/y F 2"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("to b/"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("up/"), std::string::npos) << listing;
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 2u);
  EXPECT_EQ(nBytes, 3u);
}

}  // namespace
}  // namespace torva_test
