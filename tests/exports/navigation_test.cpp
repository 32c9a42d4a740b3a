// Navigation, item information, expansion and deletion through the exports,
// and the item records they hand out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using namespace torva_test;

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    IsoImage image;
    IsoNode hidden = IsoFile("HIDDEN;1", "h", 0x01);
    hidden.date = {1999, 12, 31, 23, 59, 58, -20};
    IsoNode every = IsoFile("EVERY;1", "", 0xFD);  // every flag bit but the directory bit
    image.root.children = {
        IsoDir("DIR", {IsoFile("A;1", "aaaa"), IsoFile("B;1", "bb"), IsoDir("SUB", {IsoFile("C;1", "ccc")})}),
        IsoDir("EMPTY"), every, hidden, IsoFile("TOP.TXT;1", "top file")};
    WriteFile(m_dir / "nav.iso", WriteImage(image));
    TORVA_CloseFile();
    ASSERT_EQ(TORVA_OpenFile((m_dir / "nav.iso").c_str()), RESULT_OK);
    m_pRoot = TORVA_GetRootItem();
    ASSERT_NE(m_pRoot, nullptr);
  }
  void TearDown() override { TORVA_CloseFile(); }
  TempDir m_dir;
  ItemRecord* m_pRoot = nullptr;
};

TEST_F(Navigation, RecordAddressesStayTheSame) {
  const ItemRecord before = *m_pRoot;
  EXPECT_EQ(TORVA_GetRootItem(), m_pRoot);
  EXPECT_EQ(std::memcmp(&before, m_pRoot, sizeof before), 0);
  ItemRecord* pDir = FindChild(m_pRoot, "DIR");
  ASSERT_NE(pDir, nullptr);
  ASSERT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(FindChild(m_pRoot, "DIR"), pDir);
  ItemRecord* pA = FindChild(pDir, "A");
  ASSERT_NE(pA, nullptr);
  EXPECT_EQ(FindChild(pDir, "A"), pA);
  EXPECT_EQ(TORVA_GetRootItem(), m_pRoot);
}

TEST_F(Navigation, HostCopyOfARecordNamesTheSameItem) {
  ItemRecord copy = *FindChild(m_pRoot, "DIR");
  // Only pNode counts: a copy with its other fields scrambled works alike.
  std::memset(&copy, 0x5A, offsetof(ItemRecord, pNode));
  EXPECT_EQ(ChildNames(&copy), "SUB");
  EXPECT_STREQ(TORVA_GetFullPath(&copy), TORVA_GetFullPath(FindChild(m_pRoot, "DIR")));
  uint32_t nFiles = 0, nBytes = 0;
  EXPECT_EQ(TORVA_GetItemInfo(&copy, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 3u);
  EXPECT_EQ(nBytes, 9u);
  EXPECT_EQ(TORVA_ExpandTree(&copy), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(ChildNames(FindChild(m_pRoot, "DIR")), "B A SUB");
}

TEST_F(Navigation, ItemInfo) {
  uint32_t nFiles = 7, nBytes = 7;
  EXPECT_EQ(TORVA_GetItemInfo(nullptr, &nFiles, &nBytes), RESULT_NO_ITEM);
  EXPECT_EQ(nFiles, 7u);
  EXPECT_EQ(nBytes, 7u);
  ASSERT_EQ(TORVA_ExpandTree(m_pRoot), 3);
  EXPECT_EQ(TORVA_GetItemInfo(FindChild(m_pRoot, "TOP.TXT"), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 1u);
  EXPECT_EQ(nBytes, 8u);
  EXPECT_EQ(TORVA_GetItemInfo(FindChild(m_pRoot, "EMPTY"), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 0u);
  EXPECT_EQ(nBytes, 0u);
  // The root's totals expand every directory below on the way.
  EXPECT_EQ(TORVA_GetItemInfo(m_pRoot, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 6u);
  EXPECT_EQ(nBytes, 4u + 2 + 3 + 0 + 1 + 8);
  ItemRecord* pSub = FindChild(FindChild(m_pRoot, "DIR"), "SUB");
  ASSERT_NE(pSub, nullptr);
  EXPECT_EQ(ChildNames(pSub), "C");
  EXPECT_EQ(TORVA_ExpandTree(pSub), RESULT_ALREADY_EXPANDED);
  // Asking again adds nothing.
  EXPECT_EQ(TORVA_GetItemInfo(m_pRoot, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 6u);
}

TEST_F(Navigation, ExpandTree) {
  ItemRecord* pDir = FindChild(m_pRoot, "DIR");
  EXPECT_EQ(TORVA_ExpandTree(nullptr), RESULT_NO_ITEM);
  EXPECT_EQ(ChildNames(pDir), "SUB");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(ChildNames(pDir), "B A SUB");
  EXPECT_EQ(TORVA_ExpandTree(pDir), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(TORVA_ExpandTree(FindChild(pDir, "A")), RESULT_NOT_DIRECTORY);
  EXPECT_EQ(TORVA_ExpandTree(FindChild(m_pRoot, "EMPTY")), 0);
  EXPECT_EQ(TORVA_ExpandTree(FindChild(m_pRoot, "EMPTY")), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(TORVA_ExpandTree(m_pRoot), 3);
  EXPECT_EQ(ChildNames(m_pRoot), "TOP.TXT HIDDEN EVERY EMPTY DIR");
}

TEST_F(Navigation, EndsOfTheLinks) {
  ASSERT_EQ(TORVA_ExpandTree(m_pRoot), 3);
  EXPECT_EQ(TORVA_GetNextSibling(m_pRoot), nullptr);
  EXPECT_EQ(TORVA_GetFirstChild(FindChild(m_pRoot, "TOP.TXT")), nullptr);
  EXPECT_EQ(TORVA_GetFirstChild(FindChild(m_pRoot, "EMPTY")), nullptr);
  EXPECT_EQ(TORVA_GetNextSibling(FindChild(m_pRoot, "DIR")), nullptr);
  EXPECT_EQ(TORVA_GetFirstChild(nullptr), nullptr);
  EXPECT_EQ(TORVA_GetNextSibling(nullptr), nullptr);
  EXPECT_EQ(TORVA_GetFullPath(nullptr), nullptr);
}

TEST_F(Navigation, DeletingTheRootOrNothingChangesNothing) {
  const std::string before = ListTree(nullptr, false);
  EXPECT_EQ(TORVA_DeleteNode(m_pRoot->pNode), RESULT_OK);
  EXPECT_EQ(TORVA_DeleteNode(nullptr), RESULT_OK);
  EXPECT_EQ(TORVA_GetRootItem(), m_pRoot);
  EXPECT_EQ(ListTree(nullptr, false), before);
}

TEST_F(Navigation, DeletingADirectoryTakesItsSubtree) {
  ItemRecord* pDir = FindChild(m_pRoot, "DIR");
  ASSERT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(TORVA_DeleteNode(pDir->pNode), RESULT_OK);
  EXPECT_EQ(ChildNames(m_pRoot), "EMPTY");
  uint32_t nFiles = 0, nBytes = 0;
  EXPECT_EQ(TORVA_GetItemInfo(m_pRoot, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 3u);
  EXPECT_EQ(ChildNames(m_pRoot), "TOP.TXT HIDDEN EVERY EMPTY");
}

TEST_F(Navigation, RecordFields) {
  ASSERT_EQ(TORVA_ExpandTree(m_pRoot), 3);
  const ItemRecord& hidden = *FindChild(m_pRoot, "HIDDEN");
  EXPECT_EQ(DescribeItem(hidden), "F 1 1999-12-31 23:59:58 -------x");
  // The navigation record never carries the offset from Greenwich.
  EXPECT_EQ(hidden.byGmtOffset, 0);
  EXPECT_EQ(hidden.byReserved, 0);
  EXPECT_EQ(DescribeItem(*FindChild(m_pRoot, "EVERY")), "F 0 2021-06-15 12:30:45 xxxxxx-x");
  const ItemRecord& dir = *FindChild(m_pRoot, "DIR");
  EXPECT_EQ(DescribeItem(dir), "D 2048 2021-06-15 12:30:45 ------x-");
  EXPECT_EQ(dir.pNode, FindChild(m_pRoot, "DIR")->pNode);
  // The name field is zero behind the name.
  const ItemRecord& top = *FindChild(m_pRoot, "TOP.TXT");
  for (size_t i = std::strlen(top.szName); i < sizeof top.szName; ++i) ASSERT_EQ(top.szName[i], 0) << i;
}

TEST_F(Navigation, GoldenListing) {
  EXPECT_EQ(ListTree(),
            "TOP.TXT F 8 2021-06-15 12:30:45 --------\n"
            "HIDDEN F 1 1999-12-31 23:59:58 -------x\n"
            "EVERY F 0 2021-06-15 12:30:45 xxxxxx-x\n"
            "EMPTY D 2048 2021-06-15 12:30:45 ------x-\n"
            "DIR D 2048 2021-06-15 12:30:45 ------x-\n"
            "DIR/B F 2 2021-06-15 12:30:45 --------\n"
            "DIR/A F 4 2021-06-15 12:30:45 --------\n"
            "DIR/SUB D 2048 2021-06-15 12:30:45 ------x-\n"
            "DIR/SUB/C F 3 2021-06-15 12:30:45 --------\n");
}

}  // namespace
