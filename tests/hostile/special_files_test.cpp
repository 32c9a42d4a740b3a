// Only regular files are opened for reading: an image, a sheet or a data
// file that a sheet names which is a FIFO or a device is refused at once,
// and a FIFO beside an image is passed over, never waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/ImageWriter.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace torva_test {
namespace {

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

std::string SmallImage() {
  IsoImage image;
  image.root.children = {IsoFile("A.TXT;1", "a")};
  return WriteImage(image);
}

TEST(SpecialFiles, ImageThatIsAFifo) {
  TempDir dir;
  MakeFifo(dir / "game.iso");
  EXPECT_EQ(TORVA_OpenFile((dir / "game.iso").c_str()), RESULT_OPEN_FAILED);
  TORVA_CloseFile();
}

TEST(SpecialFiles, SheetThatIsAFifo) {
  TempDir dir;
  WriteFile(dir / "game.bin", SmallImage());
  MakeFifo(dir / "game.cue");
  EXPECT_EQ(TORVA_OpenFile((dir / "game.cue").c_str()), RESULT_OPEN_FAILED);
  TORVA_CloseFile();
  // Beside the data file it passed over: the data file opens as a plain image.
  EXPECT_EQ(TORVA_OpenFile((dir / "game.bin").c_str()), RESULT_OK);
  TORVA_CloseFile();
}

TEST(SpecialFiles, DataFileThatIsAFifo) {
  TempDir dir;
  MakeFifo(dir / "game.bin");
  WriteFile(dir / "game.cue", "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
  EXPECT_EQ(TORVA_OpenFile((dir / "game.cue").c_str()), RESULT_OPEN_FAILED);
  TORVA_CloseFile();
}

TEST(SpecialFiles, Device) {
  EXPECT_EQ(TORVA_OpenFile("/dev/null"), RESULT_OPEN_FAILED);
  TORVA_CloseFile();
}

}  // namespace
}  // namespace torva_test
