// The bulk image writer's images, small enough to read whole: the tree it
// promises, in both name sets, with the totals it reports; and the tree
// taken apart item by item as a host deletes it.
#include <gtest/gtest.h>

#include "support/BulkImage.h"
#include "support/Listing.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace torva_test {
namespace {

TEST(BulkImage, HoldsTheTreeItPromises) {
  TempDir dir;
  for (bool bJoliet : {false, true}) {
    SCOPED_TRACE(bJoliet);
    BulkShape shape;
    shape.nDirs = 2;
    shape.nFilesPerDir = 3;
    shape.bJoliet = bJoliet;
    const BulkTotals totals = WriteBulkImage(dir / "bulk.iso", shape);
    EXPECT_EQ(totals.nFiles, 6u);
    EXPECT_EQ(totals.nBytes, 21u);
    OpenedImage image(dir / "bulk.iso");
    ASSERT_EQ(image.Result(), RESULT_OK);
    // The folders (known from the path table), then each one's files.
    std::string folders, files;
    for (uint32_t nDir = 2; nDir-- > 0;) {
      const std::string folder = BulkDirName(nDir, bJoliet);
      folders += folder + " D 2048 2021-06-15 12:30:45 ------x-\n";
      for (uint64_t nFile = 3 * nDir + 3; nFile-- > 3 * nDir;) {
        const std::string name = BulkFileName(nFile, bJoliet);
        files += folder + "/" + (bJoliet ? name : name.substr(0, name.size() - 2)) + " F " +
                 std::to_string(BulkFileSize(nFile)) + " 2021-06-15 12:30:45 --------\n";
      }
    }
    const std::string expected = folders + files;
    EXPECT_EQ(ListTree(), expected);
    uint32_t nFiles = 0, nBytes = 0;
    ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 6u);
    EXPECT_EQ(nBytes, 21u);
  }
}

// A folder of many files, each deleted on its own, first, last and middle
// ones among them: the siblings left stay linked in order.
TEST(BulkImage, ItemsDeletedOneByOne) {
  TempDir dir;
  BulkShape shape;
  shape.nDirs = 3;
  shape.nFilesPerDir = 3000;
  WriteBulkImage(dir / "bulk.iso", shape);
  OpenedImage image(dir / "bulk.iso");
  ASSERT_EQ(image.Result(), RESULT_OK);
  ItemRecord* pRoot = TORVA_GetRootItem();
  ASSERT_GE(TORVA_ExpandTree(pRoot), 0);
  ItemRecord* pFolder = FindChild(pRoot, "folder 0000001");
  ASSERT_NE(pFolder, nullptr);
  ASSERT_EQ(TORVA_ExpandTree(pFolder), 3000);
  // Every other file, the last among them; the files listed come from
  // 5999 down to 3000.
  for (ItemRecord* pItem = TORVA_GetFirstChild(pFolder); pItem && TORVA_GetNextSibling(pItem);
       pItem = TORVA_GetNextSibling(pItem))
    ASSERT_EQ(TORVA_DeleteNode(TORVA_GetNextSibling(pItem)->pNode), RESULT_OK);
  std::string expected;
  for (uint64_t nFile = 5999; nFile > 3000; nFile -= 2)
    expected += (expected.empty() ? "" : " ") + BulkFileName(nFile, true);
  EXPECT_EQ(ChildNames(pFolder), expected);
  // Then the rest from the front.
  while (ItemRecord* pFirst = TORVA_GetFirstChild(pFolder)) ASSERT_EQ(TORVA_DeleteNode(pFirst->pNode), RESULT_OK);
  EXPECT_EQ(TORVA_GetFirstChild(pFolder), nullptr);
  ASSERT_EQ(TORVA_DeleteNode(pFolder->pNode), RESULT_OK);
  EXPECT_EQ(ChildNames(pRoot), "folder 0000002 folder 0000000");
}

}  // namespace
}  // namespace torva_test
