// ECM images of our writer over raw images of Mode 1, Mode 2 Form 1 and
// Form 2 sectors and bytes of no sector: the raw image comes back whole,
// its EDC checks, and broken records are refused.
#include <gtest/gtest.h>

#include "CompressedFixture.h"
#include "image/EcmSource.h"
#include "support/CdSectors.h"
#include "support/CompressedWriters.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

std::string RawImage() {
  const std::string volume = DistinctVolume();
  std::string audio(5 * 2352 + 100, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 31 + i / 7);
  return WrapMode1(volume) + WrapMode2(volume, {Form2Run{20, Pattern(5 * 2324, 3)}}, 200) + audio;
}

// Reads raw back from its ECM form.
void ExpectWhole(const std::string& raw) {
  const std::string ecm = WriteEcm(raw);
  // The codes of every data sector were left out.
  EXPECT_LT(ecm.size(), raw.size() * 9 / 10);
  SourceStatus status;
  const auto pSource = OpenBytes<CEcmSource>(ecm, status);
  ASSERT_EQ(status, SourceStatus::ok);
  EXPECT_EQ(pSource->ByteCount(), raw.size());
  EXPECT_EQ(pSource->UnitSize(), 2352u);
  std::string data = ReadAll(*pSource, status);
  EXPECT_EQ(status, SourceStatus::ok);
  ASSERT_GE(data.size(), raw.size());
  EXPECT_TRUE(data.substr(0, raw.size()) == raw);
  EXPECT_EQ(pSource->Verify(), SourceStatus::ok);
}

TEST(Ecm, TheRawImageComesBackWhole) {
  const std::string volume = DistinctVolume();
  for (const std::string& raw : {RawImage(), WrapMode1(volume), WrapMode2(volume)}) {
    SCOPED_TRACE(raw.size());
    ExpectWhole(raw);
  }
}

TEST(Ecm, BrokenRecordsAreRefused) {
  const std::string body = WriteEcm(RawImage());
  struct Case {
    const char* pszName;
    std::string bytes;
    SourceStatus opened;
  } cases[] = {
      {"no signature", "ECN" + body.substr(3), SourceStatus::notFormat},
      {"cut inside a record", body.substr(0, body.size() / 2), SourceStatus::damaged},
      {"no end", body.substr(0, body.size() - 9), SourceStatus::damaged},
      {"no EDC after the end", body.substr(0, body.size() - 2), SourceStatus::damaged},
      // A count of 2^32 + 6 sectors, in the five bytes a header may take.
      {"count past 2^32", std::string("ECM\0\x95\x80\x80\x80\x40", 9) + body.substr(4), SourceStatus::damaged},
      {"header of six bytes", std::string("ECM\0\x81\x80\x80\x80\x80\x00", 10), SourceStatus::damaged},
      {"count past the file", std::string("ECM\0\x7D\x01", 6), SourceStatus::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SourceStatus status;
    EXPECT_FALSE(OpenBytes<CEcmSource>(c.bytes, status));
    EXPECT_EQ(status, c.opened);
  }
}

TEST(Ecm, AChangedByteFailsTheImagesEdc) {
  const std::string raw = RawImage();
  std::string ecm = WriteEcm(raw);
  for (size_t nAt : {ecm.size() - 1, ecm.size() - 200}) {
    std::string changed = ecm;
    changed[nAt] ^= 0x10;
    SourceStatus status;
    const auto pSource = OpenBytes<CEcmSource>(changed, status);
    ASSERT_EQ(status, SourceStatus::ok);
    EXPECT_EQ(pSource->Verify(), SourceStatus::damaged);
  }
}

}  // namespace
