// Linking and deleting nodes, and the root's name.
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <memory>

#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Builds a tree from a hand-made directory record, so the link tests need no image file. The
// length of 34 is the 33 fixed bytes of an ISO 9660 directory record plus a one-byte identifier,
// which the zero-filled buffer leaves as the 0 byte that stands for a directory itself.
std::unique_ptr<CTreeISO> MakeTree() {
  unsigned char root[DR_BUFFER_SIZE] = {};
  root[DR_LENGTH] = 34;
  root[DR_FLAGS] = FLAG_DIRECTORY;
  root[DR_NAME_LENGTH] = 1;
  return std::make_unique<CTreeISO>(MakeRecordNode(root, 1));
}

// Returns a loose node that belongs to the caller until Insert links it into a tree. The name must
// fit in 255 bytes: the length is passed as a uint8_t, and the zeroed 256-byte buffer then still
// ends the name with a 0, which copy() doesn't write.
CNode* MakeNode(const std::string& name, uint8_t nFlags = 0) {
  unsigned char identifier[256] = {};
  name.copy(reinterpret_cast<char*>(identifier), name.size());
  return MakePathTableNode(static_cast<uint8_t>(name.size()), 2048, 0, identifier, nullptr, nFlags, 1);
}

TEST(TreeLinks, InsertPutsInFront) {
  auto pTree = MakeTree();
  CNode* pParent = pTree->GetRoot();
  CNode* pA = MakeNode("A");
  CNode* pB = MakeNode("B");
  CNode* pC = MakeNode("C");
  // Each insertion becomes the new first child, so A, B, C end up in the order C, B, A.
  for (CNode* pNode : {pA, pB, pC}) pTree->Insert(pNode, pParent);
  EXPECT_EQ(pParent->GetFirstChild(), pC);
  EXPECT_EQ(pC->GetNextSibling(), pB);
  EXPECT_EQ(pB->GetNextSibling(), pA);
  EXPECT_EQ(pA->GetNextSibling(), nullptr);
  // The back link has two meanings: for a first child it is the parent, for the others the sibling
  // in front.
  EXPECT_EQ(pC->GetPrev(), pParent);
  EXPECT_EQ(pB->GetPrev(), pC);
  EXPECT_EQ(pA->GetPrev(), pB);
  // A null node or a null parent makes Insert do nothing. The loose node is then still the test's
  // to free, hence the unique_ptr.
  pTree->Insert(nullptr, pParent);
  std::unique_ptr<CNode> pLoose(MakeNode("X"));
  pTree->Insert(pLoose.get(), nullptr);
  EXPECT_EQ(pLoose->GetPrev(), nullptr);
  EXPECT_EQ(pParent->GetFirstChild(), pC);
}

TEST(TreeLinks, DeleteChangesNoExpandedFlag) {
  auto pTree = MakeTree();
  CNode* pParent = MakeNode("P", FLAG_DIRECTORY);
  pTree->Insert(pParent, pTree->GetRoot());
  CNode* pH = MakeNode("H");
  CNode* pG = MakeNode("G", FLAG_DIRECTORY);
  CNode* pF = MakeNode("F", FLAG_DIRECTORY);
  // Inserted in front one by one, these stand as F, G, H.
  for (CNode* pNode : {pH, pG, pF}) pTree->Insert(pNode, pParent);
  pTree->Insert(MakeNode("GG"), pG);
  // The flags are set by hand, with nothing read from an image, so a change seen below can only
  // come from DeleteNode.
  for (CNode* pNode : {pParent, pF, pG}) pNode->SetExpanded(1);
  // G, between F and H, with a child of its own.
  pTree->DeleteNode(pG);
  EXPECT_EQ(pF->GetNextSibling(), pH);
  EXPECT_EQ(pH->GetPrev(), pF);
  EXPECT_EQ(pF->IsExpanded(), 1);
  EXPECT_EQ(pParent->IsExpanded(), 1);
  // F, the first child.
  pTree->DeleteNode(pF);
  EXPECT_EQ(pParent->GetFirstChild(), pH);
  EXPECT_EQ(pH->GetPrev(), pParent);
  EXPECT_EQ(pParent->IsExpanded(), 1);
  // F's back link was the parent, not a sibling. Relinking H as the sibling after that node would
  // show up here.
  EXPECT_EQ(pParent->GetNextSibling(), nullptr);
  // The root and nothing.
  pTree->DeleteNode(pTree->GetRoot());
  pTree->DeleteNode(nullptr);
  // Both calls left the tree alone: the root is still there and still holds P.
  EXPECT_EQ(pTree->GetRoot()->GetFirstChild(), pParent);
}

// Each pass adds a directory and then a file in front of it, and goes down into the directory. A
// release that called itself for each level would need some 200000 stack frames and could overflow
// the stack.
TEST(TreeLinks, DeepNestingIsReleasedWithoutRecursion) {
  auto pTree = MakeTree();
  CNode* pParent = pTree->GetRoot();
  for (int i = 0; i < 200000; ++i) {
    CNode* pChild = MakeNode("D", FLAG_DIRECTORY);
    pTree->Insert(pChild, pParent);
    pTree->Insert(MakeNode("F"), pParent);
    pParent = pChild;
  }
  // The root's first child is the file F, inserted last at that level; its sibling D heads the
  // whole chain. One call therefore releases 200000 directories and the 199999 files below the
  // first of them.
  pTree->DeleteNode(pTree->GetRoot()->GetFirstChild()->GetNextSibling());
  EXPECT_EQ(pTree->GetRoot()->GetFirstChild()->GetNextSibling(), nullptr);
}

// Deleting one of three files of an expanded directory leaves exactly the
// other two, and no later implicit expansion brings anything back: not of
// the parent (first child deleted), nor of the previous sibling.
TEST(TreeDelete, OneOfThreeFilesOfAnExpandedDirectory) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoDir("DIR", {IsoFile("F1;1", "1"), IsoFile("F2;1", "22"), IsoFile("F3;1", "333"),
                                        IsoDir("SUB", {IsoFile("S;1", "s")})}),
                         IsoFile("NEXT;1", "n")};
  WriteFile(dir / "del.iso", WriteImage(image));
  const std::pair<const char*, const char*> cases[] = {{"F3", "F2 F1 SUB"}, {"F2", "F3 F1 SUB"}, {"F1", "F3 F2 SUB"}};
  for (const auto& [pszVictim, pszLeft] : cases) {
    SCOPED_TRACE(pszVictim);
    // Opened afresh for each case, so that every deletion starts from the full set of three files.
    OpenedImage opened(dir / "del.iso");
    ASSERT_EQ(opened.Result(), RESULT_OK);
    ItemRecord* pRoot = TORVA_GetRootItem();
    ItemRecord* pDir = FindChild(pRoot, "DIR");
    // The result counts the files directly in DIR; the folder SUB isn't among them.
    ASSERT_EQ(TORVA_ExpandTree(pDir), 3);
    ASSERT_EQ(TORVA_ExpandTree(FindChild(pDir, "SUB")), 1);
    EXPECT_EQ(ChildNames(pDir), "F3 F2 F1 SUB");
    ASSERT_EQ(TORVA_DeleteNode(FindChild(pDir, pszVictim)->pNode), RESULT_OK);
    uint32_t nFiles = 0, nBytes = 0;
    // The totals include subfolders: two files left in DIR plus S make 3. With F2 deleted the
    // bytes are 1 + 3 + 1 = 5.
    EXPECT_EQ(TORVA_GetItemInfo(pDir, &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 3u);
    // Fk holds k bytes; S one.
    EXPECT_EQ(nBytes, 1u + 2 + 3 + 1 - (pszVictim[1] - '0'));
    // The directory must still count as expanded. Otherwise this call would read its files again
    // and bring the deleted one back.
    EXPECT_EQ(TORVA_ExpandTree(pDir), RESULT_ALREADY_EXPANDED);
    EXPECT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
    // Two files left in DIR, S in SUB, and NEXT.
    EXPECT_EQ(nFiles, 4u);
    EXPECT_EQ(ChildNames(pDir), pszLeft);
    EXPECT_EQ(ChildNames(FindChild(pDir, "SUB")), "S");
    EXPECT_EQ(ChildNames(pRoot), "NEXT DIR");
  }
}

// A directory whose previous sibling is an expanded directory: deleting it
// leaves the sibling's files as they were.
TEST(TreeDelete, DirectoryAfterAnExpandedSibling) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoDir("A", {IsoFile("X;1", "x")}), IsoDir("B", {IsoFile("Y;1", "yy")})};
  WriteFile(dir / "sib.iso", WriteImage(image));
  OpenedImage opened(dir / "sib.iso");
  ASSERT_EQ(opened.Result(), RESULT_OK);
  ItemRecord* pRoot = TORVA_GetRootItem();
  EXPECT_EQ(ChildNames(pRoot), "B A");
  ASSERT_EQ(TORVA_ExpandTree(FindChild(pRoot, "B")), 1);
  ASSERT_EQ(TORVA_DeleteNode(FindChild(pRoot, "A")->pNode), RESULT_OK);
  uint32_t nFiles = 0, nBytes = 0;
  EXPECT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
  // Only Y with its two bytes remains; X went with A.
  EXPECT_EQ(nFiles, 1u);
  EXPECT_EQ(nBytes, 2u);
  EXPECT_EQ(ListTree(nullptr, false), "B D 2048 2021-06-15 12:30:45 ------x-\nB/Y F 2 2021-06-15 12:30:45 --------\n");
}

// Deleting every file of an expanded directory, always its first child,
// leaves an empty expanded directory.
TEST(TreeDelete, EveryFileOneAfterAnother) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoDir("DIR", {IsoFile("A;1", "a"), IsoFile("B;1", "b")})};
  WriteFile(dir / "all.iso", WriteImage(image));
  OpenedImage opened(dir / "all.iso");
  ASSERT_EQ(opened.Result(), RESULT_OK);
  ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "DIR");
  ASSERT_EQ(TORVA_ExpandTree(pDir), 2);
  while (ItemRecord* pFirst = TORVA_GetFirstChild(pDir)) TORVA_DeleteNode(pFirst->pNode);
  // Being empty must not pass for being unexpanded, or A and B would be read in again.
  EXPECT_EQ(TORVA_ExpandTree(pDir), RESULT_ALREADY_EXPANDED);
  // Starting at 9 shows that the call really writes the zero.
  uint32_t nFiles = 9, nBytes = 9;
  EXPECT_EQ(TORVA_GetItemInfo(pDir, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 0u);
  EXPECT_EQ(ChildNames(pDir), "");
}

TEST(NodeLength, DirectoriesRoundUpToWholeBlocks) {
  // Lengths round up to a multiple of 2048 in 32 bits: 2049 gives 4096, while 0xFFFFF801 would
  // give 2^32, which wraps to 0.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0}, {1, 2048}, {2048, 2048}, {2049, 4096}, {0xFFFFF800u, 0xFFFFF800u}, {0xFFFFF801u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& [nRecorded, nExpected] : cases) {
    unsigned char record[DR_BUFFER_SIZE] = {};
    record[DR_LENGTH] = 34;
    // The length goes in with its lowest byte first: 2049, or 0x801, becomes 01 08 00 00.
    record[DR_DATA_LENGTH] = static_cast<unsigned char>(nRecorded);
    record[DR_DATA_LENGTH + 1] = static_cast<unsigned char>(nRecorded >> 8);
    record[DR_DATA_LENGTH + 2] = static_cast<unsigned char>(nRecorded >> 16);
    record[DR_DATA_LENGTH + 3] = static_cast<unsigned char>(nRecorded >> 24);
    record[DR_FLAGS] = FLAG_DIRECTORY;
    EXPECT_EQ(std::unique_ptr<CNode>(MakeRecordNode(record, 1))->GetDataLength(), nExpected) << nRecorded;
    record[DR_FLAGS] = 0;
    // The same record without the directory flag keeps its exact length.
    EXPECT_EQ(std::unique_ptr<CNode>(MakeRecordNode(record, 1))->GetDataLength(), nRecorded) << nRecorded;
    unsigned char identifier[256] = {'D'};
    EXPECT_EQ(std::unique_ptr<CNode>(MakePathTableNode(1, nRecorded, 0, identifier, nullptr, FLAG_DIRECTORY, 1))
                  ->GetDataLength(),
              nExpected);
    // A path table node that isn't a directory gets length 0, whatever length is passed.
    EXPECT_EQ(std::unique_ptr<CNode>(MakePathTableNode(1, nRecorded, 0, identifier, nullptr, 0, 1))->GetDataLength(),
              0u);
  }
}

struct RootNameCase {
  const char* pszFile;
  const char* pszRoot;
};

TEST(RootName, FromTheImageFileName) {
  LocaleScope locale("C.UTF-8");
  // Names are cut at 32 bytes, and trailing blanks go only where the name fills those 32. The
  // fourth case is cut behind two spaces and shrinks to 30 characters, the fifth loses its tab at
  // byte 32, but the ten-byte name keeps its space.
  const RootNameCase cases[] = {
      {"Holiday.iso", "Holiday.iso"},
      {"Backup 2009.iso", "Backup 2009.iso"},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz012345"},
      {"abcdefghijklmnopqrstuvwxyz0123  tail", "abcdefghijklmnopqrstuvwxyz0123"},
      {"abcdefghijklmnopqrstuvwxyz01234\t", "abcdefghijklmnopqrstuvwxyz01234"},
      {"ten chars ", "ten chars "},
      {"été.iso", "été.iso"},
  };
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoDir("DIR")};
  const std::string bytes = WriteImage(image);
  for (const RootNameCase& c : cases) {
    WriteFile(dir / c.pszFile, bytes);
    OpenedImage opened(dir / c.pszFile);
    ASSERT_EQ(opened.Result(), RESULT_OK) << c.pszFile;
    EXPECT_STREQ(TORVA_GetRootItem()->szName, c.pszRoot) << c.pszFile;
  }
}

// The host may name the image with backslashes, as on its home platform.
TEST(RootName, BackslashesSeparateFolders) {
  TempDir dir;
  IsoImage image;
  WriteFile(dir / "Backup 2009.iso", WriteImage(image));
  // Only the last separator is a backslash; the root must get the part behind it, without the
  // folder.
  OpenedImage opened(dir.Path() + "\\Backup 2009.iso");
  ASSERT_EQ(opened.Result(), RESULT_OK);
  EXPECT_STREQ(TORVA_GetRootItem()->szName, "Backup 2009.iso");
}

TEST(RootName, SetRootNameCutsAt32Bytes) {
  LocaleScope locale("C.UTF-8");
  auto pTree = MakeTree();
  pTree->SetRootName("C:\\discs\\");  // the caller strips folders; this is just a name
  EXPECT_EQ(pTree->GetRoot()->GetNameAnsi(), "C:\\discs\\");
  // 34 bytes are cut to 32, which leaves one space at the end; that is trimmed too, so 31 remain.
  pTree->SetRootName(std::string(31, 'x').append("   ").c_str());
  EXPECT_EQ(pTree->GetRoot()->GetNameAnsi(), std::string(31, 'x'));
  // 32 bytes that end inside a character: the partial character goes.
  pTree->SetRootName((std::string(31, 'y') + "é").c_str());
  // In UTF-8 the accented letter takes two bytes, 32 and 33, so the cut would keep only its first.
  EXPECT_EQ(pTree->GetRoot()->GetNameAnsi(), std::string(31, 'y'));
  // An empty name is accepted and replaces the earlier one.
  pTree->SetRootName("");
  EXPECT_EQ(pTree->GetRoot()->GetNameAnsi(), "");
}

}  // namespace
