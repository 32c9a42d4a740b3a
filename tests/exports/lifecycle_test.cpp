// The lifetime of the image object as the host sees it through the exports:
// before any open, refused opens, replacement, closing, read failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/FaultInjection.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/SheetWriter.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using namespace torva_test;
namespace fs = std::filesystem;

// How many descriptors of this process have the file open.
int OpenDescriptorsOf(const std::string& path) {
  const fs::path wanted = fs::canonical(path);
  int nCount = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target == wanted) ++nCount;
  }
  return nCount;
}

std::string SmallVolume() {
  IsoImage image;
  image.root.children = {IsoDir("DIR", {IsoFile("A;1", "aaaa"), IsoFile("B;1", "bb")}), IsoDir("EMPTY"),
                         IsoFile("TOP.TXT;1", "top file")};
  return WriteImage(image);
}

std::string FlaggedContainer() {
  std::string bytes = Wrap(SmallVolume(), Container::Headered);
  bytes[151] = 1;
  return bytes;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    TORVA_CloseFile();
    WriteFile(m_dir / "first.iso", SmallVolume());
    WriteFile(m_dir / "second.iso", Wrap(SmallVolume(), Container::RawMode1));
  }
  void TearDown() override {
    TORVA_CloseFile();
    platform::ResetFaults();
  }
  TempDir m_dir;
};

TEST_F(Lifecycle, EveryExportAnswersNothingBeforeAnyOpen) {
  ItemRecord item{};
  uint32_t nFiles = 7, nBytes = 7;
  const unsigned char bCancel = 0;
  EXPECT_EQ(TORVA_CloseFile(), RESULT_NO_IMAGE);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(TORVA_GetFirstChild(&item), nullptr);
  EXPECT_EQ(TORVA_GetNextSibling(&item), nullptr);
  EXPECT_EQ(TORVA_GetFullPath(&item), nullptr);
  EXPECT_EQ(TORVA_GetItemInfo(&item, &nFiles, &nBytes), RESULT_NO_IMAGE);
  EXPECT_EQ(nFiles, 7u);
  EXPECT_EQ(nBytes, 7u);
  EXPECT_EQ(TORVA_ExpandTree(&item), RESULT_NO_IMAGE);
  EXPECT_EQ(TORVA_DeleteNode(nullptr), RESULT_NO_IMAGE);
  EXPECT_EQ(TORVA_ExtractISO(nullptr, m_dir.Path().c_str(), &bCancel, 1, nullptr), RESULT_NO_IMAGE);
  EXPECT_EQ(TORVA_ExtractISO(&item, m_dir.Path().c_str(), &bCancel, 1, nullptr), RESULT_NO_IMAGE);
}

TEST_F(Lifecycle, MissingPathLeavesAnObjectWithoutImage) {
  EXPECT_EQ(TORVA_OpenFile((m_dir / "missing.iso").c_str()), RESULT_OPEN_FAILED);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(TORVA_OpenFile(nullptr), RESULT_OPEN_FAILED);
  EXPECT_EQ(TORVA_OpenFile(m_dir.Path().c_str()), RESULT_OPEN_FAILED);  // a folder is no image file
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_NO_IMAGE);
}

TEST_F(Lifecycle, RefusedContainerStaysOpenUntilTheNextOpen) {
  struct Refusal {
    const char* pszName;
    std::string bytes;
    int nResult;
  };
  std::string locked = Wrap(SmallVolume(), Container::Headered);
  locked.replace(3991, 4, "LOCK");
  const Refusal refusals[] = {{"flagged", FlaggedContainer(), DETECT_FLAGGED},
                              {"locked", locked, DETECT_LOCKED},
                              {"unrecognised", std::string(40000, 'x'), DETECT_UNRECOGNISED}};
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.pszName);
    const std::string path = m_dir / refusal.pszName;
    WriteFile(path, refusal.bytes);
    EXPECT_EQ(TORVA_OpenFile(path.c_str()), refusal.nResult);
    EXPECT_EQ(OpenDescriptorsOf(path), 1);
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
    ASSERT_NE(TORVA_GetRootItem(), nullptr);
    EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "EMPTY DIR");
  }
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "first.iso"), 0);
}

TEST_F(Lifecycle, CloseTwiceThenOpenAgain) {
  ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "first.iso"), 0);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_NO_IMAGE);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
  ASSERT_NE(TORVA_GetRootItem(), nullptr);
  EXPECT_STREQ(TORVA_GetRootItem()->szName, "first.iso");
}

TEST_F(Lifecycle, SecondOpenReplacesTheFirstImage) {
  ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
  ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "DIR");
  ASSERT_NE(pDir, nullptr);
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
  ASSERT_EQ(TORVA_OpenFile((m_dir / "second.iso").c_str()), RESULT_OK);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "first.iso"), 0);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "second.iso"), 1);
  EXPECT_STREQ(TORVA_GetRootItem()->szName, "second.iso");
  // A fresh tree: nothing of the first image's expansion carries over.
  pDir = FindChild(TORVA_GetRootItem(), "DIR");
  ASSERT_NE(pDir, nullptr);
  EXPECT_EQ(ChildNames(pDir), "");
  EXPECT_EQ(TORVA_ExpandTree(pDir), 2);
}

TEST_F(Lifecycle, VolumeRefusalsKeepWhatWasBuilt) {
  // A descriptor of an unknown type: no tree at all.
  IsoImage unknown;
  unknown.descriptors = {{1, IsoDescriptor::PRIMARY_TREE, true, {}},
                         {4, IsoDescriptor::NO_TREE, true, {}},
                         {255, IsoDescriptor::NO_TREE, true, {}}};
  WriteFile(m_dir / "unknown.iso", WriteImage(unknown));
  EXPECT_EQ(TORVA_OpenFile((m_dir / "unknown.iso").c_str()), RESULT_BAD_IMAGE);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "unknown.iso"), 1);
  // A path table that does not begin with a root record is no refusal: the
  // directory records give the tree.
  IsoImage badTable;
  badTable.root.children = {IsoDir("SUB")};
  badTable.primaryTable.bytes = PathTableRecord("XYZ", 20, 1);
  WriteFile(m_dir / "table.iso", WriteImage(badTable));
  EXPECT_EQ(TORVA_OpenFile((m_dir / "table.iso").c_str()), RESULT_OK);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "unknown.iso"), 0);
  ASSERT_NE(TORVA_GetRootItem(), nullptr);
  EXPECT_STREQ(TORVA_GetRootItem()->szName, "table.iso");
  ASSERT_NE(TORVA_GetFirstChild(TORVA_GetRootItem()), nullptr);
  EXPECT_STREQ(TORVA_GetFirstChild(TORVA_GetRootItem())->szName, "SUB");
}

TEST_F(Lifecycle, ReadFailureClosesAndResets) {
  ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
  ItemRecord* pDir = FindChild(TORVA_GetRootItem(), "DIR");
  ASSERT_NE(pDir, nullptr);
  platform::FailNthOperation(platform::FileOp::Read, 1);
  EXPECT_EQ(TORVA_ExpandTree(pDir), RESULT_BAD_IMAGE);
  platform::ResetFaults();
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(OpenDescriptorsOf(m_dir / "first.iso"), 0);
  // The object without image still answers, and opens again.
  uint32_t nFiles = 0, nBytes = 0;
  EXPECT_EQ(TORVA_GetItemInfo(nullptr, &nFiles, &nBytes), RESULT_NO_ITEM);
  EXPECT_EQ(TORVA_ExpandTree(nullptr), RESULT_NO_ITEM);
  ASSERT_EQ(TORVA_OpenFile((m_dir / "first.iso").c_str()), RESULT_OK);
  pDir = FindChild(TORVA_GetRootItem(), "DIR");
  ASSERT_NE(pDir, nullptr);
  platform::FailNthOperation(platform::FileOp::Seek, 1);
  EXPECT_EQ(TORVA_GetItemInfo(pDir, &nFiles, &nBytes), RESULT_BAD_IMAGE);
  platform::ResetFaults();
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}

TEST_F(Lifecycle, ReadFailureWhileOpeningLeavesNoImage) {
  for (long n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    platform::FailNthOperation(platform::FileOp::Read, n);
    const int nResult = TORVA_OpenFile((m_dir / "first.iso").c_str());
    platform::ResetFaults();
    if (nResult == RESULT_OK) break;
    EXPECT_EQ(nResult, RESULT_BAD_IMAGE);
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    EXPECT_EQ(OpenDescriptorsOf(m_dir / "first.iso"), 0);
  }
}

// The first read of an open is the sheet's own: a sheet that cannot be
// read is told as a file that cannot be opened, whatever its format.
TEST_F(Lifecycle, ReadFailureOfASheetLeavesNoImage) {
  SheetDisc disc;
  disc.plain = SmallVolume();
  WriteFile(m_dir / "cued.iso", disc.plain);
  WriteFile(m_dir / "cued.cue", "FILE \"cued.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  const std::string sheets[] = {m_dir / "cued.cue", WriteSheet(SheetFormat::CloneCd, m_dir / "clone", disc),
                                WriteSheet(SheetFormat::Alcohol, m_dir / "alcohol", disc),
                                WriteSheet(SheetFormat::Nero2, m_dir / "nero", disc)};
  for (const std::string& sheet : sheets) {
    SCOPED_TRACE(sheet);
    ASSERT_EQ(TORVA_OpenFile(sheet.c_str()), RESULT_OK);
    ASSERT_EQ(TORVA_CloseFile(), RESULT_OK);
    platform::FailNthOperation(platform::FileOp::Read, 1);
    const int nResult = TORVA_OpenFile(sheet.c_str());
    platform::ResetFaults();
    EXPECT_EQ(nResult, RESULT_OPEN_FAILED);
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  }
}

}  // namespace
