// The host's own probe names the kind the plug-in finds, on every kind of
// fixture: container kinds, sector kinds found by content, sheets and the
// data files beside them.
#include <gtest/gtest.h>

#include <filesystem>

#include "ContainerKind.h"
#include "image/ContainerKinds.h"
#include "image/Sheets.h"
#include "plugin/FileISO.h"
#include "support/CdSectors.h"
#include "support/Containers.h"
#include "support/CueImages.h"
#include "support/TestSupport.h"

namespace torva_test {
namespace {

std::string TrackText(const CTrack& track, size_t nNumber) {
  const std::string mode = track.nMode == TRACK_MODE1 ? "MODE1" : "MODE2";
  const std::string size = std::to_string(track.nSectorSize);
  return "track " + std::to_string(nNumber) + ": " + mode + "/" + size + " (" +
         (track.nMode == TRACK_MODE1 ? "Mode 1" : "Mode 2") + ", " + size + " bytes a sector)";
}

// What the host should say of the kind the plug-in found.
std::string Expected(CFileISO& iso, const std::string& path) {
  switch (iso.GetKind()) {
    case KIND_ISO: return "plain image (2048 bytes a sector)";
    case KIND_RAW_MODE1: return "raw CD sectors, Mode 1 (2352 bytes a sector)";
    case KIND_RAW_MODE2_FORM1: return "raw CD sectors, Mode 2 Form 1 (2352 bytes a sector)";
    case KIND_RAW_MODE2_FORM2: return "raw CD sectors, Mode 2 Form 2 (2352 bytes a sector, 2324 of data)";
    case KIND_HEADERED: return "headered container (2049 bytes a sector)";
    case KIND_HEADERED_RAW: return "headered container of raw CD sectors (2352 bytes a sector)";
    case KIND_MODE2_2336: return "Mode 2 sectors without sync and header (2336 bytes a sector)";
    case KIND_RAW_SUBCHANNEL_MODE1: return "raw CD sectors with subchannel, Mode 1 (2448 bytes a sector)";
    case KIND_RAW_SUBCHANNEL_MODE2: return "raw CD sectors with subchannel, Mode 2 (2448 bytes a sector)";
    case KIND_SHEET: break;
    default: return "?";
  }
  CDiscLayout layout;
  const bool bSheet = ReadSheet(path, layout) == SHEET_OK;
  if (!bSheet && FindSheetBeside(path, layout) != SHEET_OK) return "?";
  const auto nVolume = static_cast<size_t>(ChooseVolumeTrack(layout));
  const std::string track = TrackText(layout.tracks[nVolume], nVolume + 1);
  if (bSheet) return "cue sheet, " + track;
  return "data file of cue sheet " + std::filesystem::path(path).stem().string() + ".cue, " + track;
}

std::string WithSubchannel(const std::string& raw) {
  std::string out;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n)
    out += raw.substr(n * RAW_SECTOR, RAW_SECTOR) + std::string(96, '\0');
  return out;
}

std::string WithoutSync(const std::string& raw) {
  std::string out;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n) out += raw.substr(n * RAW_SECTOR + 16, 2336);
  return out;
}

TEST(KindProbe, HostNamesWhatThePlugInReads) {
  TempDir dir;
  MakeDirs(dir / "src/docs");
  WriteFile(dir / "src/docs/a.txt", "hello");
  MakeIso(dir / "src", dir / "plain.iso", {"-J"});
  const std::string plain = ReadFile(dir / "plain.iso");
  std::vector<std::string> paths = {dir / "plain.iso"};
  for (Container kind : ALL_CONTAINERS) {
    paths.push_back(dir / (std::string("wrapped.") + NameOf(kind)));
    WriteFile(paths.back(), Wrap(plain, kind));
  }
  const std::pair<const char*, std::string> byContent[] = {
      {"sub1.img", WithSubchannel(WrapMode1(plain))},
      {"sub2.img", WithSubchannel(WrapMode2(plain))},
      {"cooked.img", WithoutSync(WrapMode2(plain))},
  };
  for (const auto& [name, bytes] : byContent) {
    paths.push_back(dir / name);
    WriteFile(paths.back(), bytes);
  }
  CueTrackPlan data;
  data.mode = "MODE2/2352";
  data.file = "game.bin";
  data.plain = plain;
  CueTrackPlan audio;
  audio.mode = "AUDIO";
  audio.file = "game.bin";
  audio.nAudioFrames = 20;
  WriteFile(dir / "game.cue", WriteCueImage(dir.Path(), {data, audio}));
  data.mode = "MODE1/2048";
  data.file = "Disc (Track 2).iso";
  audio.file = "Disc (Track 1).bin";
  WriteFile(dir / "disc.cue", WriteCueImage(dir.Path(), {audio, data}));
  for (const char* name : {"game.cue", "game.bin", "disc.cue"}) paths.push_back(dir / name);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    CFileISO iso;
    ASSERT_EQ(iso.OpenImagePath(path.c_str()), RESULT_OK);
    EXPECT_EQ(DescribeContainer(path), Expected(iso, path));
  }
}

}  // namespace
}  // namespace torva_test
