// Output files that exist already: the question, each answer, and the
// standing answers that hold for the rest of one extraction only.
#include "ExtractFixture.h"

namespace torva_test {
namespace {

// The top's files come before its subdirectories; "aa" and "later" sort
// on either side of "sub", so one of them follows it in the walk.
const char* const FILES[] = {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "later/e.txt", "aa/f.txt"};

class ExistingFiles : public CExtractTest {
 protected:
  void SetUp() override {
    for (const char* pszFile : FILES) AddFile(pszFile, std::string("new ") + pszFile);
    BuildImage();
  }
  void PlaceOld(const std::string& relPath) {
    MakeDirs(Out(relPath.substr(0, relPath.find_last_of('/') + 1)));
    WriteFile(Out(relPath), "old " + relPath);
  }
  // One letter per file of FILES: o old, n new, - absent.
  std::string State() {
    std::string state;
    for (const char* pszFile : FILES) {
      const std::string path = Out(pszFile);
      state += !Exists(path) ? '-' : ReadFile(path).rfind("old", 0) == 0 ? 'o' : 'n';
    }
    return state;
  }
  void AnswerQuestionsWith(int32_t nAnswer) {
    m_host.SetRule([nAnswer](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? nAnswer : 0; });
  }
};

const char* const TOP_PAIR[] = {"a.txt", "b.txt"};
const char* const SUB_PAIR[] = {"sub/c.txt", "sub/d.txt"};

struct AnswerCase {
  bool bAtTop;  // the two existing files: a.txt and b.txt, or sub/c.txt and sub/d.txt
  int32_t nAnswer;
  int nQuestions;
  const char* pszState;
};

class EachAnswer : public ExistingFiles, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EachAnswer, ActsOnFileAndDirectory) {
  const AnswerCase& c = GetParam();
  for (const char* pszFile : c.bAtTop ? TOP_PAIR : SUB_PAIR) PlaceOld(pszFile);
  AnswerQuestionsWith(c.nAnswer);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(State(), c.pszState);
  EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), c.nQuestions);
  for (const CallbackCall& call : m_host.m_calls) {
    if (call.nCode == EXTRACT_EXISTS) {
      EXPECT_EQ(call.nBytesDone, 0u) << call.name;
    }
  }
}

// 5000 at the top ends the chosen item's walk before its subdirectories;
// 5000 in "sub" ends only "sub", and "later" is still extracted.
INSTANTIATE_TEST_SUITE_P(
    Answers, EachAnswer,
    ::testing::Values(AnswerCase{true, ANSWER_SKIP, 2, "oonnnn"}, AnswerCase{true, ANSWER_SKIP_EXISTING, 1, "oonnnn"},
                      AnswerCase{true, ANSWER_OVERWRITE_EXISTING, 1, "nnnnnn"},
                      AnswerCase{true, ANSWER_STOP, 1, "oo----"}, AnswerCase{true, 3000, 2, "nnnnnn"},
                      AnswerCase{false, ANSWER_SKIP, 2, "nnoonn"}, AnswerCase{false, ANSWER_SKIP_EXISTING, 1, "nnoonn"},
                      AnswerCase{false, ANSWER_OVERWRITE_EXISTING, 1, "nnnnnn"},
                      AnswerCase{false, ANSWER_STOP, 1, "nnoonn"}, AnswerCase{false, 0, 2, "nnnnnn"}));

// A standing answer given at the top covers every directory of that
// extraction, and the next extraction asks again.
TEST_F(ExistingFiles, StandingAnswersLastOneExtraction) {
  for (const char* pszFile : FILES) PlaceOld(pszFile);

  AnswerQuestionsWith(ANSWER_SKIP_EXISTING);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(State(), "oooooo");
  EXPECT_EQ(m_host.m_calls.size(), 1u);

  m_host.m_calls.clear();
  AnswerQuestionsWith(ANSWER_OVERWRITE_EXISTING);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(State(), "nnnnnn");
  EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), 1);
  EXPECT_EQ(m_host.Started().size(), 6u);

  m_host.m_calls.clear();
  AnswerQuestionsWith(ANSWER_SKIP);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), 6);
  EXPECT_EQ(m_host.m_calls.size(), 6u);
}

// The standing answers also end with an extraction of a single file.
TEST_F(ExistingFiles, SingleFileAsksAfterStandingAnswer) {
  PlaceOld("sub/c.txt");
  AnswerQuestionsWith(ANSWER_SKIP_EXISTING);
  ASSERT_EQ(Extract(Item("sub"), DestText() + "sub/"), RESULT_OK);
  ASSERT_EQ(m_host.CountOf(EXTRACT_EXISTS), 1);
  AnswerQuestionsWith(0);
  ASSERT_EQ(Extract(Item("sub/c.txt"), DestText() + "sub"), RESULT_OK);
  EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), 2);
  EXPECT_EQ(ReadFile(Out("sub/c.txt")), "new sub/c.txt");
}

}  // namespace
}  // namespace torva_test
