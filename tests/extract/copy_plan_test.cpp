// The course of a file copy: its steps follow the blocks of each piece, the
// host hears of steps 1, 6, 11, ... and of the end, and a run of the
// system's copy covers whole steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/CopyPlan.h"
#include "platform/FileIo.h"

namespace {

constexpr uint32_t B = 2048;

CPiece Data(uint32_t nBlock, uint32_t nLength, uint16_t nOffset = 0) { return CPiece{nBlock, nLength, nOffset, 0, 0}; }

// "block+offset:length" per step, "P" or "E" after those the host hears of.
std::string Walk(uint64_t nTotal, const std::vector<CPiece>& pieces) {
  CCopyCourse course(nTotal);
  std::string text;
  for (const CPiece& piece : pieces) {
    course.BeginPiece(piece, B);
    while (course.InPiece()) {
      text += std::to_string(course.GetBlock()) + "+" + std::to_string(course.GetOffset()) + ":" +
              std::to_string(course.StepLength());
      const CCopyCourse::Call call = course.Step(course.StepLength());
      text += call == CCopyCourse::PROGRESS_CALL ? "P " : call == CCopyCourse::END_CALL ? "E " : " ";
    }
  }
  return text;
}

TEST(CopyCourse, StepsFollowTheBlocksOfEachPiece) {
  struct Case {
    uint64_t nTotal;
    std::vector<CPiece> pieces;
    const char* pszSteps;
  } cases[] = {
      {1, {Data(20, 1)}, "20+0:1E "},
      {B, {Data(20, B)}, "20+0:2048E "},
      {6 * B + 1, {Data(20, 6 * B + 1)}, "20+0:2048P 21+0:2048 22+0:2048 23+0:2048 24+0:2048 25+0:2048P 26+0:1E "},
      // Data inside a block, and an offset beyond the first block.
      {5000, {Data(20, 5000, 100)}, "20+100:1948P 21+0:2048 22+0:1004E "},
      {10, {Data(20, 10, B + 5)}, "21+5:10E "},
      // Pieces that end inside a block; the count of steps goes on across them.
      {B + 300, {Data(20, 300), Data(40, B)}, "20+0:300P 40+0:2048E "},
      // The file ends before its pieces do: no step beyond it.
      {100, {Data(20, B), Data(40, B)}, "20+0:100E "},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.nTotal, c.pieces), c.pszSteps) << c.pszSteps;
}

TEST(CopyCourse, RunsCoverWholeSteps) {
  CCopyCourse course(100 * B);
  course.BeginPiece(Data(20, 100 * B, 100), B);
  // The first step is 1948 bytes; then whole blocks up to the limit.
  EXPECT_EQ(course.RunLength(10 * B), 1948u + 9 * B);
  EXPECT_EQ(course.RunLength(1000), 1948u);
  EXPECT_EQ(course.RunLength(1u << 30), 100u * B);
  EXPECT_EQ(course.StepsIn(0), 0u);
  EXPECT_EQ(course.StepsIn(1), 1u);
  EXPECT_EQ(course.StepsIn(1948), 1u);
  EXPECT_EQ(course.StepsIn(1949), 2u);
  EXPECT_EQ(course.StepsIn(1948 + B), 2u);
}

// A step cut short by the end of the image counts what it got and is not
// told as progress: the host hears of it with the end of the image.
TEST(CopyCourse, ShortStepCountsWhatArrived) {
  CCopyCourse course(10 * B);
  course.BeginPiece(Data(20, 10 * B), B);
  EXPECT_EQ(course.Step(B), CCopyCourse::PROGRESS_CALL);
  EXPECT_EQ(course.Step(700), CCopyCourse::NO_CALL);
  EXPECT_EQ(course.GetDone(), B + 700u);
  EXPECT_EQ(course.GetReported(), B);
}

// Form 2 steps of a Mode 2 track hold 2324 bytes.
TEST(CopyCourse, StepsOfForm2Pieces) {
  CCopyCourse course(5000);
  course.BeginPiece(Data(20, 5000), 2324);
  EXPECT_EQ(course.StepLength(), 2324u);
  EXPECT_EQ(course.RunLength(4000), 2324u);
  EXPECT_EQ(course.RunLength(5000), 5000u);
}

TEST(CopyCourse, OnlySectorsOfUserDataAloneAreContiguous) {
  EXPECT_TRUE(IsContiguous(CSectorLayout{B, 0, B, NO_SUBHEADER}, B));
  EXPECT_FALSE(IsContiguous(CSectorLayout{2352, 16, B, NO_SUBHEADER}, B));
  EXPECT_FALSE(IsContiguous(CSectorLayout{2336, 8, B, 0}, B));
  EXPECT_FALSE(IsContiguous(CSectorLayout{2336, 8, B, 0}, 2324));
  EXPECT_FALSE(IsContiguous(CSectorLayout{2049, 1, B, NO_SUBHEADER}, B));
}

// User data between a header and a tail that one scattered read steps over.
TEST(CopyCourse, UserDataBetweenHeadersIsScattered) {
  EXPECT_TRUE(IsScattered(CSectorLayout{2352, 16, B, NO_SUBHEADER}, B));
  EXPECT_TRUE(IsScattered(CSectorLayout{2448, 16, B, NO_SUBHEADER}, B));
  EXPECT_TRUE(IsScattered(CSectorLayout{2352, 24, B, 16}, 2324));
  EXPECT_TRUE(IsScattered(CSectorLayout{2336, 8, B, 0}, 2324));
  EXPECT_FALSE(IsScattered(CSectorLayout{2352, 400, B, NO_SUBHEADER}, B));
  EXPECT_FALSE(IsScattered(CSectorLayout{B + platform::os::MAX_GAP + 1, 16, B, NO_SUBHEADER}, B));
}

}  // namespace
