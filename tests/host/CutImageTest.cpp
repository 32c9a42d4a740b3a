// An image cut short, as a download that stopped leaves it: list, info and
// extract show and extract what it holds, say how much of its volume is
// missing, and exit 1; a whole image, or one written for a later session
// start, says nothing of the kind. Folders past the end are named.
#include <gtest/gtest.h>

#include <algorithm>

#include "HostRun.h"
#include "support/Containers.h"
#include "support/TestSupport.h"
#include "support/UdfWriter.h"

using namespace torva_test;

namespace {

class CutImage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 40; ++n) {
      MakeDirs(m_dir / ("src/d" + std::to_string(n)));
      WriteFile(m_dir / ("src/d" + std::to_string(n) + "/f.bin"), Pattern(20000, n));
    }
    MakeIso(m_dir / "src", m_dir / "whole.iso", {}, "genisoimage");
    m_whole = ReadFile(m_dir / "whole.iso");
  }

  std::string Message(const std::string& name, size_t nHeld, size_t nTotal) const {
    return "torva: " + name + " is cut short: it ends at " + Grouped(nHeld) + " bytes of the " + Grouped(nTotal) +
           " its volume takes\n";
  }

  // The bytes a cut image's message says its volume takes, checked to lie
  // past the cut and within the whole image.
  void ExpectCutShort(const std::string& image, size_t nCut, size_t nWhole) const {
    const std::string head = "torva: " + image + " is cut short: it ends at " + Grouped(nCut) + " bytes of the ";
    for (const char* pszCommand : {"list ", "info ", "extract -o out "}) {
      const CHostResult result = RunHost(m_dir, pszCommand + ShellQuote(image));
      EXPECT_EQ(result.nStatus, 1) << pszCommand;
      const size_t nAt = result.err.find(head);
      ASSERT_NE(nAt, std::string::npos) << pszCommand << "\n" << result.err;
      std::string total = result.err.substr(nAt + head.size());
      total = total.substr(0, total.find(' '));
      total.erase(std::remove(total.begin(), total.end(), ','), total.end());
      EXPECT_GT(std::stoull(total), nCut) << pszCommand;
      EXPECT_LE(std::stoull(total), nWhole) << pszCommand;
    }
  }

  static std::string Grouped(size_t nValue) {
    std::string digits = std::to_string(nValue), out;
    for (size_t i = 0; i < digits.size(); ++i)
      out += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
    return out;
  }

  void ExpectWhole(const std::string& image) const {
    const CHostResult whole = RunHost(m_dir, "list " + ShellQuote(image));
    EXPECT_EQ(whole.nStatus, 0) << image;
    EXPECT_EQ(whole.err, "") << image;
  }

  TempDir m_dir;
  std::string m_whole;
};

TEST_F(CutImage, EveryCommandSaysSoAndExitsOne) {
  for (Container kind : {Container::Plain, Container::RawMode1, Container::RawMode2Form1, Container::Headered}) {
    SCOPED_TRACE(NameOf(kind));
    const std::string wrapped = Wrap(m_whole, kind);
    // Inside the directories, then inside a file.
    for (size_t nBlocks : {30u, 200u}) {
      const size_t nCut = UserDataOffset(kind, nBlocks) + 10;
      WriteFile(m_dir / "sample.iso", wrapped.substr(0, nCut));
      const std::string expected = Message("sample.iso", nCut, wrapped.size());
      for (const char* pszCommand : {"list sample.iso", "info sample.iso", "extract sample.iso -o out"}) {
        const CHostResult result = RunHost(m_dir, pszCommand);
        EXPECT_EQ(result.nStatus, 1) << pszCommand;
        EXPECT_NE(result.err.find(expected), std::string::npos) << pszCommand << "\n" << result.err;
      }
      // What the image holds is still shown.
      EXPECT_NE(RunHost(m_dir, "list sample.iso").out.find("D0/"), std::string::npos);
    }
    WriteFile(m_dir / "sample.iso", wrapped);
    const CHostResult whole = RunHost(m_dir, "list sample.iso");
    EXPECT_EQ(whole.nStatus, 0);
    EXPECT_EQ(whole.err, "");
  }
}

TEST_F(CutImage, FoldersPastTheEndAreNamed) {
  WriteFile(m_dir / "sample.iso", m_whole.substr(0, 30 * 2048));
  const CHostResult result = RunHost(m_dir, "extract sample.iso -o out");
  EXPECT_EQ(result.nStatus, 1);
  EXPECT_NE(result.err.find("torva: out/D39/: the image ends before this folder's contents\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(" left without their contents\n"), std::string::npos) << result.err;
}

TEST_F(CutImage, ImageForALaterSessionIsWhole) {
  MakeIso(m_dir / "src", m_dir / "later.iso", {"-C", "0,300"}, "genisoimage");
  WriteFile(m_dir / "later.bin", WrapMode1(ReadFile(m_dir / "later.iso"), 300));
  for (const char* pszImage : {"later.iso", "later.bin"}) {
    const CHostResult result = RunHost(m_dir, std::string("list ") + pszImage);
    EXPECT_EQ(result.nStatus, 0) << pszImage;
    EXPECT_EQ(result.err, "") << pszImage;
    EXPECT_NE(result.out.find("D39/F.BIN"), std::string::npos) << pszImage;
  }
}

// The data file a sheet names, cut inside the directories and inside a
// file: the data file is named, with the bytes its volume takes.
TEST_F(CutImage, SheetDataFileSaysSo) {
  const std::string raw = WrapMode1(m_whole);
  WriteFile(m_dir / "game.cue", "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
  for (size_t nBlocks : {30u, 200u}) {
    const size_t nCut = UserDataOffset(Container::RawMode1, nBlocks) + 10;
    WriteFile(m_dir / "game.bin", raw.substr(0, nCut));
    const std::string expected = Message("game.bin", nCut, raw.size());
    for (const char* pszCommand : {"list game.cue", "info game.cue", "extract game.cue -o out", "list game.bin"}) {
      const CHostResult result = RunHost(m_dir, pszCommand);
      EXPECT_EQ(result.nStatus, 1) << pszCommand;
      EXPECT_NE(result.err.find(expected), std::string::npos) << pszCommand << "\n" << result.err;
    }
  }
  WriteFile(m_dir / "game.bin", raw);
  ExpectWhole("game.cue");
}

// A UDF volume without ISO 9660 descriptors, of our writer and of mkudffs:
// its partition reaches past the cut.
TEST_F(CutImage, UdfVolumeSaysSo) {
  UdfImage image;
  image.root.children = {UdfFile("big.bin", Pattern(600000, 3)), UdfFile("small.txt", "small")};
  const std::string udf = WriteUdfImage(image);
  // Inside the big file, which lies last.
  const size_t nCut = udf.size() - 100 * 2048 + 10;
  WriteFile(m_dir / "udf.img", udf.substr(0, nCut));
  ExpectCutShort("udf.img", nCut, udf.size());
  WriteFile(m_dir / "udf.img", udf);
  ExpectWhole("udf.img");

  if (torva_test::Run("mkudffs --new-file --media-type=hd --blocksize=2048 " + ShellQuote(m_dir / "empty.udf") +
                      " 2000 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mkudffs was not installed";
  ExpectWhole("empty.udf");
  const std::string empty = ReadFile(m_dir / "empty.udf");
  WriteFile(m_dir / "empty.udf", empty.substr(0, 1000 * 2048));
  ExpectCutShort("empty.udf", 1000 * 2048, empty.size());
}

}  // namespace
