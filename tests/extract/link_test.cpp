// Links found in the destination are never followed: one at a file's place
// counts as an existing file and is never written through; one at a
// folder's place gets every file below it refused. The destination itself
// may be a link. And no name of the image is more on disk than a name:
// a '\' is no separator, a device name no device.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ExtractFixture.h"
#include "extract/OutputName.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

namespace fs = std::filesystem;

class Links : public CExtractTest {
 protected:
  void SetUp() override {
    AddFile("A.TXT", "new a");
    AddFile("docs/B.TXT", "new b");
    AddFile("docs/sub/C.TXT", "new c");
    BuildImage();
    MakeDirs(Elsewhere());
    WriteFile(Elsewhere() + "/victim", "victim");
    m_before = FolderListing(Elsewhere());
  }
  std::string Elsewhere() const { return m_dir / "elsewhere"; }
  void Link(const std::string& target, const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); }

  std::string m_before;
};

struct LinkCase {
  const char* pszCase;
  const char* pszTarget;  // relative to the destination
  int32_t nAnswer;        // to the existence question
};

class FileLinks : public Links, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FileLinks, CountAsExistingAndAreNeverWrittenThrough) {
  const LinkCase& c = GetParam();
  Link(c.pszTarget, Out("A.TXT"));
  m_host.SetRule([&c](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? c.nAnswer : 0; });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  const std::vector<CallbackCall> calls = m_host.CallsFor("A.TXT");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().nCode, EXTRACT_EXISTS);
  EXPECT_EQ(FolderListing(Elsewhere()), m_before);
  EXPECT_FALSE(Exists(Elsewhere() + "/planted"));
  // Replaced, the link gives way to the file itself; where it cannot, the
  // creation is refused and reported.
  const bool bLinkStays = fs::is_symlink(Out("A.TXT"));
  if (c.nAnswer == ANSWER_SKIP) {
    EXPECT_TRUE(bLinkStays);
    EXPECT_EQ(calls.size(), 1u);
  } else if (bLinkStays) {
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_GT(calls[1].nCode, 0);
  } else {
    EXPECT_EQ(ReadFile(Out("A.TXT")), "new a");
  }
  EXPECT_EQ(ReadFile(Out("docs/sub/C.TXT")), "new c");
}

INSTANTIATE_TEST_SUITE_P(Targets, FileLinks,
                         ::testing::Values(LinkCase{"DanglingReplaced", "../elsewhere/planted", 0},
                                           LinkCase{"ToAFileReplaced", "../elsewhere/victim",
                                                    ANSWER_OVERWRITE_EXISTING},
                                           LinkCase{"ToAFileSkipped", "../elsewhere/victim", ANSWER_SKIP}),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return param.param.pszCase; });

TEST_F(Links, FilesBelowALinkedFolderAreRefused) {
  for (const char* pszTarget : {"../elsewhere", "../nowhere"}) {
    SCOPED_TRACE(pszTarget);
    fs::remove_all(Dest());
    MakeDirs(Dest());
    m_host.m_calls.clear();
    Link(pszTarget, Out("docs"));
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(m_host.CallsFor("B.TXT").size(), 1u);
    EXPECT_EQ(m_host.CallsFor("C.TXT").size(), 1u);
    EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 2);
    EXPECT_EQ(FolderListing(Elsewhere()), m_before);
    EXPECT_FALSE(Exists(m_dir / "nowhere"));
    EXPECT_EQ(ReadFile(Out("A.TXT")), "new a");
  }
}

// A link at a folder's place deeper down is no more followed than one just
// below the destination: what lies above it is written, nothing below.
TEST_F(Links, ALinkDeeperDownRefusesWhatIsBelowIt) {
  MakeDirs(Out("docs"));
  Link("../../elsewhere", Out("docs/sub"));
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("docs/B.TXT")), "new b");
  ASSERT_EQ(m_host.CallsFor("C.TXT").size(), 1u);
  EXPECT_EQ(m_host.CallsFor("C.TXT").front().nCode, EXTRACT_UNSAFE_PATH);
  EXPECT_EQ(FolderListing(Elsewhere()), m_before);
}

// The folder the walk is in is swapped for a link between two calls (the
// callback of its first file makes the swap): what follows is still made in
// the folder that was entered, now under its new name, and nothing where
// the link leads.
TEST_F(Links, AFolderSwappedForALinkMidWayIsNotFollowed) {
  m_host.SetRule([&](const CallbackCall& call) {
    if (call.name == "B.TXT" && call.nCode == EXTRACT_PROGRESS && call.nBytesDone == 0) {
      std::filesystem::rename(Out("docs"), Out("moved"));
      Link("../elsewhere", Out("docs"));
    }
    return 0;
  });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("moved/B.TXT")), "new b");
  EXPECT_EQ(ReadFile(Out("moved/sub/C.TXT")), "new c");
  EXPECT_EQ(FolderListing(Elsewhere()), m_before);
  EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 0);
}

// Deeper than the folders a walk holds open at once, a folder let go is
// opened again from the one below it on the way back, and only when it is
// still the folder that was left: one that is no longer above it (the
// folder below was moved away meanwhile) refuses what is left of it.
TEST(DeepLinks, AFolderLetGoAndMovedMeanwhileRefusesTheRest) {
  TempDir dir;
  IsoNode chain = IsoDir("D", {IsoFile("LEAF;1", "leaf")});
  for (int n = 0; n < 80; ++n) chain = IsoDir("D", {chain});
  IsoImage image;
  // The tree lists the later directory of the path table first: the deep
  // one, B, is walked before A.
  image.root.children = {IsoDir("TOP", {IsoDir("A", {IsoFile("AFTER;1", "after")}), IsoDir("B", {chain})})};
  WriteFile(dir / "deep.iso", WriteImage(image));
  CRecordingHost host;
  host.SetRule([&](const CallbackCall& call) {
    if (call.name == "LEAF" && call.nCode == EXTRACT_PROGRESS && call.nBytesDone == 0)
      std::filesystem::rename(dir / "out/TOP/B", dir / "out/B.moved");
    return 0;
  });
  MakeDirs(dir / "out");
  ASSERT_EQ(TORVA_OpenFile((dir / "deep.iso").c_str()), RESULT_OK);
  ASSERT_EQ(TORVA_ExtractISO(nullptr, (dir / "out/").c_str(), nullptr, 1, &CRecordingHost::Callback), RESULT_OK);
  TORVA_CloseFile();
  ASSERT_EQ(host.CallsFor("AFTER").size(), 1u);
  EXPECT_EQ(host.CallsFor("AFTER").front().nCode, EXTRACT_UNSAFE_PATH);
  EXPECT_FALSE(Exists(dir / "out/TOP/A/AFTER"));
  std::string leaf = dir / "out/B.moved";
  for (int n = 0; n < 81; ++n) leaf += "/D";
  EXPECT_EQ(ReadFile(leaf + "/LEAF"), "leaf");
}

TEST_F(Links, TheDestinationMayBeALink) {
  Link("out", m_dir / "linked");
  ASSERT_EQ(Extract(nullptr, m_dir / "linked/"), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(EXTRACT_UNSAFE_PATH), 0);
  EXPECT_EQ(ReadFile(Out("docs/sub/C.TXT")), "new c");
}

// Joliet allows '\' in a name; a file and a folder so named are extracted
// under '_', and the host still hears the image's name.
using BackslashNames = CExtractTest;

TEST_F(BackslashNames, BecomeUnderscoresOnDisk) {
  IsoImage image;
  image.bJoliet = true;
  IsoNode folder = IsoDir("D", {IsoFile("F;1", "inside")});
  folder.jolietName = Ucs2Be("x\\y");
  IsoNode file = IsoFile("B;1", "slash");
  file.jolietName = Ucs2Be("back\\slash.txt");
  image.root.children = {file, folder};
  WriteFile(ImagePath(), WriteImage(image));
  OpenImage(ImagePath());
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("back_slash.txt")), "slash");
  EXPECT_EQ(ReadFile(Out("x_y/F")), "inside");
  EXPECT_EQ(m_host.Started(), (std::vector<std::string>{"back\\slash.txt", "F"}));
}

// Names this system would refuse or read otherwise, as xorriso keeps them
// in a Joliet tree (it turns ':', '*' and control characters into '_'
// itself): each file lands under its safe form with its bytes, and the host
// hears the image's name. "CON" and "_CON" share the safe form under the
// Windows rules, where the second meets the existence question.
using WindowsNames = CExtractTest;

std::string Safe(const std::string& ascii) {
  const std::u16string safe = SafeOutputName(std::u16string(ascii.begin(), ascii.end()));
  return std::string(safe.begin(), safe.end());
}

TEST_F(WindowsNames, LandUnderTheirSafeForms) {
  const std::vector<std::string> names = {"CON", "CON.txt", "NUL", "_CON", "nul.h", "q<>\"|", "sp ", "x."};
  for (const std::string& name : names) AddFile(name, name);
  AddFile("PRN./in", "in");
  BuildImage();
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_SKIP : 0; });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  std::vector<std::string> started = m_host.Started();
  // Of the pair, the one extracted first keeps the place where they meet;
  // the other, skipped, never starts.
  const bool bMeet = Safe("CON") == Safe("_CON");
  const bool bPlainFirst =
      std::find(started.begin(), started.end(), "CON") < std::find(started.begin(), started.end(), "_CON");
  const std::string second = bPlainFirst ? "_CON" : "CON";
  std::vector<std::string> expected = names;
  expected.push_back("in");
  if (bMeet) expected.erase(std::find(expected.begin(), expected.end(), second));
  std::sort(started.begin(), started.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name == second && bMeet) continue;
    EXPECT_EQ(ReadFile(Out(Safe(name))), name);
  }
  EXPECT_EQ(ReadFile(Out(Safe("PRN.") + "/in")), "in");
  const std::vector<CallbackCall> calls = m_host.CallsFor(second);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().nCode == EXTRACT_EXISTS, bMeet);
}

}  // namespace
}  // namespace torva_test
