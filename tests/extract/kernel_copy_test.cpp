// Files of a plain image are copied by the system in large runs where it
// can, and read a buffer at a time into the write buffer where it declines;
// the host cannot tell: the same calls with the same counts in the same
// order, the same bytes on disk after a stop, a short image or a failure,
// as from the same volume in raw sectors, whose user data is read scattered.
#include <filesystem>
#include <functional>

#include "ExtractFixture.h"
#include "platform/FaultInjection.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

constexpr uint32_t B = 2048;
// Three runs of the system's copy and a bit.
constexpr uint32_t RUNS_SIZE = 2 * (8u << 20) + 3 * B + 11;
// The image ends this far into RUNS, in its second run.
constexpr uint32_t RUNS_PRESENT = (8u << 20) + 5 * B + 100;

const char* const SMALL_FILES[] = {"EMPTY", "TINY", "EDGE", "ODD"};
const size_t SMALL_SIZES[] = {0, 1, B, 5 * B + 7};

IsoImage MakeImage() {
  IsoImage image;
  for (size_t n = 0; n < 4; ++n)
    image.root.children.push_back(IsoFile(std::string(SMALL_FILES[n]) + ";1", Pattern(SMALL_SIZES[n], unsigned(n))));
  image.root.children.push_back(IsoFile("RUNS;1", Pattern(RUNS_SIZE, 7)));
  return image;
}

// One line per call: what the host sees of an extraction.
std::string CallText(const std::vector<CallbackCall>& calls) {
  std::string text;
  for (const CallbackCall& call : calls)
    text += call.name + " " + std::to_string(call.nBytesDone) + " " + std::to_string(call.nCode) + "\n";
  return text;
}

class KernelCopy : public CExtractTest {
 protected:
  void SetUp() override {
    IsoPlacement placement;
    m_image = WriteImage(MakeImage(), &placement);
    m_nRunsBlock = placement.fileExtents.at("RUNS;1");
    WriteImages(m_image.size());
  }
  // The plain image and its raw Mode 1 wrapping, both cut after nPlain
  // bytes of the plain one.
  void WriteImages(size_t nPlain) {
    WriteFile(ImagePath(), m_image.substr(0, nPlain));
    const size_t nRaw = UserDataOffset(Container::RawMode1, nPlain / B) + nPlain % B;
    WriteFile(RawPath(), Wrap(m_image, Container::RawMode1).substr(0, nRaw));
  }
  std::string RawPath() const { return m_dir / "raw.bin"; }

  struct Outcome {
    int32_t nResult;
    std::string calls;
    std::string runs;  // what RUNS holds on disk
    std::string listing;
  };

  enum Way { KERNEL, THROUGH_BUFFER, RAW_SECTORS, WAYS };

  // The same extraction the three ways; the first way's outcome, once the
  // others are checked against it.
  Outcome ThreeWays(
      const char* pszItem, const std::function<void()>& arm = [] {}) {
    Outcome outcomes[WAYS];
    for (int nWay = KERNEL; nWay < WAYS; ++nWay) {
      std::filesystem::remove_all(Dest());
      MakeDirs(Dest());
      OpenImage(nWay == RAW_SECTORS ? RawPath() : ImagePath());
      ItemRecord* pItem = *pszItem ? Item(pszItem) : nullptr;
      m_host.m_calls.clear();
      platform::ResetFaults();
      platform::RefuseKernelCopies(nWay == THROUGH_BUFFER);
      arm();
      outcomes[nWay].nResult = Extract(pItem);
      platform::ResetFaults();
      outcomes[nWay].calls = CallText(m_host.m_calls);
      outcomes[nWay].runs = Exists(Out("RUNS")) ? ReadFile(Out("RUNS")) : "(none)";
      outcomes[nWay].listing = FolderListing(Dest());
    }
    for (int nWay : {THROUGH_BUFFER, RAW_SECTORS}) {
      SCOPED_TRACE(nWay == THROUGH_BUFFER ? "through the write buffer" : "raw sectors");
      EXPECT_EQ(outcomes[nWay].nResult, outcomes[KERNEL].nResult);
      EXPECT_EQ(outcomes[nWay].calls, outcomes[KERNEL].calls);
      EXPECT_EQ(outcomes[nWay].listing, outcomes[KERNEL].listing);
      EXPECT_TRUE(outcomes[nWay].runs == outcomes[KERNEL].runs)
          << outcomes[nWay].runs.size() << " against " << outcomes[KERNEL].runs.size();
    }
    return outcomes[KERNEL];
  }

  std::string m_image;
  uint32_t m_nRunsBlock = 0;
};

TEST_F(KernelCopy, SameCallsAndBytesEveryWay) {
  const Outcome outcome = ThreeWays("");
  EXPECT_EQ(outcome.nResult, RESULT_OK);
  EXPECT_TRUE(outcome.runs == Pattern(RUNS_SIZE, 7));
  for (size_t n = 0; n < 4; ++n) EXPECT_EQ(ReadFile(Out(SMALL_FILES[n])), Pattern(SMALL_SIZES[n], unsigned(n)));
  // Start, after blocks 1, 6, 11, ..., and the end.
  const size_t nBlocks = (RUNS_SIZE + B - 1) / B;
  EXPECT_EQ(m_host.CallsFor("RUNS").size(), 2 + (nBlocks - 2) / 5 + 1);
}

// A stop in a progress call leaves the file as long as that call said,
// whether the call came at the start, inside or at the end of a run copied
// ahead (the first run ends with block 4096, the 820th progress call), or
// was the end call.
TEST_F(KernelCopy, StopLeavesTheFileWhereTheCallSaid) {
  for (size_t nStopAt : {1, 2, 819, 820, 821, 1639, 1640}) {
    SCOPED_TRACE(nStopAt);
    uint32_t nSaid = 0;
    const Outcome outcome = ThreeWays("RUNS", [&] {
      m_host.SetRule([&, nStopAt, nCount = size_t{0}](const CallbackCall& call) mutable {
        if (++nCount != nStopAt + 1) return 0;
        nSaid = call.nBytesDone;
        return ANSWER_STOP;
      });
    });
    m_host.SetRule([](const CallbackCall&) { return 0; });
    EXPECT_EQ(outcome.runs.size(), nSaid);
    EXPECT_TRUE(outcome.runs == Pattern(RUNS_SIZE, 7).substr(0, nSaid));
  }
}

// An image that ends inside a run: what it holds is on disk, the host hears
// how much and then why the rest is missing.
TEST_F(KernelCopy, ImageEndingInsideARun) {
  WriteImages(size_t{m_nRunsBlock} * B + RUNS_PRESENT);
  const Outcome outcome = ThreeWays("RUNS");
  EXPECT_TRUE(outcome.runs == Pattern(RUNS_PRESENT, 7));
  EXPECT_EQ(m_host.m_calls.back().nCode, EIO);
}

// A failure armed for the n-th operation of the copy through memory strikes
// the run at the same block, with the blocks before it on disk.
TEST_F(KernelCopy, FailuresStrikeAtTheSameBlock) {
  struct Case {
    platform::FileOp op;
    long nAt;
  };
  for (const Case& c : {Case{platform::FileOp::Write, 1}, Case{platform::FileOp::Write, 4100},
                        Case{platform::FileOp::Read, 4097}, Case{platform::FileOp::Seek, 6000}}) {
    SCOPED_TRACE(static_cast<int>(c.op) * 100000 + c.nAt);
    const Outcome outcome = ThreeWays("RUNS", [&] { platform::FailNthOperation(c.op, c.nAt); });
    EXPECT_EQ(outcome.nResult, RESULT_BAD_IMAGE);
    EXPECT_EQ(outcome.runs.size(), (c.nAt - 1) * B);
  }
}

}  // namespace
}  // namespace torva_test
