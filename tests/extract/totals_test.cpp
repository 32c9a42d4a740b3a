// Totals of subtrees and folder paths of items.
#include <clocale>

#include "ExtractFixture.h"
#include "platform/FaultInjection.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

struct Totals {
  int32_t nResult;
  uint32_t nFiles, nBytes;
};

Totals InfoOf(ItemRecord* pItem) {
  Totals totals{0, 0xDEAD, 0xBEEF};
  totals.nResult = TORVA_GetItemInfo(pItem, &totals.nFiles, &totals.nBytes);
  return totals;
}

// Every directory below pItem, by navigation.
void ExpectAllExpanded(ItemRecord* pItem) {
  if (!pItem->bDirectory) return;
  EXPECT_EQ(TORVA_ExpandTree(pItem), RESULT_ALREADY_EXPANDED) << pItem->szName;
  for (ItemRecord* pChild = TORVA_GetFirstChild(pItem); pChild; pChild = TORVA_GetNextSibling(pChild))
    ExpectAllExpanded(pChild);
}

class TotalsAndPaths : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("two/ten", std::string(10, 't'));
    AddFile("two/twenty", std::string(20, 'w'));
    AddFolder("two/none");
    AddFolder("empty");
    AddFile("top", std::string(5000, 'x'));
    for (const char* pszSibling : {"A0", "A1", "A2"}) AddFile(std::string("A/") + pszSibling + "/f", "1");
    AddFile("A/B/x", "12");
    AddFile("A/B/y", "123");
    AddFile("A/B/C/z", "1234");
    BuildImage();
  }
};

TEST_F(TotalsAndPaths, CountFilesOnly) {
  const Totals two = InfoOf(Item("two"));
  EXPECT_EQ(two.nResult, RESULT_OK);
  EXPECT_EQ(two.nBytes, 30u);
  EXPECT_EQ(two.nFiles, 2u);

  const Totals empty = InfoOf(Item("empty"));
  EXPECT_EQ(empty.nResult, RESULT_OK);
  EXPECT_EQ(empty.nFiles, 0u);
  EXPECT_EQ(empty.nBytes, 0u);
  EXPECT_EQ(TORVA_ExpandTree(Item("empty")), RESULT_ALREADY_EXPANDED);

  const Totals top = InfoOf(Item("top"));
  EXPECT_EQ(top.nResult, RESULT_OK);
  EXPECT_EQ(top.nFiles, 1u);
  EXPECT_EQ(top.nBytes, 5000u);

  const Totals none = InfoOf(nullptr);
  EXPECT_EQ(none.nResult, RESULT_NO_ITEM);
  EXPECT_EQ(none.nFiles, 0xDEADu);
  EXPECT_EQ(none.nBytes, 0xBEEFu);
}

// The first totals of the root expand the whole volume; the second read
// nothing from the image.
TEST_F(TotalsAndPaths, RootTotalsExpandEverythingOnce) {
  ItemRecord* pRoot = TORVA_GetRootItem();
  const Totals first = InfoOf(pRoot);
  EXPECT_EQ(first.nResult, RESULT_OK);
  EXPECT_EQ(first.nFiles, 9u);
  EXPECT_EQ(first.nBytes, 30u + 5000 + 3 + 2 + 3 + 4);
  ExpectAllExpanded(pRoot);
  platform::FailNthOperation(platform::FileOp::Read, 1);
  platform::FailNthOperation(platform::FileOp::Seek, 1);
  const Totals second = InfoOf(pRoot);
  EXPECT_EQ(second.nResult, RESULT_OK);
  EXPECT_EQ(second.nFiles, first.nFiles);
  EXPECT_EQ(second.nBytes, first.nBytes);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 0);
}

// A read failure while expanding: -2000, nothing stored, the image reset.
TEST_F(TotalsAndPaths, ReadFailureResetsTheImage) {
  ItemRecord* pRoot = TORVA_GetRootItem();
  platform::FailNthOperation(platform::FileOp::Read, 1);
  const Totals totals = InfoOf(pRoot);
  EXPECT_EQ(totals.nResult, RESULT_BAD_IMAGE);
  EXPECT_EQ(totals.nFiles, 0xDEADu);
  EXPECT_EQ(totals.nBytes, 0xBEEFu);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  platform::ResetFaults();
  OpenImage(ImagePath());
  EXPECT_EQ(InfoOf(Item("two")).nBytes, 30u);
}

TEST_F(TotalsAndPaths, FullPathNamesTheFolder) {
  const auto PathOf = [](ItemRecord* pItem) {
    const char* pszPath = TORVA_GetFullPath(pItem);
    return pszPath ? std::string(pszPath) : std::string("(null)");
  };
  EXPECT_EQ(PathOf(Item("A/B/C/z")), "A\\B\\C\\");
  EXPECT_EQ(PathOf(Item("A/B/C")), "A\\B\\");
  // Whatever the order of the siblings, only the line to the root counts.
  for (const char* pszFile : {"A/B/x", "A/B/y"}) EXPECT_EQ(PathOf(Item(pszFile)), "A\\B\\");
  EXPECT_EQ(PathOf(Item("A/A1/f")), "A\\A1\\");
  EXPECT_EQ(PathOf(Item("A/B")), "A\\");
  EXPECT_EQ(PathOf(Item("A")), "(null)");
  EXPECT_EQ(PathOf(Item("top")), "(null)");
  EXPECT_EQ(PathOf(TORVA_GetRootItem()), "(null)");
  EXPECT_EQ(PathOf(nullptr), "(null)");
}

// A call that yields nothing keeps the text of the last one in place.
TEST_F(TotalsAndPaths, FullPathBufferOutlivesANullResult) {
  const char* pszKept = TORVA_GetFullPath(Item("A/B/x"));
  ASSERT_NE(pszKept, nullptr);
  EXPECT_EQ(TORVA_GetFullPath(Item("top")), nullptr);
  EXPECT_EQ(TORVA_GetFullPath(nullptr), nullptr);
  EXPECT_STREQ(pszKept, "A\\B\\");
  EXPECT_STREQ(TORVA_GetFullPath(Item("two/ten")), "two\\");
}

TEST(NoImage, TotalsAndPathsAnswerNothing) {
  TORVA_CloseFile();
  ItemRecord record{};
  uint32_t nFiles = 7, nBytes = 8;
  EXPECT_EQ(TORVA_GetItemInfo(&record, &nFiles, &nBytes), RESULT_NO_IMAGE);
  EXPECT_EQ(nFiles, 7u);
  EXPECT_EQ(nBytes, 8u);
  EXPECT_EQ(TORVA_GetFullPath(&record), nullptr);
}

// Names leave in the thread's code page, joined byte for byte.
TEST(FullPathText, MultiByteNamesAreCopiedAsTheyStand) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  TempDir dir;
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoDir("D1", {IsoDir("D2", {IsoFile("F;1", "f")})})};
  image.root.children[0].jolietName = Ucs2Be("\xC3\xA4\xE6\x97\xA5");
  image.root.children[0].children[0].jolietName = Ucs2Be("\xC3\xB6");
  WriteFile(dir / "mb.iso", WriteImage(image));
  ASSERT_EQ(TORVA_OpenFile((dir / "mb.iso").c_str()), RESULT_OK);
  ItemRecord* pD1 = TORVA_GetFirstChild(TORVA_GetRootItem());
  ItemRecord* pD2 = TORVA_GetFirstChild(pD1);
  TORVA_ExpandTree(pD2);
  ItemRecord* pFile = TORVA_GetFirstChild(pD2);
  ASSERT_NE(pFile, nullptr);
  EXPECT_STREQ(TORVA_GetFullPath(pFile), "\xC3\xA4\xE6\x97\xA5\\\xC3\xB6\\");
  TORVA_CloseFile();
  std::setlocale(LC_ALL, saved.c_str());
}

// Recorded sizes add up modulo 2^32; only the records are read.
TEST(TotalsWrap, SumsModulo32Bits) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoDir("D", {IsoFile("A;1", "a"), IsoFile("B;1", "b")})};
  image.root.children[0].children[0].dataLength = 0x80000000u;
  image.root.children[0].children[1].dataLength = 0x80000005u;
  WriteFile(dir / "wrap.iso", WriteImage(image));
  ASSERT_EQ(TORVA_OpenFile((dir / "wrap.iso").c_str()), RESULT_OK);
  const Totals totals = InfoOf(TORVA_GetRootItem());
  EXPECT_EQ(totals.nResult, RESULT_OK);
  EXPECT_EQ(totals.nFiles, 2u);
  EXPECT_EQ(totals.nBytes, 5u);
  TORVA_CloseFile();
}

}  // namespace
}  // namespace torva_test
