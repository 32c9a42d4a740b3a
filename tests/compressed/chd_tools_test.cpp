// CHD images that chdman makes: plain images as raw and hard-disk units
// with each codec, and CD images from our cue sheets with each CD codec.
// The sectors must be those of the uncompressed image, the tracks those
// our cue reader finds in the same sheet, and the frames those chdman
// extracts again.
#include <gtest/gtest.h>

#include "CompressedFixture.h"
#include "image/ChdSource.h"
#include "image/Sheets.h"
#include "support/Containers.h"
#include "support/CueImages.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using namespace torva_test;

// gtest builds a new object for each test, so each has its own folder and file names can repeat
// between tests.
class ChdTools : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ChdTools, RawAndHardDiskUnitsReadAsThePlainImageWithEveryCodec) {
  const std::string volume = DistinctVolume();
  WriteFile(dir / "plain.iso", volume);
  struct Case {
    const char* pszCommand;
    const char* pszCodecs;
    uint32_t nUnit;
  } cases[] = {
      {"createraw -hs 4096 -us 2048", "none", 2048},
      {"createraw -hs 4096 -us 2048", "zlib", 2048},
      {"createraw -hs 4096 -us 2048", "lzma", 2048},
      {"createraw -hs 4096 -us 2048", "huff", 2048},
      {"createraw -hs 4096 -us 2048", "flac", 2048},
      {"createraw -hs 8192 -us 2048", "lzma,zlib,huff,flac", 2048},
      {"createhd", "zlib", 512},
      {"createhd", "lzma,huff", 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszCommand) + " " + c.pszCodecs);
    // Each round writes image.chd again, which chdman refuses without -f.
    Chdman(std::string(c.pszCommand) + " -f -c " + c.pszCodecs + " -i " + ShellQuote(dir / "plain.iso") + " -o " +
           ShellQuote(dir / "image.chd"));
    SourceStatus status;
    const auto pSource = OpenPath<CChdSource>(dir / "image.chd", status);
    ASSERT_EQ(status, SourceStatus::ok);
    EXPECT_EQ(pSource->UnitSize(), c.nUnit);
    EXPECT_FALSE(pSource->IsCd());
    // The volume's size is a multiple of both 2048 and 512, so the last unit is full and ReadAll's
    // result is compared without being cut.
    ASSERT_EQ(pSource->ByteCount(), volume.size());
    EXPECT_TRUE(ReadAll(*pSource, status) == volume);
    EXPECT_EQ(status, SourceStatus::ok);
  }
  // image.chd is still that of the last case, createhd with lzma,huff; the text expected here
  // follows the last row.
  SourceStatus status;
  EXPECT_EQ(OpenPath<CChdSource>(dir / "image.chd", status)->Description(), "CHD version 5, 512-byte units, lzma huff");
}

// What the image holds of a track, as its file held it: stored pregap,
// then the track's sectors, audio samples in the file's byte order.
std::string FramesOf(CChdSource& source, const CSourceTrack& track, bool bWithPregap) {
  // A pregap the image does not store has no frames to read, so it counts as 0 even when asked
  // for.
  const uint32_t nPregap = bWithPregap && track.bPregapStored ? track.nPregap : 0;
  std::string frames((track.nBlocks + nPregap) * size_t{track.nStride}, '\0');
  // nOffset is where the track's own sectors begin, after a stored pregap. In units that is
  // nOffset / nStride: with a stride of 2448 an offset of 555,696 is unit 227, and a pregap of 150
  // moves the start back to 77.
  const CSourceRead read = source.Read(track.nOffset / track.nStride - nPregap, track.nBlocks + nPregap,
                                       reinterpret_cast<unsigned char*>(&frames[0]));
  EXPECT_EQ(read.status, SourceStatus::ok);
  std::string out;
  for (size_t i = 0; i < frames.size(); i += track.nStride) {
    // Only the first nSectorSize bytes of each stride come from the track's file; the rest of the
    // frame is left out.
    std::string sector = frames.substr(i, track.nSectorSize);
    // A CHD keeps audio samples with their two bytes the other way round from a cue sheet's file,
    // so each pair is swapped back; data sectors are not touched.
    if (track.nMode == TRACK_AUDIO)
      for (size_t b = 0; b + 1 < sector.size(); b += 2) std::swap(sector[b], sector[b + 1]);
    out += sector;
  }
  return out;
}

TEST_F(ChdTools, CdImagesHoldTheSheetsTracksWithEveryCdCodec) {
  const std::string volume = DistinctVolume();
  for (const DiscCase& disc : CueDiscs(volume)) {
    const std::string sheet = dir / "disc.cue";
    WriteFile(sheet, WriteCueImage(dir.Path(), disc.tracks));
    CDiscLayout layout;
    ASSERT_EQ(ReadSheet(sheet, layout), SHEET_OK) << disc.pszName;
    // Three codecs alone and then all together, where chdman chooses for each hunk; with five
    // discs that makes 20 images.
    for (const char* pszCodecs : {"cdlz", "cdzl", "cdfl", "cdlz,cdzl,cdfl"}) {
      SCOPED_TRACE(std::string(disc.pszName) + " " + pszCodecs);
      Chdman(std::string("createcd -f -c ") + pszCodecs + " -i " + ShellQuote(sheet) + " -o " +
             ShellQuote(dir / "disc.chd"));
      SourceStatus status;
      const auto pSource = OpenPath<CChdSource>(dir / "disc.chd", status);
      ASSERT_EQ(status, SourceStatus::ok);
      ASSERT_EQ(pSource->Tracks().size(), disc.tracks.size());
      ASSERT_EQ(layout.tracks.size(), disc.tracks.size());
      for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const CSourceTrack& track = pSource->Tracks()[i];
        EXPECT_EQ(track.nMode, layout.tracks[i].nMode) << i;
        EXPECT_EQ(track.nDiscAddress, layout.tracks[i].nDiscAddress) << i;
        EXPECT_EQ(track.nSectorSize, layout.tracks[i].nSectorSize) << i;
        EXPECT_TRUE(FramesOf(*pSource, track, false) == TrackSectors(disc.tracks[i])) << i;
      }
    }
  }
}

TEST_F(ChdTools, FramesAreThoseChdmanExtracts) {
  const std::string volume = DistinctVolume();
  // Entry 3 has an audio track in front of the data track, so the comparison covers swapped
  // samples as well as plain sectors, and the description must count 2 tracks.
  const DiscCase disc = CueDiscs(volume)[3];
  WriteFile(dir / "disc.cue", WriteCueImage(dir.Path(), disc.tracks));
  Chdman("createcd -f -c cdlz,cdfl -i " + ShellQuote(dir / "disc.cue") + " -o " + ShellQuote(dir / "disc.chd"));
  Chdman("extractcd -f -i " + ShellQuote(dir / "disc.chd") + " -o " + ShellQuote(dir / "out.cue") + " -ob " +
         ShellQuote(dir / "out.bin"));
  SourceStatus status;
  const auto pSource = OpenPath<CChdSource>(dir / "disc.chd", status);
  ASSERT_EQ(status, SourceStatus::ok);
  EXPECT_EQ(pSource->Description(), "CHD version 5, CD: 2 tracks, cdlz cdfl");
  std::string frames;
  // out.bin is one file for the whole disc, stored pregaps included, so they are read here too and
  // the tracks are joined in disc order.
  for (const CSourceTrack& track : pSource->Tracks()) frames += FramesOf(*pSource, track, true);
  EXPECT_TRUE(frames == ReadFile(dir / "out.bin"));
}

TEST_F(ChdTools, APlainImageBecomesOneCookedMode1Track) {
  const std::string volume = DistinctVolume();
  WriteFile(dir / "plain.iso", volume);
  Chdman("createcd -f -i " + ShellQuote(dir / "plain.iso") + " -o " + ShellQuote(dir / "disc.chd"));
  SourceStatus status;
  const auto pSource = OpenPath<CChdSource>(dir / "disc.chd", status);
  ASSERT_EQ(status, SourceStatus::ok);
  ASSERT_EQ(pSource->Tracks().size(), 1u);
  const CSourceTrack& track = pSource->Tracks()[0];
  EXPECT_EQ(track.nMode, TRACK_MODE1);
  EXPECT_EQ(track.nSectorSize, 2048u);
  EXPECT_EQ(track.nDiscAddress, 0u);
  // Each frame still spans nStride bytes, of which FramesOf takes the first 2048, so the result is
  // the plain image again.
  EXPECT_TRUE(FramesOf(*pSource, track, false) == volume);
}

// A GD-ROM's sheet: a low-density area of two tracks, then the high-density
// area from address 45000, which holds the volume.
TEST_F(ChdTools, GdRomHighDensityAreaIsASecondSession) {
  const std::string volume = DistinctVolume();
  // The sector headers of this track count from 45000, as on the disc; track01.bin holds the same
  // volume counted from 0.
  const std::string high = WrapMode1(volume, 45000);
  WriteFile(dir / "track01.bin", WrapMode1(volume));
  WriteFile(dir / "track02.raw", std::string(300 * 2352, '\x11'));
  WriteFile(dir / "track03.bin", high);
  // The first line is the number of tracks. Each row then gives number, start address, 4 for data
  // or 0 for audio, sector size, file and offset. Track 2 ends at 450 + 300 = 750, far before
  // 45000, and the third track must keep its address across that gap.
  WriteFile(dir / "disc.gdi",
            "3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n"
            "3 45000 4 2352 track03.bin 0\n");
  Chdman("createcd -f -i " + ShellQuote(dir / "disc.gdi") + " -o " + ShellQuote(dir / "disc.chd"));
  SourceStatus status;
  const auto pSource = OpenPath<CChdSource>(dir / "disc.chd", status);
  ASSERT_EQ(status, SourceStatus::ok);
  ASSERT_EQ(pSource->Tracks().size(), 3u);
  const CSourceTrack& track = pSource->Tracks()[2];
  EXPECT_EQ(pSource->Tracks()[1].nDiscAddress, 450u);
  EXPECT_EQ(pSource->Tracks()[1].nSession, 1);
  EXPECT_EQ(track.nDiscAddress, 45000u);
  EXPECT_EQ(track.nSession, 2);
  EXPECT_TRUE(FramesOf(*pSource, track, false) == high);
}

}  // namespace
