// Cue sheets: where each track lies in its file and on the disc, which
// track holds the volume, and the sheets that are refused.
#include <gtest/gtest.h>

#include <map>

#include "image/CueSheet.h"
#include "image/Sheets.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using torva_test::MakeDirs;
using torva_test::TempDir;
using torva_test::WriteFile;

// Every file a test sheet names is 1000 raw frames long, but "missing".
bool FakeSize(const std::string& path, uint64_t* pnSize) {
  if (path.find("missing") != std::string::npos) return false;
  *pnSize = 1000 * 2352;
  if (path.find("short") != std::string::npos) *pnSize = 10 * 2352;
  if (path.find("ragged") != std::string::npos) *pnSize = 10 * 2352 + 100;
  return true;
}

struct Placed {
  std::string file;
  uint64_t nOffset;
  uint32_t nSectorSize;
  int nMode;
  uint32_t nDisc;
  uint32_t nBlocks;
  int nSession;
};

struct SheetCase {
  const char* pszName;
  std::string sheet;
  std::vector<Placed> tracks;
  int nVolume;
};

std::vector<SheetCase> LaidOutCases() {
  return {
      {"OneDataTrack",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       {{"game.bin", 0, 2352, TRACK_MODE1, 0, 1000, 1}},
       0},
      {"UnquotedLowerCaseCrLf",
       "file game.bin binary\r\ntrack 1 mode2/2352\r\nindex 1 00:00:00\r\n",
       {{"game.bin", 0, 2352, TRACK_MODE2, 0, 1000, 1}},
       0},
      {"NameWithSpaces",
       "FILE \"my game (disc 1).bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
       {{"my game (disc 1).bin", 0, 2048, TRACK_MODE1, 0, 1000 * 2352 / 2048, 1}},
       0},
      // Data first, then audio with its pregap stored in the file.
      {"MixedModeOneFile",
       "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:04:00\n"
       "INDEX 01 00:06:00\n",
       {{"d.bin", 0, 2352, TRACK_MODE1, 0, 300, 1}, {"d.bin", 450 * 2352, 2352, TRACK_AUDIO, 450, 550, 1}},
       0},
      // A data track after audio in another file: the frames of the files
      // before count, and so do PREGAP and an earlier POSTGAP.
      {"AudioFirstSeveralFiles",
       "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:00:10\n"
       "FILE \"b.bin\" BINARY\nTRACK 02 MODE2/2336\nPREGAP 00:02:00\nINDEX 00 00:00:00\nINDEX 01 00:00:20\n",
       {{"a.bin", 0, 2352, TRACK_AUDIO, 0, 1000, 1},
        {"b.bin", 20 * 2336, 2336, TRACK_MODE2, 1000 + 20 + 150 + 10, 986, 1}},
       1},
      // The last session's first data track holds the volume.
      {"SecondSession",
       "REM SESSION 01\nFILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 00:01:00\nREM SESSION 02\nFILE \"c.bin\" BINARY\nTRACK 03 MODE2/2352\nINDEX 01 00:00:00\n"
       "TRACK 04 MODE2/2352\nINDEX 01 00:10:00\n",
       {{"a.bin", 0, 2352, TRACK_MODE1, 0, 75, 1},
        {"a.bin", 75 * 2352, 2352, TRACK_AUDIO, 75, 925, 1},
        {"c.bin", 0, 2352, TRACK_MODE2, 1000, 750, 2},
        {"c.bin", 750 * 2352, 2352, TRACK_MODE2, 1750, 250, 2}},
       2},
      // Audio files hold no data, whatever their tracks say.
      {"MotorolaAndWaveHoldNoData",
       "FILE \"a.raw\" MOTOROLA\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE \"b.wav\" WAVE\nTRACK 02 AUDIO\n"
       "INDEX 01 00:00:00\nFILE \"c.bin\" BINARY\nTRACK 03 MODE1/2352\nINDEX 01 00:00:00\n",
       {{"a.raw", 0, 2352, TRACK_AUDIO, 0, 1000, 1},
        {"b.wav", 0, 2352, TRACK_AUDIO, 1000, 1000, 1},
        {"c.bin", 0, 2352, TRACK_MODE1, 2000, 1000, 1}},
       2},
      // An audio track that starts where its file ends holds no sector: it
      // is left out rather than taken as running to the end of the file.
      {"AudioTrackAtTheEndOfItsFileLeftOut",
       "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:13:25\n",
       {{"g.bin", 0, 2352, TRACK_MODE1, 0, 1000, 1}},
       0},
      {"CatalogRemsAndFlagsIgnored",
       "\xEF\xBB\xBFREM GENRE Game\nCATALOG 0000000000000\nPERFORMER \"x\"\nFILE \"g.bin\" BINARY\n"
       "TRACK 01 CDI/2352\nFLAGS DCP\nTITLE \"t\"\nINDEX 01 00:00:00\n",
       {{"g.bin", 0, 2352, TRACK_MODE2, 0, 1000, 1}},
       0},
  };
}

class LaidOut : public ::testing::TestWithParam<SheetCase> {};

TEST_P(LaidOut, TracksLieWhereTheSheetSays) {
  const SheetCase& c = GetParam();
  CDiscLayout layout;
  ASSERT_EQ(ParseCueSheet(c.sheet, "dir/sheet.cue", FakeSize, layout), SHEET_OK);
  ASSERT_EQ(layout.tracks.size(), c.tracks.size());
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    const CTrack& track = layout.tracks[i];
    EXPECT_EQ(track.file, "dir/" + c.tracks[i].file);
    EXPECT_EQ(track.nFileOffset, c.tracks[i].nOffset);
    EXPECT_EQ(track.nSectorSize, c.tracks[i].nSectorSize);
    EXPECT_EQ(track.nMode, c.tracks[i].nMode);
    EXPECT_EQ(track.nDiscAddress, c.tracks[i].nDisc);
    EXPECT_EQ(track.nBlocks, c.tracks[i].nBlocks);
    EXPECT_EQ(track.nSession, c.tracks[i].nSession);
  }
  EXPECT_EQ(ChooseVolumeTrack(layout), c.nVolume);
}

INSTANTIATE_TEST_SUITE_P(Sheets, LaidOut, ::testing::ValuesIn(LaidOutCases()),
                         [](const ::testing::TestParamInfo<SheetCase>& c) { return c.param.pszName; });

struct BrokenCase {
  const char* pszName;
  std::string sheet;
  SheetResult nResult;
};

class Broken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(Broken, SheetIsRefused) {
  CDiscLayout layout;
  EXPECT_EQ(ParseCueSheet(GetParam().sheet, "sheet.cue", FakeSize, layout), GetParam().nResult);
}

const std::string FILE_LINE = "FILE \"g.bin\" BINARY\n";
const std::string TRACK_LINE = "TRACK 01 MODE1/2352\n";

INSTANTIATE_TEST_SUITE_P(
    Sheets, Broken,
    ::testing::Values(
        BrokenCase{"Empty", "", SHEET_BROKEN}, BrokenCase{"OnlyRemarks", "REM nothing\n", SHEET_BROKEN},
        BrokenCase{"TrackBeforeFile", TRACK_LINE + "INDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"IndexBeforeTrack", FILE_LINE + "INDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"NoIndexOne", FILE_LINE + TRACK_LINE + "INDEX 00 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"FileWithoutTracks", FILE_LINE, SHEET_BROKEN},
        BrokenCase{"Cdg", FILE_LINE + "TRACK 01 CDG\nINDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"UnknownMode", FILE_LINE + "TRACK 01 MODE3/2352\nINDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"SecondsOutOfRange", FILE_LINE + TRACK_LINE + "INDEX 01 00:60:00\n", SHEET_BROKEN},
        BrokenCase{"FramesOutOfRange", FILE_LINE + TRACK_LINE + "INDEX 01 00:00:75\n", SHEET_BROKEN},
        BrokenCase{"NegativeIndex", FILE_LINE + TRACK_LINE + "INDEX 01 -1:00:00\n", SHEET_BROKEN},
        BrokenCase{"IndexesGoBack", FILE_LINE + TRACK_LINE + "INDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
                   SHEET_BROKEN},
        BrokenCase{"IndexNumbersRepeat", FILE_LINE + TRACK_LINE + "INDEX 01 00:00:00\nINDEX 01 00:01:00\n",
                   SHEET_BROKEN},
        BrokenCase{"TrackNumbersRepeat",
                   FILE_LINE + TRACK_LINE + "INDEX 01 00:00:00\n" + TRACK_LINE + "INDEX 01 00:01:00\n", SHEET_BROKEN},
        BrokenCase{"TrackZero", FILE_LINE + "TRACK 00 MODE1/2352\nINDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"UnclosedQuote", "FILE \"g.bin BINARY\n" + TRACK_LINE + "INDEX 01 00:00:00\n", SHEET_BROKEN},
        BrokenCase{"NulInText", FILE_LINE + TRACK_LINE + std::string("INDEX 01 00:00:00\0\n", 19), SHEET_BROKEN},
        BrokenCase{"TrackPastEndOfFile", "FILE \"short.bin\" BINARY\n" + TRACK_LINE + "INDEX 01 00:01:00\n",
                   SHEET_BROKEN},
        BrokenCase{"DataTrackOfNoSector",
                   FILE_LINE + TRACK_LINE + "INDEX 01 00:00:00\n" + "TRACK 02 MODE1/2352\nINDEX 01 00:00:00\n",
                   SHEET_BROKEN},
        BrokenCase{"DataTrackInLastPartSector", "FILE \"ragged.bin\" BINARY\n" + TRACK_LINE + "INDEX 01 00:00:10\n",
                   SHEET_BROKEN},
        BrokenCase{"DataTrackAtEndOfFile", "FILE \"short.bin\" BINARY\n" + TRACK_LINE + "INDEX 01 00:00:10\n",
                   SHEET_BROKEN},
        BrokenCase{"EmptyTrackThenMissingFile",
                   "FILE \"short.bin\" BINARY\n" + TRACK_LINE + "INDEX 01 00:00:10\n" +
                       "FILE \"missing.bin\" BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n",
                   SHEET_OPEN_FAILED},
        BrokenCase{"SessionsGoBack",
                   "REM SESSION 02\n" + FILE_LINE + TRACK_LINE + "INDEX 01 00:00:00\nREM SESSION 01\n", SHEET_BROKEN},
        BrokenCase{"MissingFile", "FILE \"missing.bin\" BINARY\n" + TRACK_LINE + "INDEX 01 00:00:00\n",
                   SHEET_OPEN_FAILED}),
    [](const ::testing::TestParamInfo<BrokenCase>& c) { return c.param.pszName; });

// Names are found beside the sheet, case aside, and never outside its folder.
TEST(CueFiles, NamesResolveInTheSheetsFolder) {
  TempDir dir;
  const std::string sheet = dir / "disc.cue";
  WriteFile(dir / "Track 01.BIN", std::string(2352 * 20, '\0'));
  // Windows finds the file whatever the case; POSIX is given its stored name.
#ifdef _WIN32
  const std::string found = dir / "track 01.bin";
#else
  const std::string found = dir / "Track 01.BIN";
#endif
  for (const char* pszName : {"track 01.bin", "/elsewhere/track 01.bin", "C:\\dumps\\track 01.bin", "C:track 01.bin",
                              "../../track 01.bin", "sub/../../track 01.bin"})
    EXPECT_EQ(ResolveNamedFile(sheet, pszName), found) << pszName;
  EXPECT_EQ(ResolveNamedFile(sheet, "sub/x.bin"), dir / "sub/x.bin");
  // A name that ends in a climb names the sheet's folder, which no track can be read from.
  for (const char* pszName : {"..", "a//..", "/elsewhere/.."})
    EXPECT_EQ(ResolveNamedFile(sheet, pszName), dir / "") << pszName;
}

TEST(CueFiles, SheetNamingAnUnreadableFileGivesOpenFailed) {
  TempDir dir;
  WriteFile(dir / "disc.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  CDiscLayout layout;
  EXPECT_EQ(ReadSheet(dir / "disc.cue", layout), SHEET_OPEN_FAILED);
  EXPECT_EQ(ReadSheet(dir / "nothing.cue", layout), SHEET_OPEN_FAILED);
  EXPECT_EQ(ReadSheet(dir / "disc.iso", layout), SHEET_NONE);
}

// The check every sheet's tracks meet: a folder is no data file, and one
// file named twice cannot hold two tracks in the same bytes.
TEST(CueFiles, TracksAreCheckedAgainstTheirFilesAsEverySheetsAre) {
  TempDir dir;
  WriteFile(dir / "game.bin", std::string(2352 * 20, '\0'));
  MakeDirs(dir / "folder.bin");
  const std::string track = "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  CDiscLayout layout;
  WriteFile(dir / "disc.cue", "FILE \"folder.bin" + track);
  EXPECT_EQ(ReadSheet(dir / "disc.cue", layout), SHEET_OPEN_FAILED);
  WriteFile(dir / "disc.cue",
            "FILE \"game.bin" + track + "FILE \"game.bin\" BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n");
  EXPECT_EQ(ReadSheet(dir / "disc.cue", layout), SHEET_BROKEN);
  WriteFile(dir / "disc.cue", "FILE \"game.bin" + track);
  EXPECT_EQ(ReadSheet(dir / "disc.cue", layout), SHEET_OK);
}

TEST(CueFiles, SheetOfTheSameStemIsUsedOnlyWhenItNamesTheDataFile) {
  TempDir dir;
  WriteFile(dir / "game.bin", std::string(2352 * 20, '\0'));
  WriteFile(dir / "other.bin", std::string(2352 * 20, '\0'));
  const std::string body = "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  CDiscLayout layout;
  WriteFile(dir / "game.cue", "FILE \"other.bin" + body);
  EXPECT_EQ(FindSheetBeside(dir / "game.bin", layout), SHEET_NONE);
  WriteFile(dir / "game.cue", "FILE \"GAME.BIN" + body);
  EXPECT_EQ(FindSheetBeside(dir / "game.bin", layout), SHEET_OK);
  WriteFile(dir / "game.cue", "FILE \"game.bin\" BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n");
  EXPECT_EQ(FindSheetBeside(dir / "game.bin", layout), SHEET_NONE);
}

}  // namespace
