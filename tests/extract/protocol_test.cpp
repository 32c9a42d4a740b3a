// The calls one file's extraction makes to the host, their byte counts and
// what answers to the start and progress calls do.
#include <cstddef>
#include <cstring>
#include <map>

#include "ExtractFixture.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

constexpr uint32_t B = 2048;

struct Call {
  uint32_t nBytesDone;
  int32_t nCode;
  bool operator==(const Call& other) const { return nBytesDone == other.nBytesDone && nCode == other.nCode; }
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "(" << call.nBytesDone << ", " << call.nCode << ")";
}

std::vector<Call> Calls(const CRecordingHost& host, const std::string& name) {
  std::vector<Call> calls;
  for (const CallbackCall& call : host.CallsFor(name)) calls.push_back({call.nBytesDone, call.nCode});
  return calls;
}

struct FileCase {
  const char* pszName;
  uint32_t nSize;
  // The host answers ANSWER_STOP to this call of the file (0: the start
  // call), or -1 for never.
  int nStopAt;
  std::vector<Call> expected;
  // Bytes the output file holds afterwards.
  uint32_t nWritten;
};

const std::vector<FileCase>& FileCases() {
  static const std::vector<FileCase> cases = {
      {"empty", 0, -1, {{0, 0}}, 0},
      {"byte", 1, -1, {{0, 0}, {1, 0}}, 1},
      {"block", B, -1, {{0, 0}, {B, 0}}, B},
      {"block_and_1", B + 1, -1, {{0, 0}, {B, 0}, {B + 1, 0}}, B + 1},
      {"six_blocks", 6 * B, -1, {{0, 0}, {B, 0}, {6 * B, 0}}, 6 * B},
      {"six_and_1000", 6 * B + 1000, -1, {{0, 0}, {B, 0}, {6 * B, 0}, {6 * B + 1000, 0}}, 6 * B + 1000},
      {"eleven_and_1", 11 * B + 1, -1, {{0, 0}, {B, 0}, {6 * B, 0}, {11 * B, 0}, {11 * B + 1, 0}}, 11 * B + 1},
      {"stop_at_start", 3 * B, 0, {{0, 0}}, 0},
      {"stop_at_progress", 3 * B, 1, {{0, 0}, {B, 0}}, B},
      {"stop_at_end", B + 1, 2, {{0, 0}, {B, 0}, {B + 1, 0}}, B + 1},
  };
  return cases;
}

class Protocol : public CExtractTest {};

// One extraction of all the files: each file's calls in order, and the
// answers of one file never reach the next.
TEST_F(Protocol, CallsPerFileFollowTheTable) {
  unsigned nSeed = 1;
  for (const FileCase& file : FileCases()) AddFile(file.pszName, Pattern(file.nSize, nSeed++));
  BuildImage();
  std::map<std::string, int> seen;
  m_host.SetRule([&](const CallbackCall& call) {
    for (const FileCase& file : FileCases())
      if (call.name == file.pszName && seen[call.name]++ == file.nStopAt) return ANSWER_STOP;
    return 0;
  });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  nSeed = 1;
  size_t nCalls = 0;
  for (const FileCase& file : FileCases()) {
    nCalls += file.expected.size();
    SCOPED_TRACE(file.pszName);
    EXPECT_EQ(Calls(m_host, file.pszName), file.expected);
    for (const CallbackCall& call : m_host.CallsFor(file.pszName)) EXPECT_EQ(call.nSize, file.nSize);
    EXPECT_EQ(ReadFile(Out(file.pszName)), Pattern(file.nSize, nSeed++).substr(0, file.nWritten));
  }
  EXPECT_EQ(m_host.m_calls.size(), nCalls);
}

// Mode 2 Form 2 blocks carry 2324 bytes: the copy and the progress counts
// go by that size, and each block's bytes past the 2048 of the plain image
// come out as the zeros the wrapper put there.
TEST_F(Protocol, Form2BlocksCarry2324Bytes) {
  constexpr uint32_t F2 = 2324;
  const std::string big = Pattern(6 * F2 + 1000, 7);
  const std::string exact = Pattern(F2, 8);
  AddFile("big", big);
  AddFile("exact", exact);
  MakeIso(Source(), ImagePath(), {"-J"});
  const std::string wrapped = m_dir / "form2.bin";
  WriteFile(wrapped, Wrap(ReadFile(ImagePath()), Container::RawMode2Form2));
  OpenImage(wrapped);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);

  EXPECT_EQ(Calls(m_host, "big"), (std::vector<Call>{{0, 0}, {F2, 0}, {6 * F2, 0}, {6 * F2 + 1000, 0}}));
  EXPECT_EQ(Calls(m_host, "exact"), (std::vector<Call>{{0, 0}, {F2, 0}}));
  const std::string zeros(F2 - B, '\0');
  std::string expectedBig;
  for (size_t n = 0; n < 6; ++n) expectedBig += big.substr(n * B, B) + zeros;
  expectedBig += big.substr(6 * B, 1000);
  EXPECT_EQ(ReadFile(Out("big")), expectedBig);
  EXPECT_EQ(ReadFile(Out("exact")), exact.substr(0, B) + zeros);
}

// Every byte of a Form 2 block's 2324 is the file's: sectors written with
// the file's bytes in all of their user data.
TEST_F(Protocol, Form2CopiesWholeBlocks) {
  constexpr uint32_t F2 = 2324;
  const std::string bytes = Pattern(11 * F2 + 3, 11);
  IsoImage image;
  image.root.children = {IsoFile("F2.BIN;1", std::string(bytes.size(), '\0'))};
  IsoPlacement placement;
  std::string stored = Wrap(WriteImage(image, &placement), Container::RawMode2Form2);
  const uint32_t nExtent = placement.fileExtents.at("F2.BIN;1");
  for (size_t n = 0; n * F2 < bytes.size(); ++n) {
    const std::string piece = bytes.substr(n * F2, F2);
    stored.replace(UserDataOffset(Container::RawMode2Form2, nExtent + n), piece.size(), piece);
  }
  WriteFile(ImagePath(), stored);
  OpenImage(ImagePath());
  ASSERT_EQ(Extract(Item("F2.BIN")), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("F2.BIN")), bytes);
  EXPECT_EQ(Calls(m_host, "F2.BIN"), (std::vector<Call>{{0, 0}, {F2, 0}, {6 * F2, 0}, {11 * F2, 0}, {11 * F2 + 3, 0}}));
}

// A host without a callback gets every file written and every existing
// one replaced.
TEST_F(Protocol, NullCallbackAnswersZero) {
  const std::string bytes = Pattern(3 * B + 5, 3);
  AddFile("sub/f", bytes);
  AddFile("top", "new");
  BuildImage();
  MakeDirs(Out("sub"));
  WriteFile(Out("sub/f"), "old");
  WriteFile(Out("top"), "old old old");
  unsigned char byCancel = 0;
  ASSERT_EQ(TORVA_ExtractISO(nullptr, DestText().c_str(), &byCancel, 1, nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("sub/f")), bytes);
  EXPECT_EQ(ReadFile(Out("top")), "new");
}

// The callback's record is the navigation record of the file with, in
// addition, the offset from Greenwich.
TEST(CallbackRecord, CarriesTheOffsetFromGreenwich) {
  TempDir dir;
  IsoImage image;
  image.root.children = {IsoFile("F.TXT;1", "12345", 0x01)};
  image.root.children[0].date = IsoDate{1999, 12, 31, 23, 59, 58, -20};
  WriteFile(dir / "dated.iso", WriteImage(image));
  ASSERT_EQ(TORVA_OpenFile((dir / "dated.iso").c_str()), RESULT_OK);
  TORVA_ExpandTree(TORVA_GetRootItem());
  ItemRecord* pFile = TORVA_GetFirstChild(TORVA_GetRootItem());
  ASSERT_NE(pFile, nullptr);
  const ItemRecord navigation = *pFile;
  CRecordingHost host;
  ASSERT_EQ(TORVA_ExtractISO(pFile, dir.Path().c_str(), nullptr, 1, &CRecordingHost::Callback), RESULT_OK);
  TORVA_CloseFile();
  ASSERT_EQ(host.m_calls.size(), 2u);
  EXPECT_EQ(navigation.byGmtOffset, 0);
  EXPECT_EQ(navigation.bHidden, 1);
  for (const CallbackCall& call : host.m_calls) {
    ItemRecord expected = navigation;
    expected.byGmtOffset = -20;
    // Field by field: a 64-bit record has padding before pNode.
    EXPECT_EQ(std::memcmp(&call.record, &expected, offsetof(ItemRecord, dwSize) + sizeof expected.dwSize), 0);
    EXPECT_EQ(call.record.pNode, expected.pNode);
  }
  EXPECT_EQ(ReadFile(dir / "F.TXT"), "12345");
}

}  // namespace
}  // namespace torva_test
