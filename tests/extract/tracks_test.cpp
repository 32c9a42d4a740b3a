// Discs as users dump them: raw Mode 2 sectors read by their subheaders,
// cue sheets with one or several data files, audio tracks first, data in a
// second session, pregaps inside and outside the files. What is extracted
// equals the source tree, and what bchunk and cd-info make of the same
// sheets agrees with it.
#include <filesystem>
#include <sstream>

#include "ExtractFixture.h"
#include "image/Sheets.h"
#include "platform/FileIo.h"
#include "support/CdSectors.h"
#include "support/Containers.h"
#include "support/CueImages.h"

namespace torva_test {
namespace {

CueTrackPlan Plan(const char* pszMode, const char* pszFile, uint32_t nAudioFrames = 0, std::string plain = "") {
  CueTrackPlan track;
  track.mode = pszMode;
  track.file = pszFile;
  track.nAudioFrames = nAudioFrames;
  track.plain = std::move(plain);
  return track;
}

class Tracks : public CExtractTest {
 protected:
  void MakeSourceTree() {
    AddFile("docs/report.bin", Pattern(5000, 1));
    AddFile("readme.txt", "hello\n");
    AddFile("big/large", Pattern(300 * 1024 + 5, 2));
    AddFolder("empty");
  }

  // The volume of the source tree as a track at disc address nAddress
  // records it: block numbers count from the start of the disc.
  std::string VolumeAt(uint32_t nAddress) {
    const std::string iso = m_dir / "volume.iso";
    std::filesystem::remove(iso);
    if (nAddress == 0) {
      MakeIso(Source(), iso, {"-J"});
    } else {
      MakeIso(Source(), iso, {"-J", "-C", "0," + std::to_string(nAddress)}, "genisoimage");
    }
    return ReadFile(iso);
  }

  void ExpectSourceTree(const std::string& path) {
    ASSERT_EQ(TORVA_OpenFile(path.c_str()), RESULT_OK) << path;
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(DiffTrees(Source(), Dest()), "");
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
  }

  std::string Disc() const { return m_dir / "disc"; }
};

// The fault of old: real Mode 2 Form 1 sectors (subheader 00 00 08 00) with
// nothing at offset 130 were read as Form 2.
TEST_F(Tracks, RealMode2Form1SectorsReadAsForm1) {
  MakeSourceTree();
  for (int n = 0; n < 300; ++n) AddFolder("folders/f" + std::to_string(n));
  const std::string plain = VolumeAt(0);
  const std::string raw = WrapMode2(plain);
  ASSERT_EQ(raw.substr(16, 8), std::string("\x00\x00\x08\x00\x00\x00\x08\x00", 8));
  ASSERT_EQ(raw.substr(130, 2), std::string(2, '\0'));
  WriteFile(m_dir / "image.bin", raw);
  ExpectSourceTree(m_dir / "image.bin");
  // The path table spans blocks: every folder is listed.
  OpenImage(m_dir / "image.bin");
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(Item("folders"), &nFiles, &nBytes), RESULT_OK);
  int nFolders = 0;
  for (ItemRecord* p = TORVA_GetFirstChild(Item("folders")); p; p = TORVA_GetNextSibling(p)) ++nFolders;
  EXPECT_EQ(nFolders, 300);
}

// A reader of raw sectors from another project takes the same user data
// from our sectors, and their codes check.
TEST_F(Tracks, SectorsAgreeWithAnotherReader) {
  MakeSourceTree();
  const std::string plain = VolumeAt(0);
  const std::string raw = WrapMode2(plain);
  WriteFile(m_dir / "image.bin", raw);
  WriteFile(m_dir / "image.cue", "FILE \"image.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const std::string out = m_dir / "read.bin";
  ASSERT_EQ(torva_test::Run("cd-read -m m2f1 -c " + ShellQuote(m_dir / "image.cue") + " -s 16 -n 8 --no-hexdump -o " +
                            ShellQuote(out) + " >/dev/null 2>&1"),
            0);
  EXPECT_TRUE(ReadFile(out) == plain.substr(16 * 2048, 8 * 2048));
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); n += 7) {
    const std::string sector = raw.substr(n * RAW_SECTOR, RAW_SECTOR);
    ASSERT_TRUE(EccChecks(sector)) << "sector " << n;
    EXPECT_EQ(SectorEdc(sector, 16, 2076), 0u) << "sector " << n;
  }
  std::string broken = raw.substr(16 * RAW_SECTOR, RAW_SECTOR);
  broken[100] ^= 1;
  EXPECT_FALSE(EccChecks(broken));
  const std::string mode1 = WrapMode1(plain, 0).substr(16 * RAW_SECTOR, RAW_SECTOR);
  EXPECT_TRUE(EccChecks(mode1));
  EXPECT_EQ(SectorEdc(mode1, 0, 2068), 0u);
}

struct SheetForm {
  const char* pszName;
  // The tracks; a data track's plain image is filled in with the volume at
  // nVolumeAddress, its true disc address.
  std::vector<CueTrackPlan> tracks;
  uint32_t nVolumeAddress;
};

std::vector<SheetForm> Forms() {
  const CueTrackPlan audio = Plan("AUDIO", "audio.bin", 300);
  auto data = [](const char* pszMode, const char* pszFile) { return Plan(pszMode, pszFile); };
  CueTrackPlan afterAudio = data("MODE1/2352", "audio.bin");
  afterAudio.nStoredPregap = 150;
  CueTrackPlan gapOutside = data("MODE2/2352", "data.bin");
  gapOutside.nPregap = 150;
  CueTrackPlan session2 = data("MODE1/2352", "data.bin");
  session2.nSession = 2;
  CueTrackPlan session2Mode2 = session2;
  session2Mode2.mode = "MODE2/2352";
  CueTrackPlan audio1 = audio;
  audio1.nSession = 1;
  return {
      {"Mode1Raw", {data("MODE1/2352", "game.bin")}, 0},
      {"Mode1Cooked", {data("MODE1/2048", "game.iso")}, 0},
      {"Mode2Raw", {data("MODE2/2352", "game.bin")}, 0},
      {"Mode2Without Sync", {data("MODE2/2336", "game.bin")}, 0},
      {"CdiRaw", {data("CDI/2352", "game.bin")}, 0},
      {"DataFirstThenAudio", {data("MODE1/2352", "game.bin"), Plan("AUDIO", "game.bin", 200)}, 0},
      {"AudioFirstOneFilePregapInside", {audio, afterAudio}, 450},
      {"AudioFirstSeveralFilesPregapOutside", {audio, gapOutside}, 450},
      {"SecondSessionAfterTheGap", {audio1, session2}, 300 + 11400},
      {"SecondSessionOddGap", {audio1, session2Mode2}, 300 + 5000},
  };
}

class SheetForms : public Tracks, public ::testing::WithParamInterface<SheetForm> {};

TEST_P(SheetForms, ExtractTheSourceTree) {
  MakeSourceTree();
  MakeDirs(Disc());
  std::vector<CueTrackPlan> tracks = GetParam().tracks;
  std::string dataFile;
  for (CueTrackPlan& track : tracks) {
    if (track.mode == "AUDIO") continue;
    track.plain = VolumeAt(GetParam().nVolumeAddress);
    track.nDiscAddress = GetParam().nVolumeAddress;
    dataFile = track.file;
  }
  WriteFile(Disc() + "/disc.cue", WriteCueImage(Disc(), tracks));
  ExpectSourceTree(Disc() + "/disc.cue");
  // The root is named after the file the host passed.
  OpenImage(Disc() + "/disc.cue");
  EXPECT_STREQ(TORVA_GetRootItem()->szName, "disc.cue");
  // The data file passed alone reads the sheet of its stem beside it.
  std::filesystem::rename(Disc() + "/disc.cue", Disc() + "/" + dataFile.substr(0, dataFile.rfind('.')) + ".cue");
  ExpectSourceTree(Disc() + "/" + dataFile);
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetForms, ::testing::ValuesIn(Forms()),
                         [](const ::testing::TestParamInfo<SheetForm>& form) {
                           std::string name = form.param.pszName;
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

// A multisession disc: the second session's volume names files of the
// first, which lie in another data file and another sector layout.
TEST_F(Tracks, SecondSessionReadsFilesOfTheFirst) {
  // Without Joliet: the names of an earlier session join only the primary tree.
  AddFile("first/ONE.TXT", "one\n");
  AddFile("first/BIG.BIN", Pattern(9000, 7));
  MakeDirs(Disc());
  MakeIso(Source() + "/first", m_dir / "s1.iso", {}, "genisoimage");
  const std::string first = ReadFile(m_dir / "s1.iso");
  const auto nFirst = static_cast<uint32_t>(first.size() / 2048);
  const uint32_t nSecond = nFirst + 11400;
  AddFile("second/TWO.TXT", "two\n");
  MakeIso(Source() + "/second", m_dir / "s2.iso", {"-M", m_dir / "s1.iso", "-C", "0," + std::to_string(nSecond)},
          "genisoimage");
  CueTrackPlan one = Plan("MODE1/2352", "session1.bin", 0, first);
  one.nSession = 1;
  CueTrackPlan two = Plan("MODE2/2352", "session2.bin", 0, ReadFile(m_dir / "s2.iso"));
  two.nSession = 2;
  two.nDiscAddress = nSecond;
  WriteFile(Disc() + "/disc.cue", WriteCueImage(Disc(), {one, two}));
  OpenImage(Disc() + "/disc.cue");
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("ONE.TXT")), "one\n");
  EXPECT_TRUE(ReadFile(Out("BIG.BIN")) == Pattern(9000, 7));
  EXPECT_EQ(ReadFile(Out("TWO.TXT")), "two\n");
}

// A data track opened without its sheet: a plain image made for a start
// address finds it by its root, a raw one by its first sector's header, in
// Mode 1, Mode 2 and with subchannel; the first sector may say 0 as well.
TEST_F(Tracks, TrackWithoutItsSheetFindsItsAddress) {
  MakeSourceTree();
  for (uint32_t nAddress : {0u, 300u, 20000u}) {
    SCOPED_TRACE(nAddress);
    const std::string plain = VolumeAt(nAddress);
    WriteFile(m_dir / "plain.iso", plain);
    ExpectSourceTree(m_dir / "plain.iso");
    WriteFile(m_dir / "mode1.bin", WrapMode1(plain, nAddress));
    ExpectSourceTree(m_dir / "mode1.bin");
    WriteFile(m_dir / "mode2.bin", WrapMode2(plain, {}, nAddress));
    ExpectSourceTree(m_dir / "mode2.bin");
  }
}

// A file that runs past the end of its track (here into the audio track
// that follows it in the same file) holds what the track holds and is
// reported as cut short; nothing of the audio sectors joins it.
TEST_F(Tracks, FileRunningPastItsTrackEndsThere) {
  AddFile("TAIL.BIN", Pattern(40 * 2048, 5));
  MakeDirs(Disc());
  MakeIso(Source(), m_dir / "v.iso", {}, "genisoimage");
  std::string plain = ReadFile(m_dir / "v.iso");
  // The file's data ends the volume (padding aside): cut the track 30 blocks into it.
  const size_t nData = plain.find(Pattern(40 * 2048, 5));
  ASSERT_NE(nData, std::string::npos);
  plain.resize(nData + 10 * 2048);
  WriteFile(Disc() + "/disc.cue",
            WriteCueImage(Disc(), {Plan("MODE1/2352", "disc.bin", 0, plain), Plan("AUDIO", "disc.bin", 600)}));
  OpenImage(Disc() + "/disc.cue");
  EXPECT_EQ(Extract(nullptr), 1);
  EXPECT_TRUE(ReadFile(Out("TAIL.BIN")) == Pattern(40 * 2048, 5).substr(0, 10 * 2048));
  const std::vector<CallbackCall> calls = m_host.CallsFor("TAIL.BIN");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().nCode, platform::os::ErrorEndOfFile());
}

// bchunk turns the data track of a sheet into a plain image: both extract
// to the source tree.
TEST_F(Tracks, BchunkMakesTheSameVolume) {
  MakeSourceTree();
  MakeDirs(Disc());
  for (const char* pszMode : {"MODE1/2352", "MODE2/2352"}) {
    SCOPED_TRACE(pszMode);
    const CueTrackPlan track = Plan(pszMode, "game.bin", 0, VolumeAt(0));
    WriteFile(Disc() + "/game.cue", WriteCueImage(Disc(), {track, Plan("AUDIO", "game.bin", 100)}));
    ASSERT_EQ(torva_test::Run("cd " + ShellQuote(Disc()) + " && bchunk game.bin game.cue out >/dev/null 2>&1"), 0);
    ExpectSourceTree(Disc() + "/game.cue");
    ExpectSourceTree(Disc() + "/out01.iso");
  }
}

// cd-info's track table of a one-file sheet gives each track's start as
// this reader counts it (without PREGAP, which cd-info does not count).
TEST_F(Tracks, CdInfoTrackTableAgrees) {
  MakeSourceTree();
  MakeDirs(Disc());
  CueTrackPlan second = Plan("AUDIO", "game.bin", 120);
  second.nStoredPregap = 30;
  CueTrackPlan third = Plan("MODE1/2352", "game.bin", 0, VolumeAt(0));
  third.nStoredPregap = 75;
  const std::string sheet = WriteCueImage(Disc(), {Plan("MODE1/2352", "game.bin", 0, VolumeAt(0)), second, third});
  WriteFile(Disc() + "/game.cue", sheet);
  CDiscLayout layout;
  ASSERT_EQ(ReadSheet(Disc() + "/game.cue", layout), SHEET_OK);
  std::string table;
  const std::string command = "cd-info --no-device-info --no-analyze --cue-file=" + ShellQuote(Disc() + "/game.cue");
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) table += line;
    pclose(pipe);
  }
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%3zu: ", i + 1);
    const size_t nAt = table.find(wanted);
    ASSERT_NE(nAt, std::string::npos) << table;
    std::istringstream row(table.substr(nAt + 5));
    std::string msf;
    uint32_t nLsn = 0;
    row >> msf >> nLsn;
    EXPECT_EQ(layout.tracks[i].nDiscAddress, nLsn) << "track " << i + 1 << "\n" << table;
  }
}

TEST_F(Tracks, BrokenSheetsGiveClearResults) {
  MakeSourceTree();
  MakeDirs(Disc());
  WriteFile(Disc() + "/game.bin", WrapMode1(VolumeAt(0)));
  WriteFile(Disc() + "/empty.bin", "");
  const std::string track = "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  const struct {
    const char* pszSheet;
    std::string text;
    int32_t nResult;
  } cases[] = {
      {"missing.cue", "FILE \"nowhere.bin" + track, RESULT_OPEN_FAILED},
      {"cdg.cue", "FILE \"game.bin\" BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n", RESULT_BAD_IMAGE},
      {"past.cue", "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 60:00:00\n", RESULT_BAD_IMAGE},
      {"audio.cue", "FILE \"game.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", RESULT_BAD_IMAGE},
      {"wrongmode.cue", "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", RESULT_BAD_IMAGE},
      {"binary.cue", std::string(5000, '\xFF'), RESULT_BAD_IMAGE},
      // The track starts inside the volume: no descriptor set where it looks.
      {"inside.cue", "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:20\n", RESULT_BAD_IMAGE},
      {"empty.cue", "FILE \"empty.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", RESULT_BAD_IMAGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszSheet);
    WriteFile(Disc() + "/" + c.pszSheet, c.text);
    EXPECT_EQ(TORVA_OpenFile((Disc() + "/" + c.pszSheet).c_str()), c.nResult);
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
  }
  // The image object is sound afterwards.
  WriteFile(Disc() + "/good.cue", "FILE \"game.bin" + track);
  ExpectSourceTree(Disc() + "/good.cue");
}

}  // namespace
}  // namespace torva_test
