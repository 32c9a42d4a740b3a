// CloneCD sets, Alcohol pairs and Nero images of a real-tool volume open
// through the exports, by the sheet or by the data file, and extract the
// tree the volume was made from; real converters of these images to plain
// ones agree with what we read.
#include <filesystem>

#include "ExtractFixture.h"
#include "support/CdSectors.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"
#include "support/SheetWriter.h"

namespace torva_test {
namespace {

using Format = SheetFormat;

struct SheetCase {
  const char* pszName;
  Format format;
  uint32_t nAudioBlocks;
  uint32_t nSectorSize;
  bool bMode2 = false;
};

std::string Write(const SheetCase& c, const std::string& stem, const std::string& plain) {
  SheetDisc disc;
  disc.plain = plain;
  disc.nAudioBlocks = c.nAudioBlocks;
  disc.nDataSectorSize = c.nSectorSize;
  disc.bMode2 = c.bMode2;
  return WriteSheet(c.format, stem, disc);
}

class SheetImages : public CExtractTest, public ::testing::WithParamInterface<SheetCase> {
 protected:
  void SetUp() override {
    AddFile("readme.txt", "hello\n");
    AddFile("zero", "");
    AddFile("blocks/six_and_1000", Pattern(6 * 2048 + 1000, 2));
    AddFile("blocks/large", Pattern(700 * 1024 + 17, 3));
    AddFile("a/b/c/deep.bin", Pattern(4097, 4));
    AddFolder("empty");
    MakeIso(Source(), ImagePath(), {"-J", "-joliet-long"});
  }

  void ExpectExtractsTheSource(const std::string& path) {
    SCOPED_TRACE(path);
    OpenImage(path);
    ItemRecord* pRoot = TORVA_GetRootItem();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(std::string(pRoot->szName), std::filesystem::path(path).filename().string());
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(DiffTrees(Source(), Dest()), "");
    TORVA_CloseFile();
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
  }
};

TEST_P(SheetImages, SheetAndDataFileExtractTheSourceTree) {
  const std::string stem = m_dir / "disc";
  const std::string sheet = Write(GetParam(), stem, ReadFile(ImagePath()));
  ExpectExtractsTheSource(sheet);
  // The data file beside its sheet uses the sheet, which finds a data track
  // that is not first.
  if (GetParam().format == Format::CloneCd || GetParam().format == Format::Alcohol)
    ExpectExtractsTheSource(DataFileOf(GetParam().format, stem));
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetImages,
                         ::testing::Values(SheetCase{"CloneCd", Format::CloneCd, 0, 2352},
                                           SheetCase{"CloneCdAudioFirst", Format::CloneCd, 300, 2352},
                                           SheetCase{"Alcohol2352", Format::Alcohol, 0, 2352},
                                           SheetCase{"Alcohol2448", Format::Alcohol, 0, 2448},
                                           SheetCase{"Alcohol2448AudioFirst", Format::Alcohol, 300, 2448},
                                           SheetCase{"Nero1Cooked", Format::Nero1, 0, 2048},
                                           SheetCase{"Nero1AudioFirst", Format::Nero1, 300, 2352},
                                           SheetCase{"Nero2Raw", Format::Nero2, 0, 2352},
                                           SheetCase{"Nero2AudioFirst2448", Format::Nero2, 300, 2448},
                                           SheetCase{"CloneCdMode2", Format::CloneCd, 0, 2352, true},
                                           SheetCase{"Alcohol2448Mode2AudioFirst", Format::Alcohol, 300, 2448, true},
                                           SheetCase{"Nero2Mode2AudioFirst", Format::Nero2, 300, 2352, true},
                                           SheetCase{"NeroTrackAtOnce1AudioFirst", Format::NeroTao1, 300, 2352},
                                           SheetCase{"NeroTrackAtOnce2Cooked", Format::NeroTao2, 0, 2048}),
                         [](const ::testing::TestParamInfo<SheetCase>& c) { return c.param.pszName; });

// ---- Second sessions: the volume read is the last session's.

struct SessionCase {
  const char* pszName;
  Format format;
  bool bDataFirst;  // a data track in the first session too, else audio only (CD-Extra)
  uint32_t nSectorSize;
};

class SecondSessions : public CExtractTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SecondSessions, ExtractTheLastSessionsVolume) {
  const SessionCase& c = GetParam();
  AddFile("first/only_in_session_1.txt", "one\n");
  MakeIso(Source(), m_dir / "first.iso", {});
  std::filesystem::remove_all(Source());
  AddFile("second/readme.txt", "two\n");
  AddFile("second/big.bin", Pattern(300 * 1024 + 5, 9));
  SheetDisc disc;
  disc.nAudioBlocks = c.bDataFirst ? 0 : 600;
  if (c.bDataFirst) disc.plain = ReadFile(m_dir / "first.iso");
  disc.nDataSectorSize = c.nSectorSize;
  // The second session's volume names blocks from where it lies on the disc.
  MakeIso(Source(), ImagePath(), {"-J", "-C", "0," + std::to_string(SecondSessionAddress(disc))});
  disc.secondSession = ReadFile(ImagePath());
  const std::string stem = m_dir / "disc";
  std::string path;
  switch (c.format) {
    case Format::CloneCd: path = WriteCloneCd(stem, disc); break;
    case Format::Alcohol: path = WriteAlcohol(stem, disc); break;
    case Format::Nero1: path = WriteNero(stem, disc, 1); break;
    case Format::Nero2: path = WriteNero(stem, disc, 2); break;
    case Format::NeroTao1: path = WriteNero(stem, disc, 1, true); break;
    case Format::NeroTao2: path = WriteNero(stem, disc, 2, true); break;
  }
  OpenImage(path);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(DiffTrees(Source(), Dest()), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SecondSessions,
                         ::testing::Values(SessionCase{"CloneCd", Format::CloneCd, true, 2352},
                                           SessionCase{"CloneCdExtra", Format::CloneCd, false, 2352},
                                           SessionCase{"Alcohol2448", Format::Alcohol, true, 2448},
                                           SessionCase{"AlcoholExtra", Format::Alcohol, false, 2352},
                                           SessionCase{"Nero1Cooked", Format::Nero1, true, 2048},
                                           SessionCase{"Nero2Extra", Format::Nero2, false, 2352},
                                           SessionCase{"NeroTrackAtOnce2", Format::NeroTao2, true, 2448}),
                         [](const ::testing::TestParamInfo<SessionCase>& c) { return c.param.pszName; });

// ---- What the exports tell a host of files that are missing or broken.

class SheetFailures : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("readme.txt", "hello\n");
    MakeIso(Source(), ImagePath(), {});
  }
  std::string Plain() { return ReadFile(ImagePath()); }
};

TEST_F(SheetFailures, MissingDataFileCannotBeOpened) {
  const std::string ccd = Write({"", Format::CloneCd, 0, 2352}, m_dir / "c", Plain());
  const std::string mds = Write({"", Format::Alcohol, 0, 2352}, m_dir / "m", Plain());
  std::filesystem::remove(m_dir / "c.img");
  std::filesystem::remove(m_dir / "m.mdf");
  EXPECT_EQ(TORVA_OpenFile(ccd.c_str()), RESULT_OPEN_FAILED);
  EXPECT_EQ(TORVA_OpenFile(mds.c_str()), RESULT_OPEN_FAILED);
}

TEST_F(SheetFailures, BrokenSheetIsABadImage) {
  const std::string ccd = Write({"", Format::CloneCd, 0, 2352}, m_dir / "c", Plain());
  WriteFile(ccd, "[CloneCD]\r\nVersion=3\r\n[Entry 0]\r\nPoint=0x01\r\nControl=0x04\r\nPLBA=-1\r\n");
  EXPECT_EQ(TORVA_OpenFile(ccd.c_str()), RESULT_BAD_IMAGE);
  const std::string nrg = Write({"", Format::Nero2, 0, 2048}, m_dir / "n", Plain());
  std::string image = ReadFile(nrg);
  // The footer points at itself.
  const uint64_t nFooter = image.size() - 12;
  for (int i = 0; i < 8; ++i) image[image.size() - 1 - i] = static_cast<char>((nFooter >> (8 * i)) & 0xFF);
  WriteFile(nrg, image);
  EXPECT_EQ(TORVA_OpenFile(nrg.c_str()), RESULT_BAD_IMAGE);
}

// A data file beside a sheet of its stem that does not parse, or names
// another file, is read by its content.
TEST_F(SheetFailures, DataFileBesideAnotherSheetIsReadByContent) {
  Write({"", Format::CloneCd, 0, 2352}, m_dir / "c", Plain());
  WriteFile(m_dir / "c.ccd", "not a sheet");
  EXPECT_EQ(TORVA_OpenFile((m_dir / "c.img").c_str()), RESULT_OK);
  SheetDisc disc;
  disc.plain = Plain();
  WriteFile(m_dir / "m.mdf", DataTrackSectors(disc));
  WriteFile(m_dir / "other.mdf", DataTrackSectors(disc));
  WriteFile(m_dir / "m.mds", AlcoholSheet(disc, "other.mdf"));
  EXPECT_EQ(TORVA_OpenFile((m_dir / "m.mdf").c_str()), RESULT_OK);
  EXPECT_EQ(TORVA_OpenFile((m_dir / "m.mds").c_str()), RESULT_OK);
  // A .nrg without a footer is a plain image given that name.
  WriteFile(m_dir / "plain.nrg", Plain());
  EXPECT_EQ(TORVA_OpenFile((m_dir / "plain.nrg").c_str()), RESULT_OK);
  TORVA_CloseFile();
}

// ---- Nero images written track at once: each track after the first
// follows a pregap of 150 blocks that the image does not store, so a file
// in a later track lies 150 blocks further on the disc per track before it.

std::string Be(uint64_t nValue, int nBytes) {
  std::string out;
  for (int i = nBytes - 1; i >= 0; --i) out.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
  return out;
}

void PutChunk(std::string& image, const char* pszId, const std::string& data) {
  image += std::string(pszId, 4) + Be(data.size(), 4) + data;
}

struct TaoTrack {
  uint32_t nFirst, nEnd;  // the disc blocks it holds
};

// Tracks of stored sectors described by ETNF (version 1) or ETN2 (version
// 2), each entry's block counting the sectors stored before it.
std::string NeroTaoChunks(const std::vector<std::string>& tracks, uint32_t nMode, uint32_t nSectorSize, int nVersion) {
  const bool bExtended = nVersion == 2;
  std::string image, entries;
  for (const std::string& sectors : tracks) {
    entries += Be(image.size(), bExtended ? 8 : 4) + Be(sectors.size(), bExtended ? 8 : 4);
    entries += Be(nMode, 4) + Be(image.size() / nSectorSize, 4) + Be(0, bExtended ? 8 : 4);
    image += sectors;
  }
  const uint64_t nChain = image.size();
  PutChunk(image, bExtended ? "ETN2" : "ETNF", entries);
  PutChunk(image, "SINF", Be(tracks.size(), 4));
  PutChunk(image, "MTYP", Be(1, 4));
  PutChunk(image, "END!", "");
  return image + (bExtended ? "NER5" : "NERO") + Be(nChain, bExtended ? 8 : 4);
}

// The tracks' blocks of plain, stored in nSectorSize sectors (2048, or raw
// Mode 1 at 2352).
std::string NeroTaoImage(const std::string& plain, const std::vector<TaoTrack>& tracks, uint32_t nSectorSize,
                         int nVersion) {
  std::vector<std::string> stored;
  for (const TaoTrack& track : tracks) {
    const std::string blocks = plain.substr(size_t{track.nFirst} * 2048, size_t{track.nEnd - track.nFirst} * 2048);
    stored.push_back(nSectorSize == 2048 ? blocks : WrapMode1(blocks, track.nFirst));
  }
  return NeroTaoChunks(stored, nSectorSize == 2048 ? 0x00 : 0x05, nSectorSize, nVersion);
}

class NeroPregaps : public SheetFailures {
 protected:
  // Three tracks: the volume and a file in the first, a file at the start
  // of each of the others, each behind a pregap of 150 blocks.
  void SetUp() override {
    SheetFailures::SetUp();
    IsoNode second = IsoFile("SECOND.BIN;1", Pattern(100 * 2048 + 7, 2));
    second.extent = 400;
    IsoNode third = IsoFile("THIRD.BIN;1", Pattern(150 * 2048, 3));
    third.extent = 700;
    IsoImage image;
    image.root.children = {IsoFile("FIRST.TXT;1", Pattern(3000, 1)), second, third};
    image.nMinBlocks = 900;
    m_plain = WriteImage(image);
  }

  void ExpectFiles() {
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_TRUE(ReadFile(Out("FIRST.TXT")) == Pattern(3000, 1));
    EXPECT_TRUE(ReadFile(Out("SECOND.BIN")) == Pattern(100 * 2048 + 7, 2));
    EXPECT_TRUE(ReadFile(Out("THIRD.BIN")) == Pattern(150 * 2048, 3));
  }

  const std::vector<TaoTrack> m_tracks = {{0, 250}, {400, 550}, {700, 900}};
  std::string m_plain;
};

TEST_F(NeroPregaps, LaterTracksLieBehindTheirPregaps) {
  for (int nVersion : {1, 2}) {
    for (uint32_t nSectorSize : {2048u, 2352u}) {
      SCOPED_TRACE(std::to_string(nVersion) + " " + std::to_string(nSectorSize));
      const std::string nrg = m_dir / ("tao" + std::to_string(nVersion) + "_" + std::to_string(nSectorSize) + ".nrg");
      WriteFile(nrg, NeroTaoImage(m_plain, m_tracks, nSectorSize, nVersion));
      OpenImage(nrg);
      ExpectFiles();
      TORVA_CloseFile();
      std::filesystem::remove_all(Dest());
      MakeDirs(Dest());
    }
  }
}

// cd-info reads the blocks of version 2 chunks as this reader does (it
// takes no raw Mode 1 tracks in them).
TEST_F(NeroPregaps, CdInfoPutsTheTracksWhereWeDo) {
  if (torva_test::Run("command -v cd-info >/dev/null 2>&1") != 0) GTEST_SKIP() << "cd-info is not installed";
  const std::string nrg = m_dir / "tao2.nrg";
  WriteFile(nrg, NeroTaoImage(m_plain, m_tracks, 2048, 2));
  const std::string listing =
      RunOutput("cd-info --no-header --no-device-info -q --no-analyze --nrg-file " + ShellQuote(nrg) + " 2>/dev/null");
  for (const char* pszStart : {" 1: 00:02:00  000000", " 2: 00:07:25  000400", " 3: 00:11:25  000700"})
    EXPECT_NE(listing.find(pszStart), std::string::npos) << pszStart << "\n" << listing;
}

// A Video CD as a Nero image of version 1 keeps it: the volume in a first
// track of 2336-byte Mode 2 sectors, each stream of 75 Form 2 sectors in a
// track of its own behind a pregap the image does not store. Each stream
// comes out as its sectors hold it, 174,300 bytes.
TEST_F(SheetFailures, VideoCdTracksOfANeroImage) {
  constexpr uint32_t STREAM_SECTORS = 75, VOLUME_BLOCKS = 100, PREGAP = 150;
  constexpr uint16_t XA_FORM2 = 0x1000 | 0x0555;
  IsoImage image;
  std::vector<std::string> streams;
  uint32_t nAddress = VOLUME_BLOCKS;
  for (int n = 1; n <= 3; ++n) {
    nAddress += PREGAP;
    streams.push_back(Pattern(STREAM_SECTORS * FORM2_DATA, 40 + n));
    IsoNode file = IsoFile("AVSEQ0" + std::to_string(n) + ".DAT;1", std::string(STREAM_SECTORS * 2048, 'x'));
    file.extent = nAddress;
    file.systemUse = XaEntry(XA_FORM2, static_cast<uint8_t>(n));
    image.root.children.push_back(file);
    nAddress += STREAM_SECTORS;
  }
  const std::string plain = WriteImage(image);
  std::vector<std::string> tracks(1);
  for (uint32_t n = 0; n < VOLUME_BLOCKS; ++n)
    tracks[0] += Mode2Form1Sector(n, plain.substr(size_t{n} * 2048, 2048)).substr(16);
  nAddress = VOLUME_BLOCKS;
  for (const std::string& stream : streams) {
    nAddress += PREGAP;
    tracks.emplace_back();
    for (uint32_t n = 0; n < STREAM_SECTORS; ++n)
      tracks.back() += Mode2Form2Sector(nAddress + n, stream.substr(size_t{n} * FORM2_DATA, FORM2_DATA)).substr(16);
    nAddress += STREAM_SECTORS;
  }
  WriteFile(m_dir / "videocd.nrg", NeroTaoChunks(tracks, 0x03, 2336, 1));
  OpenImage(m_dir / "videocd.nrg");
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (int n = 1; n <= 3; ++n) {
    const std::string extracted = ReadFile(Out("AVSEQ0" + std::to_string(n) + ".DAT"));
    EXPECT_EQ(extracted.size(), 174300u);
    EXPECT_TRUE(extracted == streams[static_cast<size_t>(n - 1)]) << n;
  }
}

// ---- Real converters: the plain image they make of our files is the one
// the volume came from, which is what the exports extracted above.

bool HasTool(const char* pszTool) { return Run(std::string("command -v ") + pszTool + " >/dev/null 2>&1") == 0; }

struct ToolCase {
  const char* pszName;
  SheetCase sheet;
  const char* pszTool;
  bool bFromDataFile;
};

class RealConverters : public SheetFailures, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(RealConverters, MakeThePlainImageWeRead) {
  const ToolCase& c = GetParam();
  if (!HasTool(c.pszTool)) GTEST_SKIP() << c.pszTool << " is not installed";
  const std::string sheet = Write(c.sheet, m_dir / "disc", Plain());
  const std::string input = c.bFromDataFile ? DataFileOf(c.sheet.format, m_dir / "disc") : sheet;
  const std::string out = m_dir / "converted.iso";
  ASSERT_EQ(
      torva_test::Run(std::string(c.pszTool) + " " + ShellQuote(input) + " " + ShellQuote(out) + " >/dev/null 2>&1"),
      0);
  const std::string converted = ReadFile(out);
  EXPECT_TRUE(converted == Plain()) << c.pszTool << " made " << converted.size() << " bytes";
  ASSERT_EQ(TORVA_OpenFile(out.c_str()), RESULT_OK);
  TORVA_CloseFile();
}

// nrg2iso drops a fixed head of the file rather than reading the footer, and
// mdf2iso reads raw Mode 2 sectors as 2336-byte ones, so neither judges
// those; iat finds the volume by its content.
INSTANTIATE_TEST_SUITE_P(
    Tools, RealConverters,
    ::testing::Values(ToolCase{"ccd2iso", {"", Format::CloneCd, 0, 2352}, "ccd2iso", true},
                      ToolCase{"mdf2iso", {"", Format::Alcohol, 0, 2352}, "mdf2iso", true},
                      ToolCase{"ccd2isoMode2", {"", Format::CloneCd, 0, 2352, true}, "ccd2iso", true},
                      ToolCase{"iatMdfMode2", {"", Format::Alcohol, 0, 2352, true}, "iat", true},
                      ToolCase{"iatMdf2448", {"", Format::Alcohol, 0, 2448}, "iat", true},
                      ToolCase{"iatNero1", {"", Format::Nero1, 0, 2048}, "iat", true},
                      ToolCase{"iatNero2Raw", {"", Format::Nero2, 0, 2352}, "iat", true},
                      ToolCase{"iatNero2448", {"", Format::Nero2, 0, 2448}, "iat", true},
                      ToolCase{"iatNeroTrackAtOnce", {"", Format::NeroTao1, 0, 2352}, "iat", true}),
    [](const ::testing::TestParamInfo<ToolCase>& c) { return c.param.pszName; });

}  // namespace
}  // namespace torva_test
