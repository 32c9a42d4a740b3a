// Container detection over small crafted files.
#include <gtest/gtest.h>

#include <cstring>

#include "image/ContainerKinds.h"
#include "plugin/FileISO.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

namespace {

using torva_test::TempDir;

constexpr size_t PLAIN_ID = 32769;

std::string At(std::string bytes, size_t nOffset, const std::string& what) {
  if (bytes.size() < nOffset + what.size()) bytes.resize(nOffset + what.size(), '\0');
  bytes.replace(nOffset, what.size(), what);
  return bytes;
}

std::string Sync() { return std::string(reinterpret_cast<const char*>(SYNC_PATTERN), sizeof SYNC_PATTERN); }

std::string RawHead(char nMode) { return Sync() + std::string("\x00\x02\x00", 3) + nMode; }

std::string Headered(const std::string& after = std::string(2049 * 20, 'x')) {
  return At(std::string(4096, '\0'), 0, HEADERED_SIGNATURE) + after;
}

const std::string FORM1_VALUE("\x00\x08", 2);
// Where raw sector 16 keeps its subheader, and one that says Form 1 data.
constexpr size_t SUBHEADER_16 = 16 * 2352 + 16;
const std::string NO_SUBHEADER_BYTES(8, '\0');
const std::string FORM1_SUBHEADER("\x00\x00\x09\x00\x00\x00\x09\x00", 8);
constexpr size_t COOKED_ID = 16 * 2336 + 8 + 1;

struct DetectCase {
  const char* pszName;
  std::string bytes;
  int nResult;
  int nKindAfter;  // m_nKind afterwards, starting from 77
};

std::vector<DetectCase> Cases() {
  const std::string noise(40000, 'N');
  const std::string lockedValue(LOCK_FIELD_LENGTH, 'L');
  std::string wrong41 = Headered();
  wrong41[40] = '1';
  return {
      {"Empty", "", KIND_ISO, KIND_ISO},
      {"ZeroHeadWithoutIdentifier", At(noise, 0, std::string(12, '\0')), KIND_ISO, KIND_ISO},
      {"BootCodeWithIdentifier", At(noise, PLAIN_ID, "CD001"), KIND_ISO, KIND_ISO},
      {"BootCodeWithLowercaseIdentifier", At(noise, PLAIN_ID, "cd001"), DETECT_UNRECOGNISED, 0},
      // A UDF volume without ISO 9660 begins its recognition sequence there.
      {"BootCodeWithUdfRecognition", At(noise, PLAIN_ID, "BEA01"), KIND_ISO, KIND_ISO},
      {"RawMode1", At(RawHead(1) + noise, 130, FORM1_VALUE), KIND_RAW_MODE1, KIND_RAW_MODE1},
      {"RawMode2Form1", At(RawHead(2) + noise, 130, FORM1_VALUE), KIND_RAW_MODE2_FORM1, KIND_RAW_MODE2_FORM1},
      {"RawMode0ReadAsForm1", At(RawHead(0) + noise, 130, FORM1_VALUE), KIND_RAW_MODE2_FORM1, KIND_RAW_MODE2_FORM1},
      {"RawMode2Form2", At(At(RawHead(2) + noise, 130, std::string("\x00\x09", 2)), SUBHEADER_16, NO_SUBHEADER_BYTES),
       KIND_RAW_MODE2_FORM2, KIND_RAW_MODE2_FORM2},
      // A subheader in sector 16 decides over the probe at offset 130.
      {"RawMode2Subheaders", At(RawHead(2) + noise, SUBHEADER_16, FORM1_SUBHEADER), KIND_RAW_MODE2_FORM1,
       KIND_RAW_MODE2_FORM1},
      {"RawMode2NoisySubheaders", RawHead(2) + noise, KIND_RAW_MODE2_FORM1, KIND_RAW_MODE2_FORM1},
      {"Subchannel2448Mode1", At(RawHead(1) + noise, 2448, Sync()), KIND_RAW_SUBCHANNEL_MODE1,
       KIND_RAW_SUBCHANNEL_MODE1},
      {"Subchannel2448Mode2", At(RawHead(2) + noise, 2448, Sync()), KIND_RAW_SUBCHANNEL_MODE2,
       KIND_RAW_SUBCHANNEL_MODE2},
      {"Cooked2336", At(At(noise, 0, FORM1_SUBHEADER), COOKED_ID, "CD001"), KIND_MODE2_2336, KIND_MODE2_2336},
      {"Cooked2336ZeroSubheader", At(std::string(40000, '\0'), COOKED_ID, "CD001"), KIND_MODE2_2336, KIND_MODE2_2336},
      {"ZeroHeadPlainIdentifierFirst", At(At(std::string(40000, '\0'), COOKED_ID, "CD001"), PLAIN_ID, "CD001"),
       KIND_ISO, KIND_ISO},
      {"Cooked2336CopiesDisagree",
       At(At(noise, 0, std::string("\x00\x00\x09\x00\x00\x00\x08\x00", 8)), COOKED_ID, "CD001"), DETECT_UNRECOGNISED,
       0},
      {"RawMode2ZeroUserData", RawHead(2) + std::string(4000, '\0'), KIND_RAW_MODE2_FORM2, KIND_RAW_MODE2_FORM2},
      {"RawOnlyHead", RawHead(2), KIND_RAW_MODE2_FORM2, KIND_RAW_MODE2_FORM2},
      {"HeaderedPlain", Headered(), KIND_HEADERED, KIND_HEADERED},
      {"HeaderedRawAnyMode", Headered(RawHead(7) + noise), KIND_HEADERED_RAW, KIND_HEADERED_RAW},
      {"HeaderedFlagged", At(Headered(), HEADER_FLAG_OFFSET, "\x01"), DETECT_FLAGGED, 77},
      {"HeaderedFlaggedAndLocked", At(At(Headered(), HEADER_FLAG_OFFSET, "\x01"), HEADER_LOCK_OFFSET, lockedValue),
       DETECT_FLAGGED, 77},
      {"HeaderedFlagTwoIsNotFlagged", At(Headered(), HEADER_FLAG_OFFSET, "\x02"), KIND_HEADERED, KIND_HEADERED},
      {"HeaderedLocked", At(Headered(), HEADER_LOCK_OFFSET, lockedValue), DETECT_LOCKED, 77},
      {"HeaderedLockOneByte", At(Headered(), HEADER_LOCK_OFFSET + 31, "\x01"), DETECT_LOCKED, 77},
      {"HeaderedUnsetLockZeros", Headered(), KIND_HEADERED, KIND_HEADERED},
      {"HeaderedUnsetLockValue", At(Headered(), HEADER_LOCK_OFFSET, LOCK_FIELD_UNSET), KIND_HEADERED, KIND_HEADERED},
      {"HeaderedUnsetLockLowercase", At(Headered(), HEADER_LOCK_OFFSET, "unlockedUNLOCKEDUNLOCKEDUNLOCKED"),
       DETECT_LOCKED, 77},
      {"HeaderedShorterThanFlag", std::string(HEADERED_SIGNATURE), KIND_HEADERED, KIND_HEADERED},
      {"SignatureWrongIn41stByte", wrong41, DETECT_UNRECOGNISED, 0},
      {"SignatureWrongIn41stByteWithIdentifier", At(wrong41, PLAIN_ID, "CD001"), KIND_ISO, KIND_ISO},
      {"NothingRecognised", noise, DETECT_UNRECOGNISED, 0},
      {"ShortNothing", "hello", DETECT_UNRECOGNISED, 0},
  };
}

void PrintTo(const DetectCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, KindOfCraftedFile) {
  const DetectCase& c = GetParam();
  TempDir dir;
  torva_test::WriteFile(dir / "image", c.bytes);
  CFileISO iso;
  ASSERT_TRUE(iso.Open((dir / "image").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetKind(77);
  EXPECT_EQ(iso.DetectContainer(), c.nResult);
  EXPECT_EQ(iso.GetKind(), c.nKindAfter);
}

INSTANTIATE_TEST_SUITE_P(CraftedFiles, Detect, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST(DetectWithoutFile, GivesNoFileAndKeepsKind) {
  CFileISO iso;
  iso.SetKind(77);
  EXPECT_EQ(iso.DetectContainer(), KIND_NO_FILE);
  EXPECT_EQ(iso.GetKind(), 77);
}

// The wrapper of the tests and detection agree on every kind.
TEST(DetectWrapped, EveryContainerKindOfTheTestWrapper) {
  const std::string plain = At(std::string(40 * 2048, '\0'), PLAIN_ID, "CD001");
  const std::pair<torva_test::Container, int> kinds[] = {{torva_test::Container::Plain, KIND_ISO},
                                                         {torva_test::Container::RawMode1, KIND_RAW_MODE1},
                                                         {torva_test::Container::RawMode2Form1, KIND_RAW_MODE2_FORM1},
                                                         {torva_test::Container::RawMode2Form2, KIND_RAW_MODE2_FORM2},
                                                         {torva_test::Container::Headered, KIND_HEADERED},
                                                         {torva_test::Container::HeaderedRaw, KIND_HEADERED_RAW}};
  for (const auto& [container, nKind] : kinds) {
    TempDir dir;
    torva_test::WriteFile(dir / "image", torva_test::Wrap(plain, container));
    CFileISO iso;
    ASSERT_TRUE(iso.Open((dir / "image").c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(iso.DetectContainer(), nKind) << torva_test::NameOf(container);
  }
}

}  // namespace
