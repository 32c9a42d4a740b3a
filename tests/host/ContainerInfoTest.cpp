// "torva info" names the container the plug-in reads, on every kind of
// fixture: container kinds, sector kinds found by content, a UDF volume
// without ISO 9660 descriptors, sheets and the data files beside them.
#include <gtest/gtest.h>

#include <cstdio>

#include "HostRun.h"
#include "support/CdSectors.h"
#if TORVA_COMPRESSION
#include "support/CompressedWriters.h"
#endif
#include "support/Containers.h"
#include "support/CueImages.h"
#include "support/TestSupport.h"
#include "support/UdfWriter.h"

using namespace torva_test;

namespace {

// Each test builds its fixtures in a fresh temporary directory, runs the torva binary on them and
// compares what it prints with a table of expected texts. The helpers reshape raw CD sectors into
// layouts the shared writers are not asked for here, or pull the container text out of the "info"
// output. Successful cases go through that one text, while refused images are checked by exit
// status and error output. Within a test the order of the writes matters, since track plans are
// changed and reused and a source file is deleted once its compressed copy exists.
std::string WithSubchannel(const std::string& raw) {
  std::string out;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n)
    out += raw.substr(n * RAW_SECTOR, RAW_SECTOR) + std::string(96, '\0');
  return out;
}

// Skips the first 16 bytes of each raw sector, 12 of sync and 4 of header, and keeps the other
// 2336, so 2352 bytes become 2336.
std::string WithoutSync(const std::string& raw) {
  std::string out;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n) out += raw.substr(n * RAW_SECTOR + 16, 2336);
  return out;
}

// A UDF volume whose first bytes are not zero, as boot code in the system
// area leaves them: only its recognition sequence at block 16 tells a
// plain image.
std::string UdfWithBootCode() {
  UdfImage image;
  image.root.children = {UdfFile("a.txt", "hello")};
  std::string plain = WriteUdfImage(image);
  // The length 4 is given because the literal ends in a zero byte. Taken as a C string it would be
  // 3 bytes long, and replacing 4 bytes with 3 would shift every later block by one.
  plain.replace(0, 4, "\xEB\x3C\x90\x00", 4);
  return plain;
}

// Returns the text between the label and the end of its line.
std::string ContainerLine(const TempDir& dir, const std::string& image) {
  const CHostResult result = RunHost(dir, "info " + ShellQuote(image));
  EXPECT_EQ(result.nStatus, 0) << image << "\n" << result.err;
  const size_t nAt = result.out.find("container  ");
  // Without the label the whole output comes back, so the caller's failed comparison shows what
  // was printed.
  if (nAt == std::string::npos) return result.out;
  // 11 is the length of the label with its two spaces, skipped at the start and taken off the
  // count.
  return result.out.substr(nAt + 11, result.out.find('\n', nAt) - nAt - 11);
}

TEST(ContainerInfo, NamesWhatThePlugInReads) {
  TempDir dir;
  MakeDirs(dir / "src/docs");
  WriteFile(dir / "src/docs/a.txt", "hello");
  MakeIso(dir / "src", dir / "plain.iso", {"-J"});
  const std::string plain = ReadFile(dir / "plain.iso");
  for (Container kind : ALL_CONTAINERS) WriteFile(dir / (std::string("wrapped.") + NameOf(kind)), Wrap(plain, kind));
  WriteFile(dir / "sub1.img", WithSubchannel(WrapMode1(plain)));
  WriteFile(dir / "sub2.img", WithSubchannel(WrapMode2(plain)));
  WriteFile(dir / "cooked.img", WithoutSync(WrapMode2(plain)));
  WriteFile(dir / "udf.img", UdfWithBootCode());
  CueTrackPlan data;
  data.mode = "MODE2/2352";
  // Both tracks name game.bin, so this sheet describes one data file with the data track first.
  data.file = "game.bin";
  data.plain = plain;
  CueTrackPlan audio;
  audio.mode = "AUDIO";
  audio.file = "game.bin";
  audio.nAudioFrames = 20;
  WriteFile(dir / "game.cue", WriteCueImage(dir.Path(), {data, audio}));
  // The plans are reused with the audio track first and a file for each track, which makes the
  // data track number 2. game.cue must be written before these changes.
  data.mode = "MODE1/2048";
  data.file = "Disc (Track 2).iso";
  audio.file = "Disc (Track 1).bin";
  WriteFile(dir / "disc.cue", WriteCueImage(dir.Path(), {audio, data}));

  const struct {
    const char* pszImage;
    const char* pszContainer;
  } cases[] = {
      {"plain.iso", "plain image (2048 bytes a sector)"},
      {"wrapped.Plain", "plain image (2048 bytes a sector)"},
      {"wrapped.RawMode1", "raw CD sectors, Mode 1 (2352 bytes a sector)"},
      {"wrapped.RawMode2Form1", "raw CD sectors, Mode 2 Form 1 (2352 bytes a sector)"},
      {"wrapped.RawMode2Form2", "raw CD sectors, Mode 2 Form 2 (2352 bytes a sector, 2324 of data)"},
      {"wrapped.Headered", "headered container (2049 bytes a sector)"},
      {"wrapped.HeaderedRaw", "headered container of raw CD sectors (2352 bytes a sector)"},
      {"sub1.img", "raw CD sectors with subchannel, Mode 1 (2448 bytes a sector)"},
      {"sub2.img", "raw CD sectors with subchannel, Mode 2 (2448 bytes a sector)"},
      {"cooked.img", "Mode 2 sectors without sync and header (2336 bytes a sector)"},
      {"udf.img", "plain image (2048 bytes a sector)"},
      {"game.cue", "cue sheet, track 1: MODE2/2352 (Mode 2, 2352 bytes a sector)"},
      {"game.bin", "data file of cue sheet game.cue, track 1: MODE2/2352 (Mode 2, 2352 bytes a sector)"},
      {"disc.cue", "cue sheet, track 2: MODE1/2048 (Mode 1, 2048 bytes a sector)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainerLine(dir, c.pszImage), c.pszContainer) << c.pszImage;
}

#if TORVA_COMPRESSION
// A compressed image is named by its format and what it holds; a sheet's
// data file read from its ECM form says so.
TEST(ContainerInfo, NamesCompressedImages) {
  TempDir dir;
  MakeDirs(dir / "src");
  WriteFile(dir / "src/a.txt", "hello");
  MakeIso(dir / "src", dir / "plain.iso", {"-J"});
  const std::string plain = ReadFile(dir / "plain.iso");
  CueTrackPlan audio{"AUDIO", "audio.bin", "", 20};
  CueTrackPlan data{"MODE1/2352", "data.bin", plain, 0, 20 + 150};
  WriteFile(dir / "disc.cue", WriteCueImage(dir.Path(), {audio, data}));
  // chdman reads the sheet's data files, so this has to run before data.bin is removed.
  ASSERT_EQ(torva_test::Run("chdman createcd -c cdlz,cdzl,cdfl -i " + ShellQuote(dir / "disc.cue") + " -o " +
                            ShellQuote(dir / "disc.chd") + " >/dev/null 2>&1"),
            0);
  WriteFile(dir / "image.cso", WriteCso(plain, CsoKind::V1));
  WriteFile(dir / "image.zso", WriteCso(Wrap(plain, Container::RawMode2Form1), CsoKind::Zso));
  // Counted while data.bin still exists; the expected ECM text below needs the number.
  const std::string sectors = std::to_string(ReadFile(dir / "data.bin").size() / RAW_SECTOR);
  WriteFile(dir / "data.bin.ecm", WriteEcm(ReadFile(dir / "data.bin")));
  // The same bytes under a name the sheet does not lead to, so that they are reported as an ECM
  // image of their own.
  WriteFile(dir / "image.ecm", ReadFile(dir / "data.bin.ecm"));
  // With data.bin gone, the sheet's data track can only be read from data.bin.ecm.
  std::remove((dir / "data.bin").c_str());
  const struct {
    const char* pszImage;
    std::string container;
  } cases[] = {
      {"disc.chd", "CHD version 5, CD: 2 tracks, cdlz cdzl cdfl"},
      {"image.cso", "CSO version 1, 2048-byte blocks, deflate; plain image (2048 bytes a sector)"},
      {"image.zso", "ZSO, 2048-byte blocks, lz4; raw CD sectors, Mode 2 Form 1 (2352 bytes a sector)"},
      {"image.ecm", "ECM, raw CD image of " + sectors + " sectors; raw CD sectors, Mode 1 (2352 bytes a sector)"},
      {"disc.cue", "cue sheet, track 2: MODE1/2352 (Mode 1, 2352 bytes a sector), read from data.bin.ecm"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainerLine(dir, c.pszImage), c.container) << c.pszImage;
}

// A compressed image the plug-in cannot read says why.
TEST(ContainerInfo, RefusedCompressedImagesSayWhy) {
  TempDir dir;
  // Blocks 0 to 15 are zero and block 16 starts with the 6-byte ISO 9660 signature; 2042 more
  // bytes fill that block and four empty ones follow, 21 blocks in all.
  const std::string volume = std::string(16 * 2048, '\0') + "\1CD001" + std::string(2042 + 4 * 2048, '\0');
  ChdPlan parent;
  parent.data = volume;
  parent.bParent = true;
  std::string version = WriteCso(volume, CsoKind::V2), broken = WriteCso(volume, CsoKind::V1);
  // Byte 20 of a CSO header holds the version.
  version[20] = 3;
  // The header takes 24 bytes, so 30 leaves only 6 bytes of the block index, which ends inside its
  // second 4-byte entry.
  broken.resize(30);
  WriteFile(dir / "child.chd", WriteChd(parent).bytes);
  WriteFile(dir / "v3.cso", version);
  WriteFile(dir / "cut.cso", broken);
  const struct {
    const char* pszImage;
    const char* pszMessage;
  } cases[] = {
      {"child.chd", "torva: cannot open child.chd: it needs its parent image\n"},
      {"v3.cso", "torva: cannot open v3.cso: CSO version 3 is not supported\n"},
      {"cut.cso", "torva: cannot open cut.cso: its CSO data is damaged\n"},
  };
  for (const auto& c : cases) {
    const CHostResult result = RunHost(dir, std::string("list ") + c.pszImage);
    EXPECT_EQ(result.nStatus, 2) << c.pszImage;
    // The whole error output is compared, so an extra message fails the test too.
    EXPECT_EQ(result.err, c.pszMessage);
  }
}
#endif

}  // namespace
