// Expanding directories: their records across the sectors of every
// container kind, the order of the files, the expanded flag, the ends of
// an extent, and files recorded in several extents.
#include <gtest/gtest.h>

#include "VolumeImages.h"
#include "platform/FaultInjection.h"
#include "plugin/FileISO.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Names of L bytes with ";1" that make records of 33 + L bytes (L odd).
IsoNode FileOfRecordSize(const std::string& prefix, size_t nRecord, const std::string& contents = "x") {
  // The name gets what nRecord leaves after the 33 fixed bytes and the two of ";1": for 220 that
  // is 185 bytes, so the identifier has 187 and no padding byte follows. The prefix must fit into
  // that length, since resize() would cut a longer one and could make names equal.
  std::string name = prefix;
  name.resize(nRecord - 33 - 2, 'N');
  return IsoFile(name + ";1", contents);
}

// Nine records of 220 bytes fill a block behind "." and "..".
std::vector<IsoNode> FillingOneBlock(const std::string& prefix) {
  // "." and ".." take 68 bytes and the files 9 * 220 = 1980, together exactly 2048. No zero byte
  // is left behind the last record to mark the end of the block.
  std::vector<IsoNode> files;
  for (int i = 0; i < 9; ++i) files.push_back(FileOfRecordSize(prefix + std::to_string(i), 220));
  return files;
}

// Runs the same logical image through each container kind, so the expected sizes count 2048-byte
// blocks whatever the sectors around them look like.
class Expansion : public ::testing::TestWithParam<Container> {
 protected:
  // Closes the image while its temporary directory still exists. Faults and operation counts are
  // global state of the platform layer, so they are reset before the next test starts.
  void TearDown() override {
    m_pOpened.reset();
    platform::ResetFaults();
  }
  // Items are reached through a global tree, so a test that calls this twice has to look its items
  // up again in the newly opened image.
  ItemRecord* Open(const IsoImage& image) {
    WriteFile(m_dir / "expand.img", WrapNoisy(WriteImage(image), GetParam()));
    // A plain assignment would construct the new OpenedImage before destroying the old one; the
    // reset makes the close come first.
    m_pOpened.reset();
    m_pOpened = std::make_unique<OpenedImage>(m_dir / "expand.img");
    // Not an ASSERT, which needs a function returning void.
    EXPECT_EQ(m_pOpened->Result(), RESULT_OK);
    return TORVA_GetRootItem();
  }
  TempDir m_dir;
  std::unique_ptr<OpenedImage> m_pOpened;
};

TEST_P(Expansion, OnlyOwnAndParentRecords) {
  IsoImage image;
  image.root.children = {IsoDir("EMPTY")};
  ItemRecord* pEmpty = FindChild(Open(image), "EMPTY");
  // The return value counts linked files, so an empty directory gives 0. The second call shows
  // that the expanded flag is set even when nothing was linked.
  EXPECT_EQ(TORVA_ExpandTree(pEmpty), 0);
  EXPECT_EQ(TORVA_ExpandTree(pEmpty), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(ChildNames(pEmpty), "");
}

TEST_P(Expansion, FilesInReverseInFrontOfSubdirectories) {
  IsoImage image;
  image.root.children = {
      IsoDir("DIR", {IsoDir("A"), IsoFile("F1;1", "1"), IsoDir("B"), IsoFile("F2;1", "22"), IsoFile("F3;1", "333")})};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  // The subdirectories are there before expansion, already in reverse. Expanding links each file
  // in front of them, so the last record read comes first, and the count of 3 leaves out A and B.
  EXPECT_EQ(ChildNames(pDir), "B A");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 3);
  EXPECT_EQ(ChildNames(pDir), "F3 F2 F1 B A");
}

TEST_P(Expansion, RecordsEndingEarlyInTheFirstOfTwoBlocks) {
  IsoImage image;
  IsoNode second = IsoFile("SECOND;1", "2");
  // Puts SECOND at the start of the next block although the first has room. The unused rest of
  // block one must be skipped without ending the directory, which THIRD, behind SECOND, also
  // depends on.
  second.bNewBlock = true;
  image.root.children = {IsoDir("DIR", {IsoFile("FIRST;1", "1"), second, IsoFile("THIRD;1", "3")})};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(pDir->dwSize, 4096u);
  EXPECT_EQ(TORVA_ExpandTree(pDir), 3);
  EXPECT_EQ(ChildNames(pDir), "THIRD SECOND FIRST");
}

TEST_P(Expansion, BlockFilledToItsLastByteEndsTheDirectory) {
  IsoImage image;
  // With the block full to the last byte, only the recorded length can stop the walk before the
  // next block.
  IsoNode dir = IsoDir("FULL", FillingOneBlock("F"));
  dir.extent = 100;
  // The block behind the extent looks like more records of the directory.
  IsoNode decoy = IsoDir("DECOY", {IsoFile("EVIL;1", "e")});
  image.root.children = {dir};
  IsoImage decoyImage;
  decoyImage.root.children = {decoy};
  const std::string decoyBytes = WriteImage(decoyImage);
  IsoPlacement placement;
  WriteImage(decoyImage, &placement);
  // The file's contents are one block cut from a real directory extent. Fixed extents 100 and 101
  // put it right behind FULL, so a walk reading one record too far would find EVIL.
  image.root.children.push_back(IsoFile("BEHIND;1", decoyBytes.substr(placement.dirExtents.at("DECOY") * 2048, 2048)));
  image.root.children.back().extent = 101;
  ItemRecord* pRoot = Open(image);
  ItemRecord* pDir = FindChild(pRoot, "FULL");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 9);
  EXPECT_EQ(FindChild(pDir, "EVIL"), nullptr);
}

TEST_P(Expansion, FilledBlockIsFollowedByTheNextBlocksFirstRecord) {
  IsoImage image;
  std::vector<IsoNode> files = FillingOneBlock("A");
  // The "A" files fill block one with the 68 bytes of "." and "..". The "B" files take 1980 bytes
  // of block two, which leaves 68 for LAST and its 40-byte record: 9 + 9 + 1 = 19 files in 4096
  // bytes.
  for (IsoNode& file : FillingOneBlock("B")) files.push_back(file);
  files.push_back(IsoFile("LAST;1", "l"));
  image.root.children = {IsoDir("DIR", files)};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(pDir->dwSize, 4096u);
  EXPECT_EQ(TORVA_ExpandTree(pDir), 19);
  // The first record of the second block is the first "B" file.
  EXPECT_NE(FindChild(pDir, files[9].name.substr(0, files[9].name.size() - 2)), nullptr);
  EXPECT_NE(FindChild(pDir, "LAST"), nullptr);
}

TEST_P(Expansion, BlockBeginningWithZeroIsPassedOver) {
  IsoImage image;
  IsoNode gap;
  // A whole block of zeros, so AFTER lands in a third block. The walk has to go on to the recorded
  // length of 6144 bytes and must not take a zero at the start of a block for the end of the
  // directory.
  gap.raw = std::string(2048, '\0');
  gap.bNewBlock = true;
  IsoNode after = IsoFile("AFTER;1", "a");
  image.root.children = {IsoDir("DIR", {IsoFile("BEFORE;1", "b"), gap, after})};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(pDir->dwSize, 3 * 2048u);
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(ChildNames(pDir), "AFTER BEFORE");
  // An empty last block ends it.
  image.root.children[0].children = {IsoFile("ONLY;1", "o"), gap};
  pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 1);
}

TEST_P(Expansion, ZeroRecordInsideABlockEndsThatBlock) {
  IsoImage image;
  IsoNode zero;
  // A single zero where a record length is expected. HIDDEN follows it in the same block and is
  // skipped with the rest of that block; NEXT is found because the walk resumes at the next block.
  zero.raw = std::string(1, '\0');
  IsoNode next = IsoFile("NEXT;1", "n");
  next.bNewBlock = true;
  image.root.children = {IsoDir("DIR", {IsoFile("A;1", "a"), zero, IsoFile("HIDDEN;1", "h"), next})};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(ChildNames(pDir), "NEXT A");
}

TEST_P(Expansion, DirectoryOfLengthZero) {
  IsoImage image;
  IsoNode dir = IsoDir("NOTHING", {IsoFile("UNSEEN;1", "u")});
  // The extent still holds UNSEEN; just the recorded length says that there is nothing to read.
  // The directory counts as expanded afterwards, as an empty one does.
  dir.dataLength = 0;
  image.root.children = {dir};
  ItemRecord* pDir = FindChild(Open(image), "NOTHING");
  EXPECT_EQ(pDir->dwSize, 0u);
  EXPECT_EQ(TORVA_ExpandTree(pDir), 0);
  EXPECT_EQ(TORVA_ExpandTree(pDir), RESULT_ALREADY_EXPANDED);
}

// A hostile length far beyond the image: the records that exist are read,
// and reading stops at the end of the image instead of going on sector by
// sector to the recorded end.
TEST_P(Expansion, HugeLengthStopsAtTheEndOfTheImage) {
  IsoImage image;
  // Nothing but zeros lies behind the directory's block: the file is empty.
  IsoNode dir = IsoDir("HUGE", {IsoFile("REAL;1", "")});
  // The largest multiple of 2048 that 32 bits hold, so rounding up to whole blocks cannot change
  // or overflow it. It stands for 2,097,151 blocks, far above the limit of 1000 reads checked
  // below.
  dir.dataLength = 0xFFFFF800u;
  image.root.children = {dir};
  ItemRecord* pDir = FindChild(Open(image), "HUGE");
  EXPECT_EQ(pDir->dwSize, 0xFFFFF800u);
  // Reset after opening, so that the reads counted below are those of the expansion.
  platform::ResetFaults();
  EXPECT_EQ(TORVA_ExpandTree(pDir), 1);
  EXPECT_LT(platform::OperationCount(platform::FileOp::Read), 1000);
}

TEST_P(Expansion, FileRecordedInSeveralExtents) {
  IsoImage image;
  std::vector<IsoNode> files = IsoMultiExtentFile("BIG;1", {std::string(4096, 'a'), std::string(100, 'b')});
  files.push_back(IsoFile("SMALL;1", "s"));
  image.root.children = {IsoDir("DIR", files)};
  IsoPlacement placement;
  WriteImage(image, &placement);
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  // Three records give two files: both BIG records become one node, with 4096 + 100 = 4196 bytes.
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(ChildNames(pDir), "SMALL BIG");
  ItemRecord* pBig = FindChild(pDir, "BIG");
  EXPECT_EQ(pBig->dwSize, 4196u);
  const std::vector<CPiece> pieces = static_cast<CNode*>(pBig->pNode)->GetPieces();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].nLength, 4096u);
  EXPECT_EQ(pieces[1].nLength, 100u);
  // The first piece fills 4096 / 2048 = 2 blocks and the second lies directly behind it.
  EXPECT_EQ(pieces[1].nBlock, pieces[0].nBlock + 2);
  uint32_t nFiles = 0, nBytes = 0;
  EXPECT_EQ(TORVA_GetItemInfo(pDir, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 2u);
  // 4196 bytes of BIG and one of SMALL; a file in two pieces is counted once.
  EXPECT_EQ(nBytes, 4197u);
}

TEST_P(Expansion, BrokenMultiExtentChainGivesSeparateFiles) {
  IsoImage image;
  // 0x80 announces a further extent of the same file, but the next record has another name. Both
  // records stay files of their own, and PART keeps its multi-extent flag.
  IsoNode first = IsoFile("PART;1", "p", 0x80);
  image.root.children = {IsoDir("DIR", {first, IsoFile("OTHER;1", "o")})};
  ItemRecord* pDir = FindChild(Open(image), "DIR");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  EXPECT_EQ(ChildNames(pDir), "OTHER PART");
  EXPECT_EQ(FindChild(pDir, "PART")->bMultiExtent, 1);
}

INSTANTIATE_TEST_SUITE_P(AllContainers, Expansion, ::testing::ValuesIn(ALL_CONTAINERS),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

// Drives CFileISO without the TORVA functions. The geometry, the descriptors and the path table
// have to come in this order before there is a tree to expand.
TEST(ExpandNode, RefusalsAndWrappingTotal) {
  TempDir dir;
  IsoImage image;
  IsoNode huge = IsoFile("HUGE;1", "");
  huge.dataLength = 0xFFFFFFFFu;
  IsoNode two = IsoFile("TWO;1", "");
  two.dataLength = 2;
  image.root.children = {IsoDir("DIR", {huge, two}), IsoFile("FILE;1", "f")};
  WriteFile(dir / "total.iso", WriteImage(image));
  CFileISO iso;
  ASSERT_TRUE(iso.Open((dir / "total.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
  ASSERT_EQ(iso.ReadVolumeDescriptors(), 1);
  ASSERT_EQ(iso.ReadPathTable(), 1);
  // A value no call here should produce, so the zero after a refusal is seen to be written by
  // ExpandNode.
  uint32_t nTotal = 77;
  EXPECT_EQ(iso.ExpandNode(nullptr, &nTotal), RESULT_NO_ITEM);
  EXPECT_EQ(nTotal, 0u);
  CNode* pRoot = iso.GetTree()->GetRoot();
  CNode* pDir = pRoot->GetFirstChild();
  nTotal = 77;
  EXPECT_EQ(iso.ExpandNode(pDir, &nTotal), 2);
  EXPECT_EQ(nTotal, 1u);  // 0xFFFFFFFF + 2, wrapped
  nTotal = 77;
  EXPECT_EQ(iso.ExpandNode(pDir, &nTotal), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(nTotal, 0u);
  EXPECT_EQ(iso.ExpandNode(pRoot, &nTotal), 1);
  EXPECT_EQ(nTotal, 1u);
  // Expanding the root has linked FILE in front of DIR, so the first child is now a file, whereas
  // the same call gave DIR above.
  EXPECT_EQ(iso.ExpandNode(pRoot->GetFirstChild(), &nTotal), RESULT_NOT_DIRECTORY);
}

// A read failure mid-way leaves the files linked so far and the directory
// unexpanded.
TEST(ExpandNode, ReadFailureLeavesTheFlagClear) {
  TempDir dir;
  IsoImage image;
  IsoNode second = IsoFile("SECOND;1", "2");
  second.bNewBlock = true;
  image.root.children = {IsoDir("DIR", {IsoFile("FIRST;1", "1"), second})};
  WriteFile(dir / "fail.iso", WriteImage(image));
  CFileISO iso;
  ASSERT_TRUE(iso.Open((dir / "fail.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
  ASSERT_EQ(iso.ReadVolumeDescriptors(), 1);
  ASSERT_EQ(iso.ReadPathTable(), 1);
  CNode* pDir = iso.GetTree()->GetRoot()->GetFirstChild();
  // Own record, parent record and FIRST come from one read of their
  // block; the read of SECOND's block fails.
  platform::FailNthOperation(platform::FileOp::Read, 2);
  uint32_t nTotal = 0;
  // An EXPECT, so that the reset below is reached even if nothing is thrown; this test has no
  // fixture to clear the fault.
  EXPECT_THROW(iso.ExpandNode(pDir, &nTotal), CFileException);
  platform::ResetFaults();
  EXPECT_EQ(pDir->IsExpanded(), 0);
  ASSERT_NE(pDir->GetFirstChild(), nullptr);
  EXPECT_EQ(pDir->GetFirstChild()->GetNameAnsi(), "FIRST");
}

}  // namespace
