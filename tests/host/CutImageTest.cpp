// An image cut short, as a download that stopped leaves it: list, info and
// extract show and extract what it holds, say how much of its volume is
// missing, and exit 1; a whole image, or one written for a later session
// start, says nothing of the kind. Folders past the end are named.
#include <gtest/gtest.h>

#include "HostRun.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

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
    auto grouped = [](size_t nValue) {
      std::string digits = std::to_string(nValue), out;
      for (size_t i = 0; i < digits.size(); ++i)
        out += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
      return out;
    };
    return "torva: " + name + " is cut short: it ends at " + grouped(nHeld) + " bytes of the " + grouped(nTotal) +
           " its volume takes\n";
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

}  // namespace
