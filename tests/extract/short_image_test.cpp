// An image that ends inside a file's extent, and a file whose recorded
// size is 0xFFFFFFFF: that size is an ordinary result of ExtractFile, never
// mistaken for the stop.
#include <errno.h>

#include <filesystem>

#include "ExtractFixture.h"
#include "image/ContainerKinds.h"
#include "platform/FaultInjection.h"
#include "plugin/FileISO.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

constexpr uint32_t B = 2048;
constexpr uint32_t MAX_SIZE = 0xFFFFFFFFu;
// What the image holds of BIG before it ends: three blocks and a part.
constexpr uint32_t BIG_PRESENT = 3 * B + 500;

// D holds A, BIG and C, BIG's extent last in the image, which ends 500
// bytes into BIG's fourth block. Whatever order the walk takes, a small
// file follows BIG.
std::string MakeShortImage() {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoDir(
      "D", {IsoFile("A;1", "aaa"), IsoFile("BIG;1", Pattern(BIG_PRESENT, 9)), IsoFile("C;1", Pattern(5000, 10))})};
  IsoNode& big = image.root.children[0].children[1];
  big.dataLength = MAX_SIZE;
  IsoPlacement placement;
  WriteImage(image, &placement);
  big.extent = placement.nBlocks;
  const std::string bytes = WriteImage(image, &placement);
  return bytes.substr(0, size_t{*big.extent} * B + BIG_PRESENT);
}

std::string BigOnDisk() { return Pattern(BIG_PRESENT, 9); }

class ShortImage : public CExtractTest {
 protected:
  void SetUp() override {
    WriteFile(ImagePath(), MakeShortImage());
    OpenImage(ImagePath());
  }
};

// The file keeps what the image holds of it; the host hears how much that
// is and then the system's code for reading past the end, never the end call.
TEST_F(ShortImage, FileEndsWhereTheImageEnds) {
  ASSERT_EQ(Extract(Item("D")), RESULT_OK);
  const std::vector<CallbackCall> calls = m_host.CallsFor("BIG");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].nBytesDone, 0u);
  EXPECT_EQ(calls[1].nBytesDone, B);
  EXPECT_EQ(calls[2].nBytesDone, BIG_PRESENT);
  EXPECT_EQ(calls[2].nCode, EXTRACT_PROGRESS);
  EXPECT_EQ(calls[3].nBytesDone, 0u);
  EXPECT_EQ(calls[3].nCode, EIO);
  EXPECT_EQ(calls[1].nSize, MAX_SIZE);
  EXPECT_EQ(ReadFile(Out("BIG")), BigOnDisk());
  EXPECT_EQ(ReadFile(Out("A")), "aaa");
  EXPECT_EQ(ReadFile(Out("C")), Pattern(5000, 10));
}

// A last block the image lacks: the end comes right after a progress call,
// which already told how much was written.
TEST(ShortLastBlock, IsReportedMissing) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoFile("T;1", Pattern(B, 12))};
  image.root.children[0].dataLength = B + 100;
  WriteFile(dir / "t.iso", WriteImage(image));
  ASSERT_EQ(TORVA_OpenFile((dir / "t.iso").c_str()), RESULT_OK);
  CRecordingHost host;
  ASSERT_EQ(TORVA_ExtractISO(nullptr, (dir.Path() + "/").c_str(), nullptr, 1, &CRecordingHost::Callback), RESULT_OK);
  TORVA_CloseFile();
  EXPECT_EQ(ReadFile(dir / "T"), Pattern(B, 12));
  ASSERT_EQ(host.m_calls.size(), 3u);
  EXPECT_EQ(host.m_calls[1].nBytesDone, B);
  EXPECT_EQ(host.m_calls[2].nCode, EIO);
}

// Skipped, the file's result is its size: the walk goes on with the file
// after it.
TEST_F(ShortImage, SkippedFileOfMaximalSizeDoesNotStop) {
  for (int32_t nAnswer : {ANSWER_SKIP, ANSWER_SKIP_EXISTING}) {
    SCOPED_TRACE(nAnswer);
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
    WriteFile(Out("BIG"), "old");
    m_host.m_calls.clear();
    m_host.SetRule([&](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? nAnswer : 0; });
    ASSERT_EQ(Extract(Item("D")), RESULT_OK);
    EXPECT_EQ(ReadFile(Out("BIG")), "old");
    EXPECT_EQ(FolderListing(Dest()), "f A 3\nf BIG 3\nf C 5000\n");
  }
}

// The same at the top: a stop there would end the whole extraction.
TEST_F(ShortImage, RefusedOrFailedFileOfMaximalSizeDoesNotStop) {
  WriteFile(m_dir / "plain", "x");
  m_host.SetRule([](const CallbackCall&) { return ANSWER_SKIP; });
  ASSERT_EQ(Extract(Item("D"), m_dir / "plain/"), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(ENOTDIR), 3);
  m_host.m_calls.clear();
  MakeDirs(m_dir / "d");
  ASSERT_EQ(Extract(Item("D"), m_dir / "d/../"), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 3);
}

// The image object opened the way the export opens it.
class ShortImageInside : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(m_dir / "short.iso", MakeShortImage());
    ASSERT_TRUE(m_image.Open((m_dir / "short.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
    const SectorGeometry* pGeometry = GeometryOfKind(m_image.DetectContainer());
    ASSERT_NE(pGeometry, nullptr);
    m_image.SetGeometry(pGeometry->nSectorSize, pGeometry->nHeaderSize, pGeometry->nTailSize, pGeometry->nDataSize,
                        pGeometry->nFirstDescriptor, pGeometry->nImageOffset);
    ASSERT_GE(m_image.ReadVolumeDescriptors(), 0);
    ASSERT_GE(m_image.ReadPathTable(), 0);
    m_pDir = m_image.GetTree()->GetRoot()->GetFirstChild();
    m_image.GetTotals(m_pDir);
    for (CNode* pNode = m_pDir->GetFirstChild(); pNode; pNode = pNode->GetNextSibling())
      if (pNode->GetNameAnsi() == "BIG") m_pBig = pNode;
    ASSERT_NE(m_pBig, nullptr);
    m_image.SetCallback(&CRecordingHost::Callback);
  }
  platform::CSystemPath OutPath(const std::string& name) {
    return platform::CSystemPath((m_dir.Path() + "\\" + name).c_str());
  }

  TempDir m_dir;
  CRecordingHost m_host;
  CFileISO m_image;
  CNode* m_pDir = nullptr;
  CNode* m_pBig = nullptr;
};

TEST_F(ShortImageInside, ExtractFileResults) {
  EXPECT_EQ(m_image.ExtractFile(OutPath("BIG"), m_pBig), 0);
  EXPECT_EQ(m_image.ExtractFile(OutPath("..\\BIG"), m_pBig), int64_t{MAX_SIZE});
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_SKIP : 0; });
  EXPECT_EQ(m_image.ExtractFile(OutPath("BIG"), m_pBig), int64_t{MAX_SIZE});
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_STOP : 0; });
  EXPECT_EQ(m_image.ExtractFile(OutPath("BIG"), m_pBig), EXTRACT_STOPPED);
  EXPECT_EQ(ReadFile(m_dir / "BIG"), BigOnDisk());
}

// The output file is recorded exactly while it is open, and a failure
// leaves it closed with what was written.
TEST_F(ShortImageInside, OutputFileIsRecordedWhileOpen) {
  std::vector<bool> recorded;
  m_host.SetRule([&](const CallbackCall&) {
    recorded.push_back(m_image.GetOutFile() != nullptr);
    return 0;
  });
  m_image.ExtractFile(OutPath("BIG"), m_pBig);
  EXPECT_EQ(recorded, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(m_image.GetOutFile(), nullptr);

  recorded.clear();
  platform::FailNthOperation(platform::FileOp::Write, 3);
  EXPECT_THROW(m_image.ExtractFile(OutPath("BIG2"), m_pBig), CFileException);
  platform::ResetFaults();
  EXPECT_EQ(m_image.GetOutFile(), nullptr);
  // The failed write is the file's, heard while it was still open.
  EXPECT_EQ(m_host.m_calls.back().nCode, ENOSPC);
  EXPECT_EQ(recorded.back(), true);
  EXPECT_EQ(ReadFile(m_dir / "BIG2"), Pattern(BIG_PRESENT, 9).substr(0, 2 * B));
}

}  // namespace
}  // namespace torva_test
