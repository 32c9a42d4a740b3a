// "torva info" names the sheet behind an image, the track read and its
// sectors, through its own reading of the sheet: on every sheet image of
// our writer it must name what the plug-in's readers choose.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "image/Sheets.h"
#include "support/ImageWriter.h"
#include "support/SheetWriter.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace torva_test {
namespace {

namespace fs = std::filesystem;

// What the host should say, from the plug-in's own layout of the image.
std::string Expected(const std::string& sheet, const std::string& passed) {
  CDiscLayout layout;
  SheetResult nResult = ReadSheet(passed, layout);
  if (nResult == SHEET_NONE) nResult = FindSheetBeside(passed, layout);
  EXPECT_EQ(nResult, SHEET_OK) << passed;
  const int nTrack = ChooseVolumeTrack(layout);
  if (nResult != SHEET_OK || nTrack < 0) return std::string();
  const CTrack& track = layout.tracks[static_cast<size_t>(nTrack)];
  const std::string extension = fs::path(sheet).extension().string();
  std::string text;
  if (extension == ".ccd") text = "CloneCD sheet " + fs::path(sheet).filename().string();
  if (extension == ".mds") text = "Alcohol sheet " + fs::path(sheet).filename().string();
  if (extension == ".nrg")
    text = std::string("Nero image, version ") +
           (ReadFile(sheet).substr(ReadFile(sheet).size() - 12, 4) == "NER5" ? "2" : "1");
  text += ": track " + std::to_string(nTrack + 1) + " in " + fs::path(track.file).filename().string() + ", Mode " +
          std::to_string(track.nMode) + ", " + std::to_string(track.nSectorSize) + " bytes a sector";
  if (track.nSectorSize == 2448) text += " (2352 and 96 of subchannel)";
  return text;
}

std::string ContainerLine(const std::string& image, const TempDir& dir) {
  const std::string out = dir / "info.txt";
  EXPECT_EQ(Run(ShellQuote(TORVA_BINARY) + " info " + ShellQuote(image) + " >" + ShellQuote(out) + " 2>&1"), 0);
  const std::string text = ReadFile(out);
  const size_t nAt = text.find("container  ");
  if (nAt == std::string::npos) return text;
  return text.substr(nAt + 11, text.find('\n', nAt) - nAt - 11);
}

TEST(SheetInfo, NamesTheSheetAndTheTrackThePlugInReads) {
  IsoImage image;
  image.root.children = {IsoFile("A.TXT;1", "a")};
  SheetDisc disc;
  disc.plain = WriteImage(image);
  for (uint32_t nAudioBlocks : {0u, 40u}) {
    for (bool bMode2 : {false, true}) {
      disc.nAudioBlocks = nAudioBlocks;
      disc.bMode2 = bMode2;
      TempDir dir;
      const std::string ccd = WriteCloneCd(dir / "c", disc);
      EXPECT_EQ(ContainerLine(ccd, dir), Expected(ccd, ccd));
      EXPECT_EQ(ContainerLine(dir / "c.img", dir), Expected(ccd, dir / "c.img"));
      for (uint32_t nSectorSize : {2048u, 2352u, 2448u}) {
        disc.nDataSectorSize = nSectorSize;
        const std::string stem = dir / ("s" + std::to_string(nSectorSize));
        const std::string mds = WriteAlcohol(stem, disc);
        EXPECT_EQ(ContainerLine(mds, dir), Expected(mds, mds));
        EXPECT_EQ(ContainerLine(stem + ".mdf", dir), Expected(mds, stem + ".mdf"));
        for (int nVersion : {1, 2}) {
          for (bool bTrackAtOnce : {false, true}) {
            const std::string nrg = WriteNero(stem + "v" + std::to_string(nVersion) + (bTrackAtOnce ? "t" : ""), disc,
                                              nVersion, bTrackAtOnce);
            EXPECT_EQ(ContainerLine(nrg, dir), Expected(nrg, nrg));
          }
        }
      }
    }
  }
}

// A FIFO where a sheet would lie beside the image is passed over: nothing
// waits for a writer, and the image is described as the plain one it is.
TEST(SheetInfo, FifoBesideTheImage) {
  IsoImage image;
  image.root.children = {IsoFile("A.TXT;1", "a")};
  TempDir dir;
  WriteFile(dir / "game.bin", WriteImage(image));
  ASSERT_EQ(mkfifo((dir / "game.cue").c_str(), 0600), 0);
  const std::string out = dir / "info.txt";
  ASSERT_EQ(torva_test::Run("timeout 60 " + ShellQuote(TORVA_BINARY) + " info " + ShellQuote(dir / "game.bin") + " >" +
                            ShellQuote(out) + " 2>&1"),
            0)
      << ReadFile(out);
  EXPECT_NE(ReadFile(out).find("plain image"), std::string::npos) << ReadFile(out);
}

}  // namespace
}  // namespace torva_test
