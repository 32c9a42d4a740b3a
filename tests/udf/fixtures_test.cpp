// Images of real tools: the tree the exports show against the source tree
// and against what 7-Zip lists, extraction, and every container kind.
#include <gtest/gtest.h>

#include <map>

#include "UdfFixtures.h"
#include "support/Containers.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// The recipe's tree as the plug-in lists it in the C locale (Latin-1
// names): files first, each directory in the reverse of its identifiers'
// order, as for ISO 9660 directories.
const char GENISOIMAGE_TREE[] =
    "zero.txt F 0 2020-02-29 13:14:15 --------\n"
    "big.bin F 7000 2020-02-29 13:14:15 --------\n"
    "README.TXT F 6 2020-02-29 13:14:15 --------\n"
    "Long file name with spaces and more characters than eight.txt F 1 2020-02-29 13:14:15 --------\n"
    "\xE9t\xE9 D 2048 2020-02-29 13:14:15 ------x-\n"
    "empty D 2048 2020-02-29 13:14:15 ------x-\n"
    "docs D 2048 2020-02-29 13:14:15 ------x-\n"
    "\xE9t\xE9/caf\xE9.txt F 1 2020-02-29 13:14:15 --------\n"
    "docs/Guide.txt F 1000 2020-02-29 13:14:15 --------\n"
    "docs/deep D 2048 2020-02-29 13:14:15 ------x-\n"
    "docs/deep/Note.md F 3000 2020-02-29 13:14:15 --------\n";

std::string BigBin() {
  std::string bytes(7000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

#if defined(_WIN32)
// The path in the ANSI code page, as a host names it.
const char ACCENTED_PATH[] = "\xE9t\xE9/caf\xE9.txt";
#else
// The path in UTF-8, whatever the locale.
const char ACCENTED_PATH[] = "\xC3\xA9t\xC3\xA9/caf\xC3\xA9.txt";
#endif

// Every file of the recipe with its contents, by its path as extracted.
const std::map<std::string, std::string>& SourceFiles() {
  static const std::map<std::string, std::string> files = {
      {"README.TXT", "hello\n"},
      {"docs/Guide.txt", std::string(1000, 'g')},
      {"docs/deep/Note.md", std::string(3000, 'n')},
      {ACCENTED_PATH, "c"},
      {"big.bin", BigBin()},
      {"Long file name with spaces and more characters than eight.txt", "l"},
      {"zero.txt", ""},
  };
  return files;
}

class RealTools : public CExtractionTest {};

TEST_F(RealTools, GenisoimageTrees) {
  for (const char* pszName : {"udf.iso", "udf-joliet.iso"}) {
    REQUIRE_FIXTURE(image, pszName);
    OpenedImage opened(image);
    ASSERT_EQ(opened.Result(), RESULT_OK) << pszName;
    EXPECT_EQ(ListTree(), GENISOIMAGE_TREE) << pszName;
  }
}

// pycdlib gives every item a UDF name unlike its ISO 9660 one; ';' and '?'
// are ordinary characters of UDF names.
TEST_F(RealTools, PycdlibTreeHasTheUdfNames) {
  REQUIRE_FIXTURE(image, "pycdlib.iso");
  OpenedImage opened(image);
  ASSERT_EQ(opened.Result(), RESULT_OK);
  const std::string listing = ListTree();
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()),
            "zero length.txt why?;version.txt big data.bin Read me first.txt empty folder Documents and more");
  EXPECT_NE(listing.find("\nDocuments and more/deep folder/Note \xE9t\xE9.md F 3000 "), std::string::npos) << listing;
}

// The same paths, kinds, sizes and dates as 7-Zip lists.
TEST_F(RealTools, ListingsMatchSevenZip) {
  for (const char* pszName : {"udf", "udf-joliet", "pycdlib"}) {
    REQUIRE_FIXTURE(image, std::string(pszName) + ".iso");
    REQUIRE_FIXTURE(listing, std::string(pszName) + ".7zz.txt");
    OpenedImage opened(image);
    ASSERT_EQ(opened.Result(), RESULT_OK) << pszName;
    EXPECT_EQ(SortedListing(), SevenZipListing(pszName)) << pszName;
  }
}

TEST_F(RealTools, TotalsAndExtractionMatchTheSource) {
  REQUIRE_FIXTURE(image, "udf-joliet.iso");
  OpenImage(image);
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 7u);
  EXPECT_EQ(nBytes, 6u + 1000 + 3000 + 1 + 7000 + 1);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (const auto& [path, contents] : SourceFiles()) EXPECT_EQ(ReadFile(Out(path)), contents) << path;
  EXPECT_TRUE(Exists(Out("empty")));
  // Four blocks of big.bin: the start call, progress after the first, the end.
  std::vector<uint32_t> progress;
  for (const CallbackCall& call : m_host.CallsFor("big.bin")) progress.push_back(call.nBytesDone);
  EXPECT_EQ(progress, (std::vector<uint32_t>{0, 2048, 7000}));
}

// A UDF volume in stored sectors of 2352 bytes (or behind a header) reads
// through the same geometry; Form 2 sectors hold no UDF volume, and the
// ISO 9660 tree of the bridge image is shown there.
class UdfContainers : public CExtractionTest, public ::testing::WithParamInterface<Container> {};

TEST_P(UdfContainers, SameTreeAndData) {
  REQUIRE_FIXTURE(plain, "udf.iso");
  const std::string wrapped = m_dir / "wrapped.img";
  WriteFile(wrapped, Wrap(ReadImage(plain), GetParam()));
  OpenImage(wrapped);
  if (GetParam() == Container::RawMode2Form2) {
    EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "__T__ EMPTY DOCS");
    return;
  }
  EXPECT_EQ(ListTree(), GENISOIMAGE_TREE);
  ASSERT_EQ(Extract(Item("big.bin"), Dest()), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("big.bin")), BigBin());
}

// The boot images of a bootable bridge disc are listed beside the UDF tree
// as beside the ISO 9660 one.
TEST_F(RealTools, BootImagesBesideTheUdfTree) {
  REQUIRE_FIXTURE(image, "udf-boot.iso");
  OpenImage(image);
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "[BOOT]");
  const std::string listing = "\n" + ListTree();
  EXPECT_NE(listing.find("\nboot.img F 2048 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n[BOOT]/1-BIOS-NoEmulation.img F 2048 "), std::string::npos) << listing;
}

// Through a cue sheet that names the raw sectors: the same tree.
TEST_F(RealTools, CueSheetOfRawSectors) {
  REQUIRE_FIXTURE(plain, "udf.iso");
  WriteFile(m_dir / "disc.bin", Wrap(ReadImage(plain), Container::RawMode1));
  WriteFile(m_dir / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  OpenImage(m_dir / "disc.cue");
  EXPECT_EQ(ListTree(), GENISOIMAGE_TREE);
}

INSTANTIATE_TEST_SUITE_P(AllContainers, UdfContainers, ::testing::ValuesIn(ALL_CONTAINERS),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

// Empty volumes of mkudffs: each partition kind and block size opens with
// an empty root; UDF 1.50 sparable volumes list their hidden file of
// unusable blocks.
TEST(MkudffsVolumes, EmptyRoots) {
  const std::pair<const char*, const char*> volumes[] = {
      {"physical-1.02-dvd.img", ""},
      {"physical-2.01-hd-4096.img", ""},
      {"sparable-1.50-cdrw.img", "Non-Allocatable Space"},
      {"sparable-2.01-dvdrw.img", ""},
      {"virtual-1.50-cdr.img", ""},
      {"virtual-2.01-cdr.img", ""},
      {"virtual-2.50-dvdr-512.img", ""},
      {"virtual-2.60-bdr.img", ""},
  };
  for (const auto& [pszName, pszChildren] : volumes) {
    REQUIRE_FIXTURE(image, pszName);
    OpenedImage opened(image);
    ASSERT_EQ(opened.Result(), RESULT_OK) << pszName;
    ItemRecord* pRoot = TORVA_GetRootItem();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(TORVA_ExpandTree(pRoot), *pszChildren ? 1 : 0) << pszName;
    EXPECT_EQ(ChildNames(pRoot), pszChildren) << pszName;
    if (*pszChildren) {
      EXPECT_EQ(TORVA_GetFirstChild(pRoot)->bHidden, 1) << pszName;
    }
  }
}

}  // namespace

namespace {

// Entries hold local time and its zone: the date as recorded, the zone
// (330 minutes, 22 steps of 15) in the callback's records only.
TEST_F(RealTools, TimeZoneGoesToTheCallbackRecord) {
  REQUIRE_FIXTURE(image, "udf-zone.iso");
  OpenImage(image);
  ItemRecord* pGuide = Item("Guide.txt");
  ASSERT_NE(pGuide, nullptr);
  EXPECT_EQ(DescribeItem(*pGuide), "F 1000 2020-02-29 18:44:15 --------");
  ASSERT_EQ(Extract(pGuide, Dest()), RESULT_OK);
  const std::vector<CallbackCall> calls = m_host.CallsFor("Guide.txt");
  ASSERT_FALSE(calls.empty());
  const auto* pBytes = reinterpret_cast<const unsigned char*>(&calls[0].record);
  // Offset 256 on: year, month, day, hour, minute, second, then the zone.
  EXPECT_EQ(static_cast<signed char>(pBytes[262]), 22);
  EXPECT_EQ(pBytes[261], 15);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(pGuide)[262], 0) << "the navigation record";
}

}  // namespace
