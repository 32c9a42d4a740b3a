// The image is never an output: a file of the image whose place holds the
// image itself, a second name or hard link of it, or a sheet or a data file
// it is read from, is refused with EXTRACT_IMAGE_FILE whatever the answers,
// the image stays whole and the files after it are extracted.
#include <unistd.h>

#include <filesystem>

#include "ExtractFixture.h"
#include "support/CueImages.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

namespace fs = std::filesystem;

class ImageOutput : public CExtractTest {
 protected:
  // Every existing file is to be replaced.
  void SetUp() override {
    m_host.SetRule(
        [](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_OVERWRITE_EXISTING : 0; });
  }
  std::string Codes(const std::string& name) const {
    std::string codes;
    for (const CallbackCall& call : m_host.CallsFor(name))
      if (call.nCode != EXTRACT_PROGRESS) codes += std::to_string(call.nCode) + " ";
    return codes;
  }
};

TEST_F(ImageOutput, TheImageAndAHardLinkOfItAreRefused) {
  IsoImage image;
  image.root.children = {IsoFile("DISC.ISO;1", "inner"), IsoFile("LINKED;1", "linked"), IsoFile("Z.TXT;1", "z")};
  const std::string bytes = WriteImage(image);
  WriteFile(Out("DISC.ISO"), bytes);
  ASSERT_EQ(link(Out("DISC.ISO").c_str(), Out("LINKED").c_str()), 0);
  OpenImage(Out("DISC.ISO"));
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(Codes("DISC.ISO"), std::to_string(EXTRACT_IMAGE_FILE) + " ");
  EXPECT_EQ(Codes("LINKED"), std::to_string(EXTRACT_IMAGE_FILE) + " ");
  EXPECT_EQ(ReadFile(Out("DISC.ISO")), bytes);
  EXPECT_EQ(ReadFile(Out("Z.TXT")), "z");
  EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), 0) << "no question about a file that is never replaced";
}

// A stop answered to the refusal ends the file's directory, as for a file
// that cannot be created.
TEST_F(ImageOutput, AStopToTheRefusalEndsTheDirectory) {
  IsoImage image;
  image.root.children = {IsoDir("D", {IsoFile("DISC.ISO;1", "inner"), IsoFile("Z.TXT;1", "z")}),
                         IsoFile("A.TXT;1", "a")};
  MakeDirs(Out("D"));
  WriteFile(Out("D/DISC.ISO"), WriteImage(image));
  OpenImage(Out("D/DISC.ISO"));
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_IMAGE_FILE ? ANSWER_STOP : 0; });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  bool bRefused = false;
  for (const CallbackCall& call : m_host.m_calls) {
    bRefused = bRefused || call.nCode == EXTRACT_IMAGE_FILE;
    EXPECT_FALSE(bRefused && call.name == "Z.TXT") << "Z.TXT is begun after the stop";
  }
  EXPECT_TRUE(bRefused);
  EXPECT_EQ(ReadFile(Out("A.TXT")), "a");
}

// A cue sheet and its data file in the destination, both named in the
// image: neither is replaced.
TEST_F(ImageOutput, TheSheetAndItsDataFileAreRefused) {
  IsoImage image;
  image.root.children = {IsoFile("DISC.BIN;1", "bin"), IsoFile("DISC.CUE;1", "cue"), IsoFile("Z.TXT;1", "z")};
  CueTrackPlan track;
  track.mode = "MODE1/2352";
  track.file = "DISC.BIN";
  track.plain = WriteImage(image);
  const std::string sheet = WriteCueImage(Dest(), {track});
  WriteFile(Out("DISC.CUE"), sheet);
  const std::string data = ReadFile(Out("DISC.BIN"));
  OpenImage(Out("DISC.CUE"));
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(Codes("DISC.BIN"), std::to_string(EXTRACT_IMAGE_FILE) + " ");
  EXPECT_EQ(Codes("DISC.CUE"), std::to_string(EXTRACT_IMAGE_FILE) + " ");
  EXPECT_EQ(ReadFile(Out("DISC.BIN")), data);
  EXPECT_EQ(ReadFile(Out("DISC.CUE")), sheet);
  EXPECT_EQ(ReadFile(Out("Z.TXT")), "z");
}

// A copy of the image is no image: it is replaced as any other file.
TEST_F(ImageOutput, ACopyOfTheImageIsReplaced) {
  IsoImage image;
  image.root.children = {IsoFile("COPY.ISO;1", "inner")};
  const std::string bytes = WriteImage(image);
  WriteFile(Out("DISC.ISO"), bytes);
  WriteFile(Out("COPY.ISO"), bytes);
  OpenImage(Out("DISC.ISO"));
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("COPY.ISO")), "inner");
}

}  // namespace
}  // namespace torva_test
