// The CloneCD, Alcohol and Nero readers: the tracks they find in sheets of
// our own writer, the bytes those tracks hold, and refusals of broken sheets.
#include "image/Sheets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "image/AlcoholSheet.h"
#include "image/CloneCdSheet.h"
#include "image/NeroImage.h"
#include "image/SheetFiles.h"
#include "image/SheetResult.h"
#include "support/ImageWriter.h"
#include "support/SheetWriter.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using namespace torva_test;

// A small volume whose blocks all differ, so that a track read from the
// wrong place never matches.
std::string Plain() {
  // The contents take 9000 bytes, four whole blocks of 2048 and 808 bytes of a fifth, so the file
  // spans several blocks. A subfolder with its own file gives the volume more than one directory.
  IsoImage image;
  std::string contents(9000, '\0');
  // 13 * i repeats every 256 bytes once cut to a char, so by itself it would make all whole blocks
  // of the file alike. Adding i / 2048 shifts each block by its number: block 0 begins with 0,
  // block 1 with 1, block 2 with 2.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 13 + i / 2048);
  image.root.children = {IsoFile("A.BIN;1", contents), IsoDir("DOCS", {IsoFile("B.TXT;1", "hello")})};
  return WriteImage(image);
}

using Format = SheetFormat;

// The names go into the generated test names as well as into failure messages, so they may hold
// only letters and digits.
const char* NameOf(Format format) {
  switch (format) {
    case Format::CloneCd: return "CloneCd";
    case Format::Alcohol: return "Alcohol";
    case Format::Nero1: return "Nero1";
    case Format::Nero2: return "Nero2";
    case Format::NeroTao1: return "NeroTao1";
    case Format::NeroTao2: return "NeroTao2";
  }
  // Reached only by a value missing from the switch. GoogleTest refuses a question mark in a
  // parameterized test name, so a new format needs its own case above before it is used there.
  return "?";
}

SheetResult Read(Format format, const std::string& path, CDiscLayout& layout) {
  switch (format) {
    case Format::CloneCd: return ReadSheetAs(ReadCloneCdSheet, path, layout);
    case Format::Alcohol: return ReadSheetAs(ReadAlcoholSheet, path, layout);
    case Format::Nero1:
    case Format::Nero2:
    case Format::NeroTao1:
    // The four Nero forms differ only in how the writer lays them out. One reader takes them all
    // and has to tell them apart from the file itself.
    case Format::NeroTao2: return ReadSheetAs(ReadNeroImage, path, layout);
  }
  return SHEET_NONE;
}

// The user data of a track, read by its layout alone.
std::string UserData(const CTrack& track) {
  const std::string file = ReadFile(track.file);
  // Bytes to skip in front of the user data: none in sectors of 2048, 16 in Mode 1 (12 of sync and
  // 4 of header), 24 in Mode 2, which adds 8 of subheader. What follows the user data, such as the
  // 96 subchannel bytes of a 2448-byte sector, is passed over by the step of nSectorSize.
  const size_t nHeader = track.nSectorSize == 2048 ? 0 : track.nMode == TRACK_MODE2 ? 24 : 16;
  std::string out;
  // substr throws when a sector starts past the end of the file, and gives a short piece when the
  // file ends within it. A wrong offset or block count therefore cannot pass as a match with the
  // expected volume.
  for (uint32_t n = 0; n < track.nBlocks; ++n)
    out += file.substr(track.nFileOffset + size_t{n} * track.nSectorSize + nHeader, 2048);
  return out;
}

// One disc to write and read back. With nAudioBlocks at 0 the disc has no audio track at all, and
// nSectorSize is that of the data track alone: audio is expected at 2352 bytes in every case.
struct LayoutCase {
  Format format;
  uint32_t nAudioBlocks;
  uint32_t nSectorSize;
  bool bMode2 = false;
};

class SheetLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(SheetLayout, DataTrackHoldsTheVolumeAfterAnyAudio) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  SheetDisc disc;
  disc.plain = Plain();
  disc.nAudioBlocks = c.nAudioBlocks;
  disc.nDataSectorSize = c.nSectorSize;
  disc.bMode2 = c.bMode2;
  // The stem has no extension. WriteSheet returns the path of the sheet made from it, and
  // DataFileOf names the file that holds the sectors.
  const std::string stem = dir / "disc";
  CDiscLayout layout;
  ASSERT_EQ(SHEET_OK, Read(c.format, WriteSheet(c.format, stem, disc), layout));
  // ASSERT rather than EXPECT, since the lines below index the tracks and would read past the
  // vector if the count were wrong.
  ASSERT_EQ(c.nAudioBlocks ? 2u : 1u, layout.tracks.size());
  if (c.nAudioBlocks) {
    const CTrack& audio = layout.tracks[0];
    EXPECT_EQ(TRACK_AUDIO, audio.nMode);
    EXPECT_EQ(0u, audio.nDiscAddress);
    EXPECT_EQ(c.nAudioBlocks, audio.nBlocks);
    EXPECT_EQ(2352u, audio.nSectorSize);
  }
  // The data track is the last one whether or not audio precedes it, so back() serves both kinds
  // of disc.
  const CTrack& data = layout.tracks.back();
  EXPECT_EQ(DataFileOf(c.format, stem), data.file);
  // Sectors of user data alone are read as Mode 1 whatever their mode.
  EXPECT_EQ(c.bMode2 && c.nSectorSize != 2048 ? TRACK_MODE2 : TRACK_MODE1, data.nMode);
  EXPECT_EQ(c.nSectorSize, data.nSectorSize);
  // The data track starts on the disc right behind the audio, with no gap counted between them:
  // after 300 audio blocks its address is 300.
  EXPECT_EQ(c.nAudioBlocks, data.nDiscAddress);
  // The offset counts audio sectors of 2352 bytes even when the data sectors are larger or
  // smaller. 300 audio blocks put the data track at byte 705600.
  EXPECT_EQ(uint64_t{c.nAudioBlocks} * 2352, data.nFileOffset);
  EXPECT_EQ(DataTrackBlocks(disc), data.nBlocks);
  EXPECT_EQ(1, data.nSession);
  // The strings are compared inside EXPECT_TRUE so that a mismatch prints the short message and
  // not two whole volumes.
  EXPECT_TRUE(UserData(data) == disc.plain) << "the data track's user data differs from the volume";
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetLayout,
                         testing::Values(LayoutCase{Format::CloneCd, 0, 2352}, LayoutCase{Format::CloneCd, 300, 2352},
                                         LayoutCase{Format::Alcohol, 0, 2352}, LayoutCase{Format::Alcohol, 0, 2448},
                                         LayoutCase{Format::Alcohol, 300, 2448}, LayoutCase{Format::Alcohol, 0, 2048},
                                         LayoutCase{Format::Nero1, 0, 2048}, LayoutCase{Format::Nero1, 300, 2352},
                                         LayoutCase{Format::Nero2, 0, 2352}, LayoutCase{Format::Nero2, 300, 2448},
                                         LayoutCase{Format::CloneCd, 0, 2352, true},
                                         LayoutCase{Format::Alcohol, 300, 2448, true},
                                         LayoutCase{Format::Nero1, 0, 2048, true},
                                         LayoutCase{Format::Nero2, 0, 2352, true}),
                         [](const testing::TestParamInfo<LayoutCase>& testInfo) {
                           // Builds names such as CloneCdAudio0Sector2352Mode2. GoogleTest needs
                           // each name to be unique, so every field in which two cases may differ
                           // has to be part of it; without the suffix this case would clash with
                           // its Mode 1 twin.
                           return std::string(NameOf(testInfo.param.format)) + "Audio" +
                                  std::to_string(testInfo.param.nAudioBlocks) + "Sector" +
                                  std::to_string(testInfo.param.nSectorSize) + (testInfo.param.bMode2 ? "Mode2" : "");
                         });

TEST(SheetSessions, TracksKeepTheirSessionsAndAddresses) {
  for (Format format :
       {Format::CloneCd, Format::Alcohol, Format::Nero1, Format::Nero2, Format::NeroTao1, Format::NeroTao2}) {
    TempDir dir;
    SheetDisc disc;
    disc.plain = Plain();
    disc.nAudioBlocks = 40;
    // The second session is one block longer than the first and ends in a block of its own, so a
    // reader that returns the first session's track again fails on both length and contents.
    disc.secondSession = Plain() + std::string(2048, 's');
    CDiscLayout layout;
    // A failed ASSERT ends the whole test, not just this round, so the formats after the failing
    // one are not tried. The name in the message tells which one it was.
    ASSERT_EQ(SHEET_OK, Read(format, WriteSheet(format, dir / "disc", disc), layout)) << NameOf(format);
    ASSERT_EQ(3u, layout.tracks.size()) << NameOf(format);
    const CTrack& second = layout.tracks[2];
    EXPECT_EQ(1, layout.tracks[1].nSession) << NameOf(format);
    EXPECT_EQ(2, second.nSession) << NameOf(format);
    // The address comes from the writer's own helper because the second session does not simply
    // continue at the next block; the reader has to take it from the sheet.
    EXPECT_EQ(SecondSessionAddress(disc), second.nDiscAddress) << NameOf(format);
    EXPECT_EQ(DataTrackBlocks(disc) + 1, second.nBlocks) << NameOf(format);
    EXPECT_TRUE(UserData(second) == disc.secondSession) << NameOf(format);
  }
}

TEST(SheetFiles, MissingDataFileOrSheetCannotBeOpened) {
  // Only formats that keep their sectors in a second file are tried here. A Nero image holds
  // tracks and chunks in one file, so for it only the absent file at the end of the test applies.
  for (Format format : {Format::CloneCd, Format::Alcohol}) {
    TempDir dir;
    SheetDisc disc;
    disc.plain = Plain();
    const std::string sheet = WriteSheet(format, dir / "disc", disc);
    // The sheet itself stays in place and unchanged, so the failure expected next can come only
    // from the data file it refers to.
    std::remove(DataFileOf(format, dir / "disc").c_str());
    CDiscLayout layout;
    EXPECT_EQ(SHEET_OPEN_FAILED, Read(format, sheet, layout)) << NameOf(format);
    EXPECT_EQ(SHEET_OPEN_FAILED, Read(format, dir / "absent.sheet", layout)) << NameOf(format);
    // A folder of the data file's name is no data file.
    MakeDirs(DataFileOf(format, dir / "disc"));
    EXPECT_EQ(SHEET_OPEN_FAILED, Read(format, sheet, layout)) << NameOf(format);
  }
  CDiscLayout layout;
  EXPECT_EQ(SHEET_OPEN_FAILED, ReadSheetAs(ReadNeroImage, "absent.nrg", layout));
}

// The exports tell a host the faults of a sheet by their own codes.
TEST(SheetFiles, ExportsTellSheetResultsByTheirCodes) {
  EXPECT_EQ(ResultOfSheet(SHEET_OK), RESULT_OK);
  EXPECT_EQ(ResultOfSheet(SHEET_OPEN_FAILED), RESULT_OPEN_FAILED);
  // A sheet that was found but makes no sense is told to the host as a bad image, apart from one
  // whose files could not be opened.
  EXPECT_EQ(ResultOfSheet(SHEET_BROKEN), RESULT_BAD_IMAGE);
}

TEST(SheetFiles, AlcoholNamesItsDataFile) {
  TempDir dir;
  SheetDisc disc;
  disc.plain = Plain();
  // The sectors are stored only under this name and there is no disc.mdf, so the reads below
  // succeed only if the name inside the sheet is used.
  WriteFile(dir / "other.bin", DataTrackSectors(disc));
  CDiscLayout layout;
  // A plain name is looked for beside the sheet, a folder in it dropped.
  for (const char* pszName : {"other.bin", "../elsewhere/other.bin", "C:\\dumps\\other.bin"}) {
    WriteFile(dir / "disc.mds", AlcoholSheet(disc, pszName));
    ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadAlcoholSheet, dir / "disc.mds", layout)) << pszName;
    EXPECT_EQ(dir / "other.bin", layout.tracks.back().file);
  }
  // other.bin still lies in the folder, so this also shows that the reader does not settle for
  // some other file when the named one is absent.
  WriteFile(dir / "disc.mds", AlcoholSheet(disc, "missing.mdf"));
  EXPECT_EQ(SHEET_OPEN_FAILED, ReadSheetAs(ReadAlcoholSheet, dir / "disc.mds", layout));
  // "*.mdf" finds the stem's data file in either case of its extension
  // (on Windows by the file system, which ignores case).
  WriteFile(dir / "GAME.MDS", AlcoholSheet(disc));
  WriteFile(dir / "GAME.MDF", DataTrackSectors(disc));
  ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadAlcoholSheet, dir / "GAME.MDS", layout));
#ifdef _WIN32
  EXPECT_EQ(dir / "GAME.mdf", layout.tracks.back().file);
#else
  EXPECT_EQ(dir / "GAME.MDF", layout.tracks.back().file);
#endif
}

// ---- Broken sheets: one good sheet, broken one field at a time.

std::string Patched(std::string bytes, size_t nOffset, const std::string& with) {
  // Overwrites with.size() bytes in place, so the length and all later offsets stay as they were,
  // provided the range lies within the bytes. A literal such as "\x02" patches one byte, without
  // its terminator; values that contain zero bytes must be passed with an explicit length.
  bytes.replace(nOffset, with.size(), with);
  return bytes;
}

std::string LE32(uint32_t v) {
  // Low byte first, as the fields of the Alcohol sheet are stored: 0x58 becomes 58 00 00 00.
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
std::string BE32(uint32_t v) {
  // High byte first, as the Nero chunks and footer are stored: 2352, which is 0x930, becomes 00 00
  // 09 30.
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  // Changes the first occurrence only, and unlike Patched may change the length. A text that is
  // not found fails the test, since the case would otherwise run on the good sheet and report the
  // wrong thing.
  const size_t nAt = text.find(what);
  EXPECT_NE(std::string::npos, nAt) << what;
  if (nAt != std::string::npos) text.replace(nAt, what.size(), with);
  return text;
}

// The sheet with one entry's PLBA replaced.
std::string WithPlba(std::string text, const std::string& entry, const std::string& plba) {
  // Searches for PLBA from the entry's heading onward, so the same key in earlier entries is left
  // alone.
  const size_t nLine = text.find("PLBA=", text.find(entry));
  // The value runs up to the carriage return, as the sheet's lines end in CR LF. If the entry is
  // missing, both searches give npos and replace throws, so a misspelt heading cannot pass
  // unnoticed.
  return text.replace(nLine, text.find('\r', nLine) - nLine, "PLBA=" + plba);
}

// breakIt gets the good sheet and returns a changed copy. Some of these lambdas capture locals by
// reference, so a list of cases must not outlive the scope it is built in.
struct BrokenCase {
  const char* pszName;
  std::function<std::string(const std::string&)> breakIt;
};

// The 40 audio blocks are relied on by the cases below: "INDEX 1=40" is searched for literally,
// and values such as 10 or 30 are chosen to fall inside the audio. Changing the count means
// changing those cases too.
SheetDisc TwoTrackDisc() {
  SheetDisc disc;
  disc.plain = Plain();
  disc.nAudioBlocks = 40;
  return disc;
}

TEST(BrokenCloneCd, EachFaultIsABadImage) {
  // In the writer's sheet entry 2 is the lead-out and entry 4 the data track, which starts at
  // block 40. A lead-out at 30 thus lies before the track, a start at 0 is no later than the
  // audio's, and an index 0 of 50 lies after index 1 at 40. "4O" ends in the letter O, so it is a
  // number only as far as its first character.
  const std::vector<BrokenCase> cases = {
      {"NoSignature", [](const std::string& s) { return Replaced(s, "[CloneCD]", "[Clone]"); }},
      {"TocEntriesPastEntries", [](const std::string& s) { return Replaced(s, "TocEntries=5", "TocEntries=9"); }},
      {"NegativeTrackStart", [](const std::string& s) { return WithPlba(s, "[Entry 4]", "-4"); }},
      {"TrackBeforeThePrevious", [](const std::string& s) { return WithPlba(s, "[Entry 4]", "0"); }},
      {"SamePointTwice", [](const std::string& s) { return Replaced(s, "Point=0x02", "Point=0x01"); }},
      {"UnknownMode", [](const std::string& s) { return Replaced(s, "MODE=1", "MODE=4"); }},
      {"NegativeIndex", [](const std::string& s) { return Replaced(s, "INDEX 1=40", "INDEX 1=-40"); }},
      {"IndexGoingBack", [](const std::string& s) { return Replaced(s, "INDEX 1=40", "INDEX 0=50\r\nINDEX 1=40"); }},
      {"NotANumber", [](const std::string& s) { return WithPlba(s, "[Entry 4]", "4O"); }},
      {"LeadOutPastTheFile", [](const std::string& s) { return WithPlba(s, "[Entry 2]", "99999"); }},
      {"LeadOutBeforeTheTrack", [](const std::string& s) { return WithPlba(s, "[Entry 2]", "30"); }},
      {"SectionTwice", [](const std::string& s) { return s + "[TRACK 1]\r\nMODE=0\r\n"; }},
      {"NoTracks", [](const std::string&) { return std::string("[CloneCD]\r\nVersion=3\r\n"); }},
      {"Empty", [](const std::string&) { return std::string(); }},
  };
  TempDir dir;
  const std::string sheet = WriteCloneCd(dir / "disc", TwoTrackDisc());
  // Every case starts from this copy, so faults do not add up from one case to the next.
  const std::string good = ReadFile(sheet);
  CDiscLayout layout;
  // The unbroken sheet has to be read first; otherwise the refusals below would prove nothing
  // about the single field each case changes.
  ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadCloneCdSheet, sheet, layout));
  for (const BrokenCase& c : cases) {
    // Only the sheet is overwritten. The data file beside it stays whole, so it cannot be the
    // cause of a refusal.
    WriteFile(sheet, c.breakIt(good));
    EXPECT_EQ(SHEET_BROKEN, ReadSheetAs(ReadCloneCdSheet, sheet, layout)) << c.pszName;
  }
}

// Offsets in our writer's .mds of a disc of an audio and a data track.
constexpr size_t MDS_SESSION = 0x58, MDS_BLOCKS = 0x70, MDS_DATA_BLOCK = MDS_BLOCKS + 4 * 0x50;
// Five blocks of 0x50 bytes stand at 0x70: three that are not tracks, the audio track at 0x160 and
// the data track at 0x1B0. Five index entries of 8 bytes follow at 0x200, and the name block comes
// at 0x228. The numbers hold only for one session with two tracks.
constexpr size_t MDS_INDEX = MDS_BLOCKS + 5 * 0x50, MDS_NAME_BLOCK = MDS_INDEX + 5 * 8;

// Sheets of older versions carry no index blocks: a track runs to the next
// one in its file.
TEST(AlcoholLengths, WithoutIndexBlocksTracksRunToTheNext) {
  TempDir dir;
  const SheetDisc disc = TwoTrackDisc();
  const std::string sheet = WriteAlcohol(dir / "disc", disc);
  std::string bytes = ReadFile(sheet);
  // The field at 0x0C of a track's block is the offset of its index entry, and zero means there is
  // none. It is cleared for the audio track, one block earlier, and for the data track.
  for (size_t nBlock : {MDS_DATA_BLOCK - 0x50, MDS_DATA_BLOCK}) bytes = Patched(bytes, nBlock + 0x0C, LE32(0));
  WriteFile(sheet, bytes);
  CDiscLayout layout;
  ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadAlcoholSheet, sheet, layout));
  ASSERT_EQ(2u, layout.tracks.size());
  // With no stored length, the audio track's comes from the distance between the two file offsets:
  // 40 * 2352 = 94080 bytes, or 40 blocks. The last track has no successor and must still get its
  // full length.
  EXPECT_EQ(disc.nAudioBlocks, layout.tracks[0].nBlocks);
  EXPECT_EQ(DataTrackBlocks(disc), layout.tracks[1].nBlocks);
}

TEST(BrokenAlcohol, EachFaultIsABadImage) {
  // Offsets near the top of 32 bits would wrap in a 32-bit sum: 0xFFFFFFF0 + 0x50 gives 0x40,
  // which looks like a place inside the file. Values are little-endian, so the bytes 00 09 make a
  // sector size of 2304. 0xFFFFFF6A is -150 as a signed number. File offset 2352 is the audio's
  // second sector, and disc address 10 lies within its blocks 0 to 39. Dropping the last byte of
  // the sheet removes the zero that ends the name.
  const std::vector<BrokenCase> cases = {
      {"Signature", [](const std::string& s) { return Patched(s, 0, "MEDIA DESCRIPTER"); }},
      {"OtherVersion", [](const std::string& s) { return Patched(s, 0x10, "\x02"); }},
      {"ShortHeader", [](const std::string& s) { return s.substr(0, 0x50); }},
      {"NoSessions", [](const std::string& s) { return Patched(s, 0x14, std::string(2, '\0')); }},
      {"SessionsPastTheFile", [](const std::string& s) { return Patched(s, 0x14, std::string("\xff\x00", 2)); }},
      {"SessionOffsetPastTheFile", [](const std::string& s) { return Patched(s, 0x50, LE32(0x7FFFFFF0)); }},
      {"BlockCountPastTheFile", [](const std::string& s) { return Patched(s, MDS_SESSION + 0x0A, "\xff"); }},
      {"BlocksOffsetPastTheFile",
       [](const std::string& s) { return Patched(s, MDS_SESSION + 0x14, LE32(0xFFFFFFF0)); }},
      {"SessionNumberZero", [](const std::string& s) { return Patched(s, MDS_SESSION + 0x08, std::string(2, '\0')); }},
      {"UnknownMode", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK, "\xae"); }},
      {"SubchannelKind", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 1, "\x04"); }},
      {"SubchannelWithoutItsBytes", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 1, "\x08"); }},
      {"OddSectorSize",
       [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x10, std::string("\x00\x09", 2)); }},
      {"StartOffsetPastTheData",
       [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x28, LE32(0x7FFFFFF0)); }},
      {"TrackOverlapsTheAudio", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x28, LE32(2352)); }},
      {"TrackRunsPastTheData", [](const std::string& s) { return Patched(s, MDS_INDEX + 4 * 8 + 4, LE32(100000)); }},
      {"IndexBlockPastTheFile",
       [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x0C, LE32(0xFFFFFF00)); }},
      {"NoFileNames", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x30, LE32(0)); }},
      {"NameBlockPastTheFile",
       [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x34, LE32(0xFFFFFFF8)); }},
      {"NamePastTheFile", [](const std::string& s) { return Patched(s, MDS_NAME_BLOCK, LE32(0xFFFFFFF8)); }},
      {"NameFormat", [](const std::string& s) { return Patched(s, MDS_NAME_BLOCK + 4, "\x07"); }},
      {"NameWithoutEnd", [](const std::string& s) { return s.substr(0, s.size() - 1); }},
      {"StartSectorNegative", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x24, LE32(0xFFFFFF6A)); }},
      {"TracksOverlapOnTheDisc", [](const std::string& s) { return Patched(s, MDS_DATA_BLOCK + 0x24, LE32(10)); }},
  };
  TempDir dir;
  const std::string sheet = WriteAlcohol(dir / "disc", TwoTrackDisc());
  const std::string good = ReadFile(sheet);
  CDiscLayout layout;
  ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadAlcoholSheet, sheet, layout));
  for (const BrokenCase& c : cases) {
    WriteFile(sheet, c.breakIt(good));
    EXPECT_EQ(SHEET_BROKEN, ReadSheetAs(ReadAlcoholSheet, sheet, layout)) << c.pszName;
  }
}

// Where the chunks of our writer's .nrg start, from its footer.
size_t NeroChain(const std::string& image, int nVersion) {
  size_t nChain = 0;
  // The footer ends in a big-endian offset, of 8 bytes in version 2 and 4 in version 1: 00 00 10
  // 00 gives 4096. The cast to unsigned char keeps bytes above 0x7F from being added as negative
  // numbers.
  for (size_t i = image.size() - (nVersion == 2 ? 8 : 4); i < image.size(); ++i)
    nChain = nChain * 256 + static_cast<unsigned char>(image[i]);
  return nChain;
}

TEST(BrokenNero, EachFaultIsABadImage) {
  for (int nVersion : {1, 2}) {
    const size_t nWidth = nVersion == 2 ? 8 : 4;
    // The footer is a four-byte tag followed by the offset of the first chunk, hence 12 or 8
    // bytes.
    const size_t nFooter = nVersion == 2 ? 12 : 8;
    TempDir dir;
    const std::string path = WriteNero(dir / "disc", TwoTrackDisc(), nVersion);
    const std::string good = ReadFile(path);
    const size_t nChain = NeroChain(good, nVersion);
    // The cue chunk comes first: the lead-in, indexes 0 and 1 of both tracks, the lead-out.
    const size_t nCueSize = 8 * (1 + 2 * 2 + 1);
    // Each chunk begins with a four-byte tag and a four-byte size, which are the 8 bytes skipped
    // here twice. With a cue chunk of 48 bytes the next chunk starts at nChain + 56 and its
    // contents at nChain + 64.
    const size_t nDao = nChain + 8 + nCueSize, nDaoData = nDao + 8;
    // The contents open with 22 bytes for the whole disc, followed by one entry per track. An
    // entry is 18 bytes and three offsets, so 30 bytes with offsets of 4 and 42 with offsets of 8.
    // Adding one entry steps over the audio track to the data track.
    const size_t nDataEntry = nDaoData + 22 + (nVersion == 2 ? 42 : 30);
    auto footerTo = [&](uint64_t nOffset) {
      std::string field;
      // Inserting each byte at the front leaves the lowest one last, which is big-endian order.
      // nOffset has 64 bits, so the shift by up to 56 is defined for the wide footer.
      for (size_t i = 0; i < nWidth; ++i) field.insert(field.begin(), static_cast<char>((nOffset >> (8 * i)) & 0xFF));
      return Patched(good, good.size() - nWidth, field);
    };
    // The three offsets of an entry are index 0 at 18, index 1 at 18 + nWidth and the end at 18 +
    // 2 * nWidth. Adding nWidth - 4 aims a four-byte patch at the low half of a version 2 field
    // and adds nothing in version 1, so one case serves both. Bytes 20 and 21 of the chunk's
    // contents are the first and last track, so a first of 3 exceeds the last of 2.
    const std::vector<BrokenCase> cases = {
        {"FooterPointsAtItself", [&](const std::string&) { return footerTo(good.size() - nFooter); }},
        {"FooterPointsPastTheFile", [&](const std::string&) { return footerTo(good.size() + 100); }},
        {"FooterPointsIntoTheData", [&](const std::string&) { return footerTo(0); }},
        {"ChunkRunsPastTheFooter", [&](const std::string& s) { return Patched(s, nChain + 4, BE32(0x00FFFFFF)); }},
        {"NoEndChunk",
         [&](const std::string& s) {
           // The search runs from the end, so the same four letters among the sectors would not be
           // taken for the chunk.
           const size_t nEnd = s.rfind("END!");
           return Patched(s, nEnd, "ENDX");
         }},
        {"CueSizeNotWholeEntries", [&](const std::string& s) { return Patched(s, nChain + 4, BE32(nCueSize - 4)); }},
        {"DaoTrackCountPastTheChunk", [&](const std::string& s) { return Patched(s, nDaoData + 21, "\x09"); }},
        {"DaoLastBeforeFirst", [&](const std::string& s) { return Patched(s, nDaoData + 20, "\x03"); }},
        {"UnknownMode", [&](const std::string& s) { return Patched(s, nDataEntry + 14, "\x09"); }},
        {"OddSectorSize",
         [&](const std::string& s) { return Patched(s, nDataEntry + 12, std::string("\x00\x01", 2)); }},
        {"EndPastTheData",
         [&](const std::string& s) { return Patched(s, nDataEntry + 18 + 2 * nWidth + nWidth - 4, BE32(0x7FFFFFFF)); }},
        {"Index1AfterEnd",
         [&](const std::string& s) { return Patched(s, nDataEntry + 18 + nWidth + nWidth - 4, BE32(0x7FFFFFF0)); }},
        {"TracksOverlap",
         [&](const std::string& s) {
           // Index 0 and index 1 both move to the start of the file, into the audio. Moving index
           // 1 alone would put it before index 0, and the sheet would be refused for that instead
           // of the overlap.
           return Patched(Patched(s, nDataEntry + 18 + nWidth - 4, BE32(0)), nDataEntry + 18 + 2 * nWidth - 4, BE32(0));
         }},
        {"EmptyTrack",
         [&](const std::string& s) {
           // Copying the stored end over index 1 leaves a track of no bytes whose offsets still
           // lie within the data.
           const std::string end = s.substr(nDataEntry + 18 + 2 * nWidth, nWidth);
           return Patched(s, nDataEntry + 18 + nWidth, end);
         }},
    };
    CDiscLayout layout;
    ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadNeroImage, path, layout));
    // Without a footer the file is no Nero image, and is read by its content.
    WriteFile(path, good.substr(0, good.size() - nFooter));
    EXPECT_EQ(SHEET_NONE, ReadSheetAs(ReadNeroImage, path, layout));
    for (const BrokenCase& c : cases) {
      // The same broken bytes go through the file and then straight from memory to the parser,
      // which must give the same verdict without any help from the code that opens files.
      const std::string broken = c.breakIt(good);
      WriteFile(path, broken);
      EXPECT_EQ(SHEET_BROKEN, ReadSheetAs(ReadNeroImage, path, layout)) << c.pszName << " version " << nVersion;
      EXPECT_EQ(SHEET_BROKEN,
                ParseNeroImage(reinterpret_cast<const unsigned char*>(broken.data()), broken.size(), path, layout))
          << c.pszName << " version " << nVersion;
    }
  }
}

}  // namespace

namespace {

// cd-info's track list: the first block of each track, then the lead-out.
std::vector<uint32_t> CdInfoTrackStarts(const std::string& listing) {
  std::vector<uint32_t> starts;
  std::istringstream lines(listing);
  std::string line;
  // Only a line of the form number, colon, minute:second:frame and block number fills all five
  // fields. Headings and other lines stop sscanf earlier and are skipped. A line starting " 1:
  // 00:02:00 000000" adds block 0.
  while (std::getline(lines, line)) {
    unsigned nTrack = 0, nMinute = 0, nSecond = 0, nFrame = 0, nLsn = 0;
    if (std::sscanf(line.c_str(), " %u: %u:%u:%u %u", &nTrack, &nMinute, &nSecond, &nFrame, &nLsn) == 5)
      starts.push_back(nLsn);
  }
  return starts;
}

// cd-info reads the block numbers of version 2 cue chunks; those of version
// 1 hold minutes, seconds and frames, which it lists as block numbers (track
// 1 at block 512 on every disc), so they are left out.
TEST(NeroTrackTable, EqualsWhatCdInfoLists) {
  // The shell's exit status tells whether the tool exists. GTEST_SKIP returns from the test, so
  // nothing below runs without it.
  if (torva_test::Run("command -v cd-info >/dev/null 2>&1") != 0) GTEST_SKIP() << "cd-info is not installed";
  for (uint32_t nAudioBlocks : {0u, 300u}) {
    for (uint32_t nSectorSize : {2048u, 2352u, 2448u}) {
      TempDir dir;
      SheetDisc disc;
      disc.plain = Plain();
      disc.nAudioBlocks = nAudioBlocks;
      disc.nDataSectorSize = nSectorSize;
      const std::string path = WriteNero(dir / "disc", disc, 2);
      // A failing cd-info ends the test here; otherwise an empty or partial listing would be
      // compared and look like a fault of the reader.
      ASSERT_EQ(0, torva_test::Run("cd-info --no-header --no-device-info -q --nrg-file " + ShellQuote(path) + " >" +
                                   ShellQuote(dir / "list.txt") + " 2>/dev/null"));
      CDiscLayout layout;
      ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadNeroImage, path, layout));
      std::vector<uint32_t> ours;
      for (const CTrack& track : layout.tracks) ours.push_back(track.nDiscAddress);
      // The layout has no lead-out entry, so it is worked out as the block after the last track,
      // to match the last number of the listing.
      ours.push_back(layout.tracks.back().nDiscAddress + layout.tracks.back().nBlocks);
      EXPECT_EQ(ours, CdInfoTrackStarts(ReadFile(dir / "list.txt")))
          << "audio " << nAudioBlocks << ", sectors of " << nSectorSize;
    }
  }
}

}  // namespace

namespace {

TEST(BrokenNeroTrackAtOnce, EachFaultIsABadImage) {
  for (int nVersion : {1, 2}) {
    // An entry begins with an offset and a length of nWidth bytes each, followed by four-byte
    // fields: three of them in version 1, which makes 20 bytes, and four in version 2, which makes
    // 32.
    const size_t nWidth = nVersion == 2 ? 8 : 4, nEntry = nVersion == 2 ? 32 : 20;
    TempDir dir;
    // Written track at once, the data track follows the audio one's pregap.
    SheetDisc disc = TwoTrackDisc();
    disc.nAudioBlocks = 200;
    const std::string path = WriteNero(dir / "disc", disc, nVersion, true);
    const std::string good = ReadFile(path);
    // The track-at-once chunk comes first; its second entry is the data track.
    const size_t nChain = NeroChain(good, nVersion), nData = nChain + 8 + nEntry;
    // In version 1 the length, mode and block stand at 4, 8 and 12 of the entry; in version 2 at
    // 8, 16 and 20.
    const size_t nLength = nData + nWidth, nMode = nData + 2 * nWidth, nBlock = nMode + 4;
    // A size of 2 * nEntry - 1 is one byte short of two entries. Mode 0x105 has a low byte of 5,
    // so a reader that keeps only that byte would miss the fault. 0xFFFFFF6A is -150 as a signed
    // number, a length of 100 bytes is less than one sector, and block 10 falls within the audio.
    const std::vector<BrokenCase> cases = {
        {"SizeNotWholeEntries", [&](const std::string& s) { return Patched(s, nChain + 4, BE32(2 * nEntry - 1)); }},
        {"Empty", [&](const std::string& s) { return Patched(s, nChain + 4, BE32(0)); }},
        {"UnknownMode", [&](const std::string& s) { return Patched(s, nMode, BE32(0x08)); }},
        {"ModePastAByte", [&](const std::string& s) { return Patched(s, nMode, BE32(0x105)); }},
        {"NegativeBlock", [&](const std::string& s) { return Patched(s, nBlock, BE32(0xFFFFFF6A)); }},
        {"LengthPastTheData", [&](const std::string& s) { return Patched(s, nLength + nWidth - 4, BE32(0x7FFFFFF0)); }},
        {"LessThanABlock", [&](const std::string& s) { return Patched(s, nLength + nWidth - 4, BE32(100)); }},
        {"OffsetIntoTheAudio", [&](const std::string& s) { return Patched(s, nData + nWidth - 4, BE32(2352)); }},
        {"BlocksOverlapTheAudio", [&](const std::string& s) { return Patched(s, nBlock, BE32(10)); }},
    };
    CDiscLayout layout;
    ASSERT_EQ(SHEET_OK, ReadSheetAs(ReadNeroImage, path, layout)) << "version " << nVersion;
    for (const BrokenCase& c : cases) {
      WriteFile(path, c.breakIt(good));
      EXPECT_EQ(SHEET_BROKEN, ReadSheetAs(ReadNeroImage, path, layout)) << c.pszName << " version " << nVersion;
    }
  }
}

}  // namespace

namespace {

// An image of nTracks one-block tracks described track at once.
std::string ManyTrackImage(uint32_t nTracks) {
  std::string image(size_t{nTracks} * 2048, 'd'), entries;
  // The fields are file offset, length, mode, disc block and a last one left at zero, 20 bytes in
  // all. Track 2 thus gets offset 4096, length 2048 and block 2, directly behind track 1 both in
  // the file and on the disc.
  for (uint32_t n = 0; n < nTracks; ++n) entries += BE32(n * 2048) + BE32(2048) + BE32(0) + BE32(n) + BE32(0);
  // Taken before any chunk is appended, so it is the offset at which the chunks will start: 202752
  // for 99 tracks.
  const size_t nChain = image.size();
  // The size counts the entries alone, without the 8 bytes of tag and size. The end chunk has no
  // contents.
  image += "ETNF" + BE32(static_cast<uint32_t>(entries.size())) + entries + "END!" + BE32(0);
  return image + "NERO" + BE32(static_cast<uint32_t>(nChain));
}

TEST(BrokenNeroTrackAtOnce, MoreThan99TracksAreRefused) {
  CDiscLayout layout;
  // The image with 99 tracks must be accepted, which shows that the one with 100 is refused for
  // its count and not for some flaw in how both are built.
  for (uint32_t nTracks : {99u, 100u}) {
    const std::string image = ManyTrackImage(nTracks);
    EXPECT_EQ(nTracks == 99 ? SHEET_OK : SHEET_BROKEN,
              ParseNeroImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), "many.nrg", layout))
        << nTracks;
  }
}

}  // namespace

namespace {

// A sheet of nTracks one-block tracks of 2048 bytes in disc.mdf.
std::string ManyTrackSheet(uint32_t nTracks) {
  // The header takes 0x58 bytes and the one session 0x18, so the blocks start at 0x70. One name
  // block behind them serves all tracks; with 99 tracks it stands at 112 + 99 * 80 = 8032.
  const uint32_t nBlocks = 0x70, nName = nBlocks + nTracks * 0x50;
  // The explicit length keeps the zero bytes, at which a plain literal would end. The last two
  // bytes are the session count at 0x14, here 1.
  std::string sheet = "MEDIA DESCRIPTOR" + std::string("\x01\x03\x00\x00\x01\x00", 6);
  sheet.resize(0x50, '\0');
  // The session's offset sits at 0x50, and four zero bytes fill the header up to 0x58, where the
  // session then really begins.
  sheet += LE32(0x58) + LE32(0);
  std::string session(0x18, '\0');
  session[0x08] = 1;
  session[0x0A] = static_cast<char>(nTracks);
  sheet += Patched(session, 0x14, LE32(nBlocks));
  for (uint32_t n = 0; n < nTracks; ++n) {
    std::string block(0x50, '\0');
    block[0x00] = static_cast<char>(0xAA);
    // The track number stays within 1 to 99: n = 98 gives 99 and n = 99 gives 1 again, so the
    // hundredth block carries no number out of range.
    block[0x04] = static_cast<char>(1 + n % 99);
    block[0x10] = 0x00, block[0x11] = 0x08;
    // The disc address is n and the file offset n * 2048. The index offset at 0x0C stays zero, so
    // a track's length comes from where the next one starts, which is one block on.
    block = Patched(Patched(block, 0x24, LE32(n)), 0x28, LE32(n * 2048));
    sheet += Patched(Patched(block, 0x30, LE32(1)), 0x34, LE32(nName));
  }
  // The name block is 16 bytes, the name's offset and 12 zeros, so the name itself starts at nName
  // + 16. It must end in a zero byte, which is added explicitly.
  return sheet + LE32(nName + 16) + std::string(12, '\0') + "*.mdf" + std::string(1, '\0');
}

TEST(AlcoholLengths, MoreThan99TracksAreRefused) {
  TempDir dir;
  // The data file has a block for each of the 100 tracks, so the larger sheet cannot be refused
  // for running past its data.
  WriteFile(dir / "disc.mdf", std::string(100 * 2048, 'd'));
  CDiscLayout layout;
  for (uint32_t nTracks : {99u, 100u}) {
    WriteFile(dir / "disc.mds", ManyTrackSheet(nTracks));
    EXPECT_EQ(nTracks == 99 ? SHEET_OK : SHEET_BROKEN, ReadSheetAs(ReadAlcoholSheet, dir / "disc.mds", layout))
        << nTracks;
  }
}

// A sheet of many tracks in few files opens each file once.
TEST(SheetFiles, EachFileIsSizedOnce) {
  CDiscLayout layout;
  for (uint32_t n = 0; n < 4; ++n) {
    CTrack track;
    track.file = n < 3 ? "a.bin" : "b.bin";
    // Tracks 0 to 2 lie at 0, 2048 and 4096 of a.bin, and track 3 starts again at 0 in b.bin. Disc
    // addresses rise by one with each track, so that no two one-block tracks overlap.
    track.nFileOffset = (n % 3) * 2048;
    track.nDiscAddress = n;
    track.nBlocks = 1;
    layout.tracks.push_back(track);
  }
  std::map<std::string, int> lookups;
  // Stands in for the file system: it counts the calls for each path and gives every file 6144
  // bytes, enough for the last track of a.bin. Neither file has to exist.
  const FileSizeLookup sizeOf = [&](const std::string& path, uint64_t* pnSize) {
    ++lookups[path];
    *pnSize = 3 * 2048;
    return true;
  };
  EXPECT_EQ(CheckTracksAgainstFiles(layout, sizeOf), SHEET_OK);
  // Comparing the whole map checks both counts and also that no other path was looked up.
  EXPECT_EQ(lookups, (std::map<std::string, int>{{"a.bin", 1}, {"b.bin", 1}}));
}

}  // namespace
