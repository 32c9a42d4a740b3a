// Extraction of UDF files: every way an entry records its data, byte for
// byte; the callback's records; totals and folder paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "UdfCases.h"
#include "image/ByteOrder.h"
#include "support/ExtractionTest.h"
#include "udf/Layout.h"

namespace torva_test {
namespace {

UdfNode With(UdfNode node, UdfAd ad) {
  node.ad = ad;
  return node;
}

UdfExtent Spread(size_t nLength, const std::string& head, const std::string& tail) {
  UdfExtent extent;
  extent.nLength = nLength;
  extent.head = head;
  extent.tail = tail;
  return extent;
}

// Files whose data lies every way an entry can record it.
std::vector<UdfNode> DataFiles(bool bMetadata) {
  const std::string block = Pattern(2048, 1), two = Pattern(4096, 2), odd = Pattern(3001, 3);
  std::vector<UdfNode> files;
  if (!bMetadata) files.push_back(With(UdfFile("short", odd), UdfAd::SHORT));
  files.push_back(With(UdfFile("long", odd), UdfAd::LONG));
  files.push_back(With(UdfFile("extended", odd), UdfAd::EXTENDED));
  files.push_back(With(UdfFile("inline", "data in the entry"), UdfAd::INLINE));
  UdfNode inlineExtended = With(UdfFile("inline extended", Pattern(1500, 4)), UdfAd::INLINE);
  inlineExtended.bExtendedEntry = true;
  files.push_back(inlineExtended);
  files.push_back(UdfFile("empty", ""));
  UdfNode pieces = UdfExtentsFile("pieces", {UdfRecorded(two), UdfRecorded(block), UdfRecorded(odd)});
  files.push_back(pieces);
  UdfNode zeros = UdfExtentsFile("zeros", {UdfRecorded(block), UdfZeros(4096), UdfRecorded(block),
                                           UdfZeros(2048, UdfExtent::UNALLOCATED), UdfRecorded("end")});
  files.push_back(zeros);
  files.push_back(UdfExtentsFile("only zeros", {UdfZeros(6000)}));
  files.push_back(UdfExtentsFile("holes", {Spread(20480, "front", "back"), Spread(999, "x", "y")}));
  UdfNode continued = UdfExtentsFile(
      "continued", {UdfRecorded(block), UdfRecorded(two), UdfZeros(2048), UdfRecorded(block), UdfRecorded(odd)});
  continued.nAdsPerBlock = 2;
  files.push_back(continued);
  UdfNode oneEach = continued;
  oneEach.name = "one descriptor each";
  oneEach.nAdsPerBlock = 1;
  oneEach.bExtendedEntry = true;
  files.push_back(oneEach);
  UdfNode indirect = UdfFile("indirect", odd);
  indirect.nIndirect = 3;
  files.push_back(indirect);
  UdfNode rewritten = UdfFile("rewritten", "the current data");
  rewritten.bStaleEntry = true;
  files.push_back(rewritten);
  return files;
}

struct Layout {
  const char* pszName;
  bool bMetadata;
  Container kind;
};

class UdfExtract : public CExtractionTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void Open(const UdfImage& image, Container kind = Container::Plain) {
    if (kind == Container::Plain)
      WriteUdfFile(image, m_dir / "image.udf");
    else
      WriteFile(m_dir / "image.udf", Wrap(WriteUdfImage(image), kind));
    OpenImage(m_dir / "image.udf");
  }
};

TEST_P(UdfExtract, EveryFileByteForByte) {
  const Layout& layout = GetParam();
  UdfImage image;
  image.bMetadata = layout.bMetadata;
  image.nRevision = layout.bMetadata ? 0x0250 : 0x0201;
  const std::vector<UdfNode> files = DataFiles(layout.bMetadata);
  image.root.children = {UdfDir("sub", files)};
  Open(image, layout.kind);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (const UdfNode& file : files) {
    EXPECT_EQ(ReadFile(Out("sub/" + file.name)), DataOf(file)) << file.name;
    const ItemRecord* pItem = Item("sub/" + file.name);
    ASSERT_NE(pItem, nullptr) << file.name;
    EXPECT_EQ(pItem->dwSize, DataOf(file).size()) << file.name;
    EXPECT_EQ(pItem->bMultiExtent, file.extents.size() > 1 ? 1 : 0) << file.name;
  }
  EXPECT_EQ(m_host.Started().size(), files.size());
}

const Layout LAYOUTS[] = {{"physical_partition", false, Container::Plain},
                          {"metadata_partition", true, Container::Plain},
                          {"metadata_partition_raw_mode1", true, Container::RawMode1},
                          {"physical_partition_raw_mode2_form1", false, Container::RawMode2Form1}};

INSTANTIATE_TEST_SUITE_P(Udf, UdfExtract, ::testing::ValuesIn(LAYOUTS),
                         [](const ::testing::TestParamInfo<Layout>& param) { return param.param.pszName; });

// Names of one entry, in one directory and in another: each is the file,
// with its length, date and bytes, whichever name comes first and however
// the entry records its data.
TEST_F(UdfExtract, EveryNameOfAnEntry) {
  const std::string run = Pattern(5000, 5), split = Pattern(4096, 6);
  UdfNode one = UdfFile("one run", run);
  one.date = UdfTime{2001, 2, 3, 4, 5, 6, 60};
  UdfImage image;
  image.root.children = {UdfDir("a", {one, UdfExtentsFile("pieces", {UdfRecorded(split), UdfRecorded("tail")})}),
                         UdfDir("b")};
  for (const char* pszTarget : {"a/one run", "a/pieces"})
    for (UdfNode* pDir : {&image.root.children[0], &image.root.children[1]}) {
      for (int n = 0; n < 2; ++n) {
        UdfNode link = UdfFile(std::string(pszTarget + 2) + " " + std::to_string(n), "");
        link.linkTo = pszTarget;
        pDir->children.push_back(link);
      }
    }
  Open(image);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  const ItemRecord first = *Item("a/one run");
  EXPECT_EQ(first.byYear, 101);
  for (const char* pszDir : {"a/", "b/"})
    for (int n = 0; n < 2; ++n) {
      const std::string suffix = " " + std::to_string(n);
      EXPECT_EQ(ReadFile(Out(pszDir + ("one run" + suffix))), run) << pszDir << n;
      EXPECT_EQ(ReadFile(Out(pszDir + ("pieces" + suffix))), split + "tail") << pszDir << n;
      const ItemRecord* pName = Item(pszDir + ("one run" + suffix));
      ASSERT_NE(pName, nullptr);
      EXPECT_EQ(pName->dwSize, run.size());
      EXPECT_EQ(std::memcmp(&pName->byYear, &first.byYear, 6), 0) << pszDir << n;
      EXPECT_EQ(Item(pszDir + ("pieces" + suffix))->bMultiExtent, 1);
    }
}

// The callback's record is the navigation record with the entry's time
// zone, in 15-minute steps, as the offset from Greenwich.
TEST_F(UdfExtract, CallbackRecordsCarryTheTimeZone) {
  struct Zone {
    const char* pszName;
    UdfTime time;
    int nOffset;
  };
  const Zone zones[] = {{"east", {2020, 2, 29, 23, 59, 58, 60}, 4},
                        {"west", {1999, 12, 31, 0, 0, 1, -300}, -20},
                        {"far east", {2030, 1, 1, 1, 2, 3, 13 * 60}, 52},
                        {"unspecified", {2021, 6, 15, 12, 30, 45, 0, true}, 0}};
  UdfImage image;
  for (const Zone& zone : zones) {
    UdfNode file = UdfFile(zone.pszName, "z");
    file.date = zone.time;
    image.root.children.push_back(file);
  }
  Open(image);
  for (const Zone& zone : zones) {
    m_host.m_calls.clear();
    ItemRecord* pItem = Item(zone.pszName);
    ASSERT_NE(pItem, nullptr) << zone.pszName;
    const ItemRecord navigation = *pItem;
    EXPECT_EQ(navigation.byGmtOffset, 0) << zone.pszName;
    EXPECT_EQ(navigation.byYear + 1900, zone.time.nYear);
    EXPECT_EQ(navigation.bySecond, zone.time.nSecond);
    ASSERT_EQ(Extract(pItem), RESULT_OK);
    ASSERT_FALSE(m_host.m_calls.empty());
    for (const CallbackCall& call : m_host.m_calls) {
      ItemRecord expected = navigation;
      expected.byGmtOffset = static_cast<signed char>(zone.nOffset);
      EXPECT_EQ(std::memcmp(&call.record, &expected, offsetof(ItemRecord, dwSize) + sizeof expected.dwSize), 0)
          << zone.pszName << " offset " << int(call.record.byGmtOffset);
    }
  }
}

TEST_F(UdfExtract, TotalsAndFolderPaths) {
  UdfImage image;
  image.root = SampleTree();
  image.bMetadata = true;
  image.nRevision = 0x0260;
  Open(image);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 8u);
  EXPECT_EQ(nBytes, 5u + 4 + 5 + 6 + 17 + 16388 + 4 + 4);
  ASSERT_EQ(TORVA_GetItemInfo(Item("Docs"), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 2u);
  EXPECT_EQ(nBytes, 9u);
  EXPECT_STREQ(TORVA_GetFullPath(Item("Docs/Sub/deep.txt")), "Docs\\Sub\\");
  EXPECT_STREQ(TORVA_GetFullPath(Item("Docs/Sub")), "Docs\\");
  EXPECT_EQ(TORVA_GetFullPath(Item("parts.bin")), nullptr);
  ASSERT_EQ(Extract(Item("Docs")), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("Sub/deep.txt")), "deep");  // the chosen directory fills the destination
  EXPECT_EQ(ReadFile(Out("a.txt")), "hello");
}

// A file keeps its recorded length whatever its descriptors leave out or
// place where nothing can be read: it is listed with that length, and its
// extraction writes what comes before, then reports the rest as lying past
// the end of the image.
TEST_F(UdfExtract, FilesKeepTheirRecordedLength) {
  constexpr size_t LENGTH = 20480;
  const std::string data = Pattern(LENGTH, 7);
  std::vector<UdfExtent> blocks;
  for (size_t nAt = 0; nAt < LENGTH; nAt += 2048) blocks.push_back(UdfRecorded(data.substr(nAt, 2048)));
  auto raw = [](const std::string& image) { return reinterpret_cast<const unsigned char*>(image.data()); };
  // The entry's fixed part, then its extended attributes, then descriptors.
  auto descriptors = [&](const std::string& image, uint64_t nEntry) {
    return nEntry + udf::FE_FIXED_SIZE + ReadLE16(raw(image), nEntry + udf::FE_EA_LENGTH);
  };
  struct Case {
    const char* pszWhat;
    UdfNode file;
    // Changes the written image; the entry lies at nEntry.
    std::function<void(std::string& image, uint64_t nEntry)> spoil;
  };
  UdfNode continued = UdfExtentsFile("f", blocks);
  continued.nAdsPerBlock = 1;
  UdfNode cut = UdfFile("f", data.substr(0, 2048));
  cut.informationLength = LENGTH;
  UdfNode twoParts = UdfExtentsFile("f", {UdfRecorded(data.substr(0, 2048)), UdfRecorded(data.substr(2048))});
  twoParts.ad = UdfAd::LONG;
  const Case cases[] = {
      {"continuation of zeros", continued,
       [&](std::string& image, uint64_t nEntry) {
         // The continuation descriptor after the first extent's.
         const uint64_t nAd = descriptors(image, nEntry) + udf::SHORT_AD_SIZE;
         const uint32_t nBlock = ReadLE32(raw(image), nAd + udf::AD_POSITION);
         const uint64_t nPartition = nEntry / 2048 - ReadLE32(raw(image), nEntry + udf::TAG_LOCATION);
         std::memset(&image[(nPartition + nBlock) * 2048], 0, 2048);
       }},
      {"continuation past the image", continued,
       [&](std::string& image, uint64_t nEntry) {
         const uint64_t nAd = descriptors(image, nEntry) + udf::SHORT_AD_SIZE;
         image.replace(nAd + udf::AD_POSITION, 4, std::string("\x00\xFF\xFF\xFF", 4));
         UdfReseal(image, nEntry);
       }},
      {"descriptors that end early", cut, [](std::string&, uint64_t) {}},
      {"second descriptor in a partition that does not exist", twoParts,
       [&](std::string& image, uint64_t nEntry) {
         image[descriptors(image, nEntry) + udf::LONG_AD_SIZE + udf::LONG_AD_PARTITION] = 9;
         UdfReseal(image, nEntry);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    UdfImage image;
    image.root.children = {UdfFile("before", "b"), c.file, UdfFile("z after", "a")};
    UdfPlacement placement;
    std::string bytes = WriteUdfImage(image, &placement);
    c.spoil(bytes, placement.entries.at("f"));
    WriteFile(m_dir / "cut.udf", bytes);
    OpenImage(m_dir / "cut.udf");
    const ItemRecord* pFile = Item("f");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->dwSize, LENGTH);
    uint32_t nFiles = 0, nBytes = 0;
    ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 3u);
    EXPECT_EQ(nBytes, LENGTH + 2);
    m_host.m_calls.clear();
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(ReadFile(Out("f")), data.substr(0, 2048));
    const std::vector<CallbackCall> calls = m_host.CallsFor("f");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().nCode, EndOfImageCode());
    EXPECT_EQ(m_host.CountOf(EndOfImageCode()), 1);
    EXPECT_EQ(ReadFile(Out("z after")), "a");
    TORVA_CloseFile();
    for (const char* pszName : {"before", "f", "z after"}) std::remove(Out(pszName).c_str());
  }
}

// A name that is a step out of its folder is refused and reported as for
// ISO 9660 names; separators inside a name keep it in the destination
// ("../escape" is the name ".._escape" there), and nothing is made outside
// it.
TEST_F(UdfExtract, NamesThatWouldLeaveTheDestination) {
  UdfImage image;
  image.root.children = {UdfFile("..", "1"),
                         UdfFile("../escape", "2"),
                         UdfFile("x/../../escape", "3"),
                         UdfFile("y\\..\\..\\escape", "4"),
                         UdfFile("in/side", "5"),
                         UdfFile("plain", "6")};
  image.root.children[3].nCompression = 16;
  image.root.children.push_back(UdfDir("..", {UdfFile("below", "7")}));
  Open(image);
  const std::string before = FolderListing(m_dir.Path());
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("plain")), "6");
  std::vector<std::string> refused;
  for (const CallbackCall& call : m_host.m_calls)
    if (call.nCode == EXTRACT_UNSAFE_PATH) refused.push_back(call.name);
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{"..", "below"}));
  // Everything new lies in the destination: the plain file and the four
  // whose separators were made harmless.
  std::string after = FolderListing(m_dir.Path()), added;
  for (size_t nAt = 0, nEnd; (nEnd = after.find('\n', nAt)) != std::string::npos; nAt = nEnd + 1) {
    const std::string line = after.substr(nAt, nEnd - nAt + 1);
    if (before.find(line) == std::string::npos) added += line;
  }
  size_t nInside = 0;
  for (size_t nAt = 0; (nAt = added.find("f out/", nAt)) != std::string::npos; ++nAt) ++nInside;
  EXPECT_EQ(nInside, 5u) << added;
  EXPECT_EQ(static_cast<size_t>(std::count(added.begin(), added.end(), '\n')), 5u) << added;
}

}  // namespace
}  // namespace torva_test
