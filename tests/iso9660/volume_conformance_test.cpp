// Reading the volume where an image ends just behind the structures it
// needs: what stands in the image is read, and only a set that really runs
// past the end is refused.
#include <gtest/gtest.h>

#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Everything but the descriptors lies in front of block 16, so the image
// can end inside the terminator's block.
IsoImage EverythingInFront() {
  IsoImage image;
  IsoNode dir = IsoDir("DIR", {IsoFile("FILE.TXT;1", "data")});
  dir.extent = 5;
  dir.children[0].extent = 6;
  image.root.extent = 4;
  image.root.children = {dir};
  image.primaryTable.block = 3;
  image.descriptors = {{1, IsoDescriptor::PRIMARY_TREE, true, {}}, {255, IsoDescriptor::NO_TREE, true, {}}};
  return image;
}

TEST(ShortImage, TerminatorCutShortStillEndsTheSet) {
  const std::string full = WriteImage(EverythingInFront());
  TempDir dir;
  // The type byte alone, the standard identifier with it, all but one byte.
  for (size_t nKept : {size_t{1}, size_t{7}, size_t{2047}}) {
    SCOPED_TRACE(nKept);
    WriteFile(dir / "cut.iso", full.substr(0, 17 * 2048 + nKept));
    OpenedImage opened(dir / "cut.iso");
    ASSERT_EQ(opened.Result(), RESULT_OK);
    EXPECT_EQ(ListTree(), "DIR D 2048 2021-06-15 12:30:45 ------x-\nDIR/FILE.TXT F 4 2021-06-15 12:30:45 --------\n");
  }
  // A descriptor before the terminator that the image lacks in part is
  // still a set running past the end.
  WriteFile(dir / "cut.iso", full.substr(0, 16 * 2048 + 2047));
  OpenedImage opened(dir / "cut.iso");
  EXPECT_EQ(opened.Result(), RESULT_BAD_IMAGE);
}

}  // namespace
