// The tree of a UDF volume through the exports: the same host view as the
// ISO 9660 and Joliet image of the same tree, in every revision, block size,
// partition kind and container.
#include "support/Listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "UdfCases.h"
#include "support/LocaleScope.h"

namespace torva_test {
namespace {

void SetExtended(UdfNode& node) {
  node.bExtendedEntry = true;
  for (UdfNode& child : node.children) SetExtended(child);
}

struct Variant {
  const char* pszName;
  uint16_t nRevision;
  uint32_t nBlockSize;
  bool bMetadata, bExtended;
  Container kind;
};

const Variant VARIANTS[] = {
    {"r102", 0x0102, 2048, false, false, Container::Plain},
    {"r201", 0x0201, 2048, false, false, Container::Plain},
    {"r250_metadata", 0x0250, 2048, true, false, Container::Plain},
    {"r260_metadata_extended_entries", 0x0260, 2048, true, true, Container::Plain},
    {"blocks_of_512", 0x0201, 512, false, false, Container::Plain},
    {"blocks_of_4096", 0x0250, 4096, true, false, Container::Plain},
    {"raw_mode1", 0x0250, 2048, true, false, Container::RawMode1},
    {"raw_mode2_form1", 0x0201, 2048, false, false, Container::RawMode2Form1},
    {"headered", 0x0201, 2048, false, true, Container::Headered},
};

class UdfVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(UdfVariants, ListsLikeTheIsoTwin) {
  const Variant& v = GetParam();
  LocaleScope locale("C.UTF-8");
  UdfImage image;
  image.root = SampleTree();
  image.nRevision = v.nRevision;
  image.nBlockSize = v.nBlockSize;
  image.bMetadata = v.bMetadata;
  if (v.bExtended) SetExtended(image.root);
  const std::string twin = TwinListing(image.root);
  CUdfVolume volume(image, v.kind);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  EXPECT_EQ(ListTree(), twin);
  if (locale.Active()) {
    EXPECT_EQ(ListTree(), SAMPLE_LISTING);
  }
}

INSTANTIATE_TEST_SUITE_P(Udf, UdfVariants, ::testing::ValuesIn(VARIANTS),
                         [](const ::testing::TestParamInfo<Variant>& param) { return param.param.pszName; });

// Names convert as Joliet names do, in every character set.
TEST(UdfNames, ConvertLikeJolietNames) {
  UdfNode wide = UdfFile("\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC", "w");
  wide.nCompression = 16;
  UdfNode latin16 = UdfFile("na\xC3\xAFve", "l");
  latin16.nCompression = 16;
  UdfNode root = UdfDir("", {UdfFile("caf\xC3\xA9", "c"), latin16,
                             UdfDir("\xC3\x9C"
                                    "ber",
                                    {wide})});
  UdfImage image;
  image.root = root;
  for (const char* pszLocale : {"C.UTF-8", "C", LocaleScope::LATIN1}) {
    LocaleScope locale(pszLocale);
    if (!locale.Active()) continue;
    const std::string twin = TwinListing(root);
    CUdfVolume volume(image);
    ASSERT_EQ(volume.Result(), RESULT_OK) << pszLocale;
    EXPECT_EQ(ListTree(), twin) << pszLocale;
  }
}

// ';' and '?' are ordinary; compression IDs 254 and 255 are one and two
// bytes a character; an identifier without a name is skipped; names are cut
// at 255 bytes on a character boundary.
TEST(UdfNames, StoredFormsAndLimits) {
  LocaleScope locale("C.UTF-8");
  if (!locale.Active()) GTEST_SKIP() << "no UTF-8 character set";
  std::string euros, accents;
  for (int i = 0; i < 127; ++i) euros += "\xE2\x82\xAC";
  for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
  UdfNode longEuros = UdfFile(euros, "1");
  longEuros.nCompression = 16;
  UdfNode longAccents = UdfFile(accents, "2");
  longAccents.nCompression = 16;
  UdfNode f254 = UdfFile("", "3");
  f254.rawName =
      "\xFE"
      "x254";
  UdfNode f255 = UdfFile("", "4");
  f255.rawName = "\xFF" + Ucs2Be("y255");
  UdfNode nameless = UdfFile("", "5");
  nameless.rawName = "\x08";
  UdfImage image;
  image.root.children = {UdfFile("a;1", "6"), UdfFile("why?", "7"), longEuros, longAccents, f254, f255, nameless};
  CUdfVolume volume(image);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  ItemRecord* pRoot = TORVA_GetRootItem();
  TORVA_ExpandTree(pRoot);
  std::string cut;
  for (int i = 0; i < 85; ++i) cut += "\xE2\x82\xAC";
  // Files join in front of their directory, the last identifier first.
  EXPECT_EQ(ChildNames(pRoot), "y255 x254 " + accents + " " + cut + " why? a;1");
}

// Directories are there right after opening, and no file's entry is read
// then: a file whose entry is damaged leaves the opening alone and is left
// out when its directory expands.
TEST(UdfSkeleton, DirectoriesAtOpenFilesAtExpansion) {
  LocaleScope locale("C.UTF-8");
  UdfNode root = SampleTree();
  UdfImage image;
  image.root = root;
  UdfNode& docs = image.root.children[0];
  docs.children[0].entryBreak = UdfBreak::CHECKSUM;  // a.txt
  docs.children.push_back(UdfFile("b.txt", "after the damaged one"));
  image.root.children[2].entryBreak = UdfBreak::CRC;  // café

  UdfNode expected = image.root;
  expected.children[0].children.erase(expected.children[0].children.begin());
  expected.children.erase(expected.children.begin() + 2);
  const std::string skeleton = TwinListing(expected, false), full = TwinListing(expected);

  CUdfVolume volume(image);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  EXPECT_EQ(ListTree(nullptr, false), skeleton);
  EXPECT_NE(skeleton.find("Docs/Sub D"), std::string::npos) << skeleton;
  EXPECT_EQ(skeleton.find(" F "), std::string::npos) << skeleton;
  EXPECT_EQ(ListTree(), full);
}

TEST(UdfSkeleton, ExpansionCountsAndAnswers) {
  UdfImage image;
  image.root = SampleTree();
  CUdfVolume volume(image);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  ItemRecord* pRoot = TORVA_GetRootItem();
  ItemRecord* pDocs = FindChild(pRoot, "Docs");
  ASSERT_NE(pDocs, nullptr);
  EXPECT_EQ(TORVA_ExpandTree(pDocs), 1);
  EXPECT_EQ(TORVA_ExpandTree(pDocs), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(TORVA_ExpandTree(pRoot), 6);  // the deleted identifier is not a file
  ItemRecord* pParts = FindChild(pRoot, "parts.bin");
  ASSERT_NE(pParts, nullptr);
  EXPECT_EQ(TORVA_ExpandTree(pParts), RESULT_NOT_DIRECTORY);
  EXPECT_EQ(pParts->bMultiExtent, 1);
  EXPECT_EQ(FindChild(pRoot, "hidden.txt")->bHidden, 1);
  EXPECT_EQ(FindChild(pRoot, "inline.txt")->bMultiExtent, 0);
  EXPECT_EQ(FindChild(pRoot, "gone.txt"), nullptr);
}

// A directory's size is its identifiers' length raised to whole 2048 bytes.
TEST(UdfSkeleton, DirectorySizeInWholeBlocks) {
  UdfNode many = UdfDir("many");
  for (int i = 0; i < 60; ++i) many.children.push_back(UdfFile("file number " + std::to_string(i), ""));
  UdfImage image;
  image.root.children = {many};
  for (uint32_t nBlockSize : {512u, 2048u}) {
    image.nBlockSize = nBlockSize;
    CUdfVolume volume(image);
    ASSERT_EQ(volume.Result(), RESULT_OK);
    ItemRecord* pMany = FindChild(TORVA_GetRootItem(), "many");
    ASSERT_NE(pMany, nullptr);
    EXPECT_EQ(pMany->dwSize, 4096u) << nBlockSize;  // 40 + 60 × 52 bytes
    EXPECT_EQ(pMany->bMultiExtent, 0);
  }
}

// Paths and sizes as the exports list them, sorted; directories as "path/".
std::string PathsAndSizes() {
  std::vector<std::string> lines;
  std::vector<std::pair<ItemRecord*, std::string>> pending{{TORVA_GetRootItem(), ""}};
  while (!pending.empty()) {
    auto [pDir, path] = pending.back();
    pending.pop_back();
    TORVA_ExpandTree(pDir);
    for (ItemRecord* pChild = TORVA_GetFirstChild(pDir); pChild; pChild = TORVA_GetNextSibling(pChild)) {
      const std::string childPath = path + pChild->szName;
      if (pChild->bDirectory) {
        lines.push_back(childPath + "/");
        pending.push_back({pChild, childPath + "/"});
      } else {
        lines.push_back(childPath + " " + std::to_string(pChild->dwSize));
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The same from 7-Zip's technical listing of an image.
std::string SevenZipPathsAndSizes(const TempDir& dir, const std::string& image) {
  if (Run("7zz l -slt -ba " + ShellQuote(image) + " >" + ShellQuote(dir / "7zz.txt") + " 2>&1") != 0)
    return "(7zz failed)\n" + ReadFile(dir / "7zz.txt");
  std::vector<std::string> lines;
  std::string path, size, text = ReadFile(dir / "7zz.txt") + "\n";
  bool bFolder = false;
  for (size_t nAt = 0, nEnd; (nEnd = text.find('\n', nAt)) != std::string::npos; nAt = nEnd + 1) {
    const std::string line = text.substr(nAt, nEnd - nAt);
    if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
    if (line.rfind("Size = ", 0) == 0) size = line.substr(7);
    if (line.rfind("Folder = ", 0) == 0) bFolder = line == "Folder = +";
    if (line.empty() && !path.empty()) {
      lines.push_back(bFolder ? path + "/" : path + " " + size);
      path.clear();
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines) listing += line + "\n";
  return listing;
}

// The writer's volumes are what another reader takes them for: 7-Zip lists
// the same tree (it reads neither unrecorded extents nor indirect entries,
// so the tree has none).
TEST(UdfWriterCheck, SevenZipListsTheSameTree) {
  if (torva_test::Run("command -v 7zz >/dev/null 2>&1") != 0) GTEST_SKIP() << "7zz missing";
  LocaleScope locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  UdfNode root = SampleTree();
  for (UdfNode& child : root.children)
    if (child.name == "parts.bin")
      child.extents = {UdfRecorded(std::string(4096, 'p')), UdfRecorded(std::string(2048, 'q')), UdfRecorded("tail")};
  struct Layout {
    uint16_t nRevision;
    uint32_t nBlockSize;
    bool bMetadata;
  };
  for (const Layout& layout : {Layout{0x0102, 2048, false}, Layout{0x0250, 2048, true}, Layout{0x0201, 512, false}}) {
    UdfImage image;
    image.root = root;
    image.nRevision = layout.nRevision;
    image.nBlockSize = layout.nBlockSize;
    image.bMetadata = layout.bMetadata;
    CUdfVolume volume(image);
    ASSERT_EQ(volume.Result(), RESULT_OK);
    EXPECT_EQ(SevenZipPathsAndSizes(volume.Dir(), volume.Path()), PathsAndSizes()) << layout.nRevision;
  }
}
}  // namespace
}  // namespace torva_test
