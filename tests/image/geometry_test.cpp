// Block numbers to file positions, and the two predicates the directory
// reader relies on, for the geometry of every container kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/ContainerKinds.h"
#include "platform/FaultInjection.h"
#include "plugin/FileISO.h"
#include "support/CdSectors.h"
#include "support/TestSupport.h"

namespace {

using torva_test::TempDir;

struct GeometryCase {
  const char* pszName;
  int nKind;
  uint32_t nSector, nHeader, nTail, nData, nOffset;
  uint64_t nBlock16, nBlock17;
};

constexpr GeometryCase CASES[] = {
    {"Plain", KIND_ISO, 2048, 0, 0, 2048, 0, 32768, 34816},
    {"RawMode1", KIND_RAW_MODE1, 2352, 16, 288, 2048, 0, 37648, 40000},
    {"RawMode2Form1", KIND_RAW_MODE2_FORM1, 2352, 24, 280, 2048, 0, 37656, 40008},
    {"RawMode2Form2", KIND_RAW_MODE2_FORM2, 2352, 24, 4, 2324, 0, 37656, 40008},
    {"Headered", KIND_HEADERED, 2049, 1, 0, 2048, 4096, 36881, 38930},
    {"HeaderedRaw", KIND_HEADERED_RAW, 2352, 16, 288, 2048, 4096, 41744, 44096},
};

void PrintTo(const GeometryCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class Geometry : public ::testing::TestWithParam<GeometryCase> {
 protected:
  void SetUp() override {
    const GeometryCase& c = GetParam();
    torva_test::WriteFile(m_dir / "image", std::string(64 * 1024, '\0'));
    ASSERT_TRUE(m_iso.Open((m_dir / "image").c_str(), CFile::modeRead | CFile::shareDenyNone));
    m_iso.SetGeometry(c.nSector, c.nHeader, c.nTail, c.nData, 16, c.nOffset);
  }
  TempDir m_dir;
  CFileISO m_iso;
};

TEST_P(Geometry, SeekBlockGivesFirstUserDataByte) {
  const GeometryCase& c = GetParam();
  EXPECT_EQ(m_iso.SeekBlock(16), c.nBlock16);
  EXPECT_EQ(m_iso.GetPosition(), c.nBlock16);
  EXPECT_EQ(m_iso.SeekBlock(17), c.nBlock17);
  EXPECT_EQ(m_iso.SeekBlock(0), c.nOffset + c.nHeader);
}

TEST_P(Geometry, OutsideUserDataIsExactlyHeaderAndTail) {
  const GeometryCase& c = GetParam();
  for (uint64_t p = c.nOffset; p < c.nOffset + 3 * c.nSector; ++p) {
    const uint64_t r = (p - c.nOffset) % c.nSector;
    const int bOutside = r < c.nHeader || r >= c.nHeader + c.nData;
    ASSERT_EQ(m_iso.IsOutsideUserData(p), bOutside) << "position " << p;
  }
}

TEST_P(Geometry, ExtentEndsWithItsLastStoredSector) {
  const GeometryCase& c = GetParam();
  const uint32_t nFirst = 20, nBlocks = 3;
  const uint64_t nEnd = m_iso.SeekBlock(nFirst + nBlocks);
  const uint64_t nLastSector = c.nOffset + uint64_t{nFirst + nBlocks - 1} * c.nSector;
  for (uint64_t p = c.nOffset + uint64_t{nFirst} * c.nSector; p < nLastSector + c.nSector; ++p)
    ASSERT_EQ(m_iso.IsEndOfExtent(p, nEnd), p >= nLastSector ? 1 : 0) << "position " << p;
  // Only equality ends an extent.
  EXPECT_EQ(m_iso.IsEndOfExtent(nLastSector, nEnd + 1), 0);
  EXPECT_EQ(m_iso.IsEndOfExtent(nLastSector, nEnd - 1), 0);
}

// Positions are 64-bit: blocks beyond 4 GiB of the file stay addressable.
TEST_P(Geometry, PositionsBeyondFourGiB) {
  const GeometryCase& c = GetParam();
  const uint32_t nBlock = 3000000;
  const uint64_t nPosition = uint64_t{nBlock} * c.nSector + c.nHeader + c.nOffset;
  ASSERT_GT(nPosition, 0xFFFFFFFFull);
  EXPECT_EQ(m_iso.SeekBlock(nBlock), nPosition);
  EXPECT_EQ(m_iso.IsOutsideUserData(nPosition), 0);
  EXPECT_EQ(m_iso.IsOutsideUserData(nPosition - 1), c.nHeader + c.nTail > 0 ? 1 : 0);
  EXPECT_EQ(m_iso.IsEndOfExtent(nPosition, nPosition + c.nSector), 1);
}

TEST_P(Geometry, DetectedKindUsesThisRow) {
  const GeometryCase& c = GetParam();
  const SectorGeometry* pRow = GeometryOfKind(c.nKind);
  ASSERT_NE(pRow, nullptr);
  EXPECT_EQ(pRow->nSectorSize, c.nSector);
  EXPECT_EQ(pRow->nHeaderSize, c.nHeader);
  EXPECT_EQ(pRow->nTailSize, c.nTail);
  EXPECT_EQ(pRow->nDataSize, c.nData);
  EXPECT_EQ(pRow->nFirstDescriptor, 16u);
  EXPECT_EQ(pRow->nImageOffset, c.nOffset);
  EXPECT_EQ(c.nHeader + c.nData + c.nTail, c.nSector);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Geometry, ::testing::ValuesIn(CASES),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST(GeometryTable, OnlyRecognisedKindsHaveARow) {
  EXPECT_EQ(GeometryOfKind(KIND_NO_FILE), nullptr);
  EXPECT_EQ(GeometryOfKind(0), nullptr);
  EXPECT_EQ(GeometryOfKind(DETECT_FLAGGED), nullptr);
}

TEST(GeometryWithoutFile, SeekBlockGivesZero) {
  CFileISO iso;
  iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
  EXPECT_EQ(iso.SeekBlock(16), 0u);
}

}  // namespace

TEST(GeometryPoints, UserDataBoundariesOfRawAndHeaderedSectors) {
  CFileISO iso;
  iso.SetGeometry(2352, 16, 288, 2048, 16, 0);
  EXPECT_EQ(iso.IsOutsideUserData(39695), 0);  // last user-data byte of block 16
  EXPECT_EQ(iso.IsOutsideUserData(39696), 1);  // first tail byte
  EXPECT_EQ(iso.IsOutsideUserData(39999), 1);  // last header byte of block 17
  EXPECT_EQ(iso.IsOutsideUserData(40000), 0);
  iso.SetGeometry(2352, 24, 4, 2324, 16, 0);
  EXPECT_EQ(iso.IsOutsideUserData(39979), 0);  // the 2324th user-data byte
  EXPECT_EQ(iso.IsOutsideUserData(39980), 1);
  iso.SetGeometry(2049, 1, 0, 2048, 16, 4096);
  for (uint64_t n : {0, 1, 16, 17, 1000}) {
    EXPECT_EQ(iso.IsOutsideUserData(4096 + n * 2049), 1) << n;
    EXPECT_EQ(iso.IsOutsideUserData(4096 + n * 2049 + 1), 0) << n;
    EXPECT_EQ(iso.IsOutsideUserData(4096 + n * 2049 + 2048), 0) << n;
  }
}

// A track that starts later on the disc, and later in its file: block
// numbers are disc addresses, and the track's own start is subtracted.
TEST(GeometryPoints, DiscAddressesOfATrackThatIsNotFirst) {
  CFileISO iso;
  iso.SetGeometry(2352, 16, 288, 2048, 16, 450 * 2352);
  iso.SetDiscAddress(11700);
  EXPECT_EQ(iso.GetFirstDescriptor(), 11716u);
  EXPECT_EQ(iso.BlockPosition(11716), 450u * 2352 + 16 * 2352 + 16);
  EXPECT_EQ(iso.BlockPosition(11700), 450u * 2352 + 16);
  // A block before the track lies beyond any file of it.
  EXPECT_GT(iso.BlockPosition(11699), uint64_t{1} << 40);
}

TEST(SectorLayouts, EveryModeAndSize) {
  const struct {
    int nMode;
    uint32_t nSize;
    bool bValid;
    uint32_t nHeader, nData, nSubheader;
  } cases[] = {
      {TRACK_MODE1, 2048, true, 0, 2048, NO_SUBHEADER},
      {TRACK_MODE1, 2352, true, 16, 2048, NO_SUBHEADER},
      {TRACK_MODE1, 2448, true, 16, 2048, NO_SUBHEADER},
      {TRACK_MODE2, 2352, true, 24, 2048, 16},
      {TRACK_MODE2, 2448, true, 24, 2048, 16},
      {TRACK_MODE2, 2336, true, 8, 2048, 0},
      {TRACK_MODE2, 2324, true, 0, 2324, NO_SUBHEADER},
      {TRACK_MODE1, 2324, false, 0, 0, 0},
      {TRACK_AUDIO, 2352, false, 0, 0, 0},
      {TRACK_MODE1, 2340, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nMode) + "/" + std::to_string(c.nSize));
    CSectorLayout layout{};
    ASSERT_EQ(SectorLayoutOf(c.nMode, c.nSize, layout), c.bValid);
    if (!c.bValid) continue;
    EXPECT_EQ(layout.nSectorSize, c.nSize);
    EXPECT_EQ(layout.nHeaderSize, c.nHeader);
    EXPECT_EQ(layout.nDataSize, c.nData);
    EXPECT_EQ(layout.nSubheader, c.nSubheader);
  }
}

// Blocks of another data track are read through that track's own file and
// sector layout, its subheaders included.
TEST(GeometryTracks, BlocksOfAnotherTrackComeFromItsFile) {
  torva_test::TempDir dir;
  std::string volume, other;
  for (uint32_t n = 0; n < 20; ++n) volume += torva_test::Mode1Sector(1000 + n, std::string(2048, 'v'));
  other += std::string(100, 'p');  // the other track starts 100 bytes into its file
  other += torva_test::Mode2Form1Sector(0, std::string(2048, 'a'));
  other += torva_test::Mode2Form2Sector(1, std::string(torva_test::FORM2_DATA, 'b'));
  torva_test::WriteFile(dir / "volume.bin", volume);
  torva_test::WriteFile(dir / "other.bin", other);
  CFileISO iso;
  ASSERT_TRUE(iso.Open((dir / "volume.bin").c_str(), CFile::modeRead | CFile::shareDenyNone));
  CFile otherFile;
  ASSERT_TRUE(otherFile.Open((dir / "other.bin").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetGeometry(2352, 16, 288, 2048, 16, 0);
  iso.SetDiscAddress(1000);
  iso.GetDisc().SetVolumeBlocks(20);
  CDiscTrack track{};
  ASSERT_TRUE(SectorLayoutOf(TRACK_MODE2, 2352, track.layout));
  track.nFileOffset = 100;
  track.nBlocks = 2;
  iso.GetDisc().AddTrack(track, std::make_unique<CFileBytes>(otherFile));
  unsigned char bytes[2324] = {};
  ASSERT_EQ(iso.ReadUserData(1005, 0, bytes, 2048), 2048u);
  EXPECT_EQ(bytes[2047], 'v');
  ASSERT_EQ(iso.ReadUserData(0, 2040, bytes, 16), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), std::string(8, 'a') + std::string(8, 'b'));
  EXPECT_EQ(iso.SubheaderForm(0), 1);
  EXPECT_EQ(iso.SubheaderForm(1), 2);
  // The volume's own Mode 1 track carries no subheaders.
  EXPECT_EQ(iso.SubheaderForm(1005), 0);
}

// Plain sectors lie back to back: a read of several blocks is one read of
// the file up to the end of its track, and goes on in the next track where
// that one holds the blocks that follow, as block by block reads would.
TEST(GeometryTracks, PlainBlocksReadInOneGoUpToTheirTrackEnd) {
  torva_test::TempDir dir;
  // The volume's track is 10 blocks; what follows in its file is not its own.
  std::string volume;
  for (char c = 'a'; c < 'a' + 10; ++c) volume += std::string(2048, c);
  volume += std::string(5 * 2048, 'x');
  torva_test::WriteFile(dir / "volume.iso", volume);
  torva_test::WriteFile(dir / "other.iso", std::string(2048, 'o') + std::string(1000, 'p'));
  CFileISO iso;
  ASSERT_TRUE(iso.Open((dir / "volume.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
  CFile otherFile;
  ASSERT_TRUE(otherFile.Open((dir / "other.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
  iso.GetDisc().SetVolumeBlocks(10);
  CDiscTrack track{};
  track.nDiscAddress = 10;
  track.nBlocks = 2;
  iso.GetDisc().AddTrack(track, std::make_unique<CFileBytes>(otherFile));
  std::string bytes(5 * 2048, '\0');
  auto* pOut = reinterpret_cast<unsigned char*>(&bytes[0]);
  platform::ResetFaults();
  ASSERT_EQ(iso.GetDisc().ReadUserData(2, 100, pOut, 3 * 2048), 3u * 2048);
  EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 1);
  EXPECT_EQ(bytes.substr(0, 3 * 2048),
            std::string(1948, 'c') + std::string(2048, 'd') + std::string(2048, 'e') + std::string(100, 'f'));
  // Across the end of the volume's track into the other's, which its file
  // holds only in part.
  ASSERT_EQ(iso.GetDisc().ReadUserData(9, 0, pOut, 4 * 2048), 2u * 2048 + 1000);
  EXPECT_EQ(bytes.substr(0, 2 * 2048 + 1000), std::string(2048, 'j') + std::string(2048, 'o') + std::string(1000, 'p'));
  ASSERT_EQ(iso.GetDisc().ReadUserDataExact(8, 2000, pOut, 100), 100u);
  EXPECT_EQ(bytes.substr(0, 100), std::string(48, 'i') + std::string(52, 'j'));
  platform::ResetFaults();
}
