// The one UTF-8 decoder and the UTF-16 conversion that the plug-in and the
// host share.
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
  const char* pszName;
  std::string bytes;
  char32_t c;
  size_t nLength;
  bool bStrict;
};

TEST(Utf8, DecodesOneCharacter) {
  const DecodeCase cases[] = {
      {"Ascii", "A", U'A', 1, true},
      {"Nul", std::string(1, '\0'), 0, 1, true},
      {"TwoBytes", "\xC3\xA9", 0xE9, 2, true},
      {"ThreeBytes", "\xE2\x82\xAC", 0x20AC, 3, true},
      {"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"FollowedByMore", "\xC3\xA9xyz", 0xE9, 2, true},
      // What AppendUtf8 writes for an unpaired surrogate comes back.
      {"Surrogate", "\xED\xA0\x80", 0xD800, 3, false},
      {"OverlongThree", "\xE0\x80\xAF", 0x2F, 3, false},
      {"OverlongFour", "\xF0\x80\x80\xAF", 0x2F, 4, false},
      {"BeyondUnicode", "\xF4\x90\x80\x80", 0x110000, 4, false},
      // No character: the byte comes back as itself.
      {"OverlongTwo", "\xC0\xAF", 0xC0, 0, false},
      {"LoneTrail", "\x80", 0x80, 0, false},
      {"LeadBeyondF4", "\xF5\x80\x80\x80", 0xF5, 0, false},
      {"CutShort", "\xE2\x82", 0xE2, 0, false},
      {"BadTrail", "\xE2\x41\x41", 0xE2, 0, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    size_t nLength = 99;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.size(), &nLength), c.c);
    EXPECT_EQ(nLength, c.nLength);
    EXPECT_EQ(nLength != 0 && IsStrictUtf8(c.c, nLength), c.bStrict);
  }
}

TEST(Utf16, PairsAndUnpairedSurrogates) {
  char16_t units[2] = {};
  ASSERT_EQ(EncodeUtf16(0x1F600, units), 2u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  ASSERT_EQ(EncodeUtf16(0xE9, units), 1u);
  EXPECT_EQ(units[0], 0xE9);
  size_t nUnits = 0;
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(DecodeUtf16(pair, 2, &nUnits), U'\U0001F600');
  EXPECT_EQ(nUnits, 2u);
  // A high surrogate at the end of the text, or before no low one, stands
  // for itself.
  EXPECT_EQ(DecodeUtf16(pair, 1, &nUnits), char32_t{0xD83D});
  EXPECT_EQ(nUnits, 1u);
  const char16_t reversed[] = {0xDE00, 0xD83D};
  EXPECT_EQ(DecodeUtf16(reversed, 2, &nUnits), char32_t{0xDE00});
  EXPECT_EQ(nUnits, 1u);
}

TEST(Utf16, NamesRoundTripThroughUtf8) {
  const struct {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"plain.txt", "plain.txt"},
      {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {u"smile\U0001F600", "smile\xF0\x9F\x98\x80"},
      {std::u16string(u"a") + char16_t{0xD800} + u"b",
       "a\xED\xA0\x80"
       "b"},
      {std::u16string(1, char16_t{0xDC00}), "\xED\xB0\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
  }
}

}  // namespace
