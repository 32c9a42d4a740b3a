// Trees nested far deeper than any real volume: totals, extraction, deletion
// and destruction must walk without recursion, so they fit a host thread
// with a small stack.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "DeepImage.h"
#include "HostileSupport.h"
#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "plugin/FileISO.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;
namespace fs = std::filesystem;

namespace {

constexpr size_t SMALL_STACK = 256 * 1024;

CNode* NewDirectory(const char* pszName) {
  unsigned char identifier[256] = {};
  std::memcpy(identifier, pszName, std::strlen(pszName));
  auto* pNode = MakePathTableNode(static_cast<uint8_t>(std::strlen(pszName)), BLOCK_SIZE, 0, identifier, nullptr,
                                  FLAG_DIRECTORY, 1);
  pNode->SetExpanded(1);
  return pNode;
}

CNode* NewEmptyFile(const char* pszName) {
  unsigned char identifier[256] = {};
  std::memcpy(identifier, pszName, std::strlen(pszName));
  return MakePathTableNode(static_cast<uint8_t>(std::strlen(pszName)), 0, 0, identifier, nullptr, 0, 1);
}

// A chain of nDepth directories "D" below the root, each holding an empty
// file "F"; every directory counts as read already, so nothing touches a file.
std::vector<CNode*> BuildChain(CFileISO& image, size_t nDepth) {
  unsigned char rootRecord[DR_BUFFER_SIZE] = {};
  rootRecord[DR_LENGTH] = 34;
  rootRecord[DR_FLAGS] = FLAG_DIRECTORY;
  rootRecord[DR_NAME_LENGTH] = 1;
  image.AdoptTree(new CTreeISO(MakeRecordNode(rootRecord, 1)));
  std::vector<CNode*> chain{image.GetTree()->GetRoot()};
  chain.back()->SetExpanded(1);
  for (size_t n = 0; n < nDepth; ++n) {
    CNode* pDirectory = NewDirectory("D");
    image.GetTree()->Insert(pDirectory, chain.back());
    image.GetTree()->Insert(NewEmptyFile("F"), pDirectory);
    chain.push_back(pDirectory);
  }
  return chain;
}

}  // namespace

TEST(DeepTree, deep_nesting_100k_in_memory) {
  TempDir temp;
  const std::string dest = temp / "dest/";
  MakeDirs(dest);
  RunOnSmallStack(SMALL_STACK, [&] {
    auto pImage = std::make_unique<CFileISO>();
    std::vector<CNode*> chain = BuildChain(*pImage, 100000);
    const ItemTotals totals = pImage->GetTotals(chain.front());
    EXPECT_EQ(totals.nFiles, 100000u);
    const char* pszPath = pImage->GetFullPath(chain.back()->GetFirstChild());
    ASSERT_NE(pszPath, nullptr);
    EXPECT_EQ(std::strlen(pszPath), 2u * 100000);
    pImage->ExtractItem(nullptr, 1, chain.front(), dest.c_str());
    pImage->GetTree()->DeleteNode(chain[50000]);
    EXPECT_EQ(pImage->GetTotals(chain.front()).nFiles, 49999u);
    pImage.reset();  // the tree's destruction walks the remaining 50,000 levels
  });
  // As deep as the file system lets folders go, and nothing beside them.
  EXPECT_TRUE(fs::is_regular_file(dest + "D/F"));
  EXPECT_TRUE(fs::is_regular_file(dest + "D/D/D/F"));
  EXPECT_EQ(Snapshot(temp.Path()).front(), "dest/");
}

TEST(DeepTree, deep_records_70000_through_exports) {
  TempDir temp;
  const uint32_t nDepth = 70000;
  WriteFile(temp / "deep.iso", DeepImage(nDepth));
  const std::string dest = temp / "dest/";
  MakeDirs(dest);
  RunOnSmallStack(SMALL_STACK, [&] {
    ASSERT_EQ(TORVA_OpenFile((temp / "deep.iso").c_str()), RESULT_OK);
    uint32_t nFiles = 0, nBytes = 0;
    ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, nDepth);
    EXPECT_EQ(nBytes, 4u * nDepth);
    // Down the chain to the deepest file.
    ItemRecord* pItem = TORVA_GetRootItem();
    ItemRecord* pLeaf = nullptr;
    for (uint32_t n = 0; n < nDepth && pItem; ++n) {
      pItem = TORVA_GetFirstChild(pItem);
      while (pItem && !pItem->bDirectory) {
        pLeaf = pItem;
        pItem = TORVA_GetNextSibling(pItem);
      }
    }
    ASSERT_NE(pItem, nullptr);
    pLeaf = TORVA_GetFirstChild(pItem);
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_STREQ(pLeaf->szName, "LEAF.TXT");
    const char* pszPath = TORVA_GetFullPath(pLeaf);
    ASSERT_NE(pszPath, nullptr);
    EXPECT_EQ(std::strlen(pszPath), 2u * nDepth);
    EXPECT_EQ(TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
    ItemRecord* pSecond = FindItem("D/D");
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(TORVA_DeleteNode(pSecond->pNode), RESULT_OK);
    ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 1u);
    EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  });
  EXPECT_EQ(ReadFile(dest + "D/LEAF.TXT"), "leaf");
  EXPECT_EQ(ReadFile(dest + "D/D/D/D/LEAF.TXT"), "leaf");
}

namespace {
std::map<int32_t, std::set<std::string>> g_codes;
int32_t TORVA_CALL NoteCodes(ItemRecord* pRecord, uint32_t, int32_t nCode) {
  if (nCode != EXTRACT_PROGRESS) g_codes[nCode].insert(pRecord->szName);
  return 0;
}
}  // namespace

// Beyond the longest path the system takes, files are answered as their
// creation would be, and a ".." folder down there is still refused as such.
TEST(DeepTree, paths_beyond_the_system_limit) {
  TempDir temp;
  const std::string dest = temp / "dest/";
  MakeDirs(dest);
  CFileISO image;
  std::vector<CNode*> chain = BuildChain(image, 3000);
  CNode* pUp = NewDirectory("..");
  image.GetTree()->Insert(pUp, chain[2500]);
  image.GetTree()->Insert(NewEmptyFile("G"), pUp);
  image.SetCallback(NoteCodes);
  g_codes.clear();
  image.ExtractItem(nullptr, 1, chain.front(), dest.c_str());
  EXPECT_EQ(g_codes[EXTRACT_UNSAFE_PATH], std::set<std::string>{"G"});
  EXPECT_EQ(g_codes[ENAMETOOLONG], std::set<std::string>{"F"});
  EXPECT_EQ(g_codes.size(), 2u);
  EXPECT_EQ(Snapshot(temp.Path()).front(), "dest/");
}
