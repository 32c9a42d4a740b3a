// The safe-name rule on text of other code pages gives what it gives in
// 16-bit characters, and leaves every character it does not change whole.
#include <gtest/gtest.h>

#include <string>

#include "text/SafeName.h"

namespace {

// A Latin-1 text: a byte a character.
std::u32string Latin1(const std::string& text) {
  std::u32string characters;
  for (char c : text) characters += static_cast<unsigned char>(c);
  return characters;
}

TEST(SafeName, TextOfACodePageAgreesWithTheWideName) {
  const char* const NAMES[] = {"plain.txt", "NUL",   "con .txt", "CON ",        "COM\xB9.log", "a.",       "a ",
                               "CON.",      "a:b",   "a/b",      "back\\slash", "tab\there",   "",         "COM10",
                               "caf\xE9",   "<>|?*", "lpt\xB2",  "AUX . ",      "x\x1F",       "conout$.x"};
  for (const char* pszName : NAMES) {
    const std::string name(pszName);
    for (ENameRules rules : {ENameRules::WINDOWS, ENameRules::POSIX}) {
      const std::u32string wide = Latin1(name);
      const std::u16string expected = SafeOutputName(std::u16string(wide.begin(), wide.end()), rules);
      const std::u32string safe = Latin1(SafeTextName(name, rules, SingleByte, Latin1));
      EXPECT_EQ(std::u16string(safe.begin(), safe.end()), expected) << name;
    }
  }
}

// A name ending in spaces gets its mark first, so it is no device's name
// then: Windows opens "CON _" as a file.
TEST(SafeName, ClosingMarkComesBeforeTheDeviceTest) {
  EXPECT_EQ(SafeOutputName(u"CON ", ENameRules::WINDOWS), u"CON _");
  EXPECT_EQ(SafeOutputName(u"CON . ", ENameRules::WINDOWS), u"_CON . _");
}

// A double-byte code page whose trail bytes include '\' (0x5C): only a
// backslash of its own is a separator.
size_t DoubleByte(const char* pText, size_t nLeft) {
  return nLeft > 1 && static_cast<unsigned char>(*pText) >= 0x81 ? 2 : 1;
}

TEST(SafeName, TrailBytesStayWhole) {
  const std::string name = "\x95\x5C\\x";
  EXPECT_EQ(SafeTextName(name, ENameRules::WINDOWS, DoubleByte, Latin1), "\x95\x5C_x");
  EXPECT_EQ(SafeTextName(name, ENameRules::POSIX, DoubleByte, nullptr), "\x95\x5C_x");
}

// The bytes of a name that is no UTF-8 lose the separators and a NUL on
// POSIX, nothing else; 16-bit names keep unpaired surrogates.
TEST(SafeName, PosixBytesAndSurrogates) {
  EXPECT_EQ(SafeTextName(std::string("a/b\\c\0d:\xFF", 9), ENameRules::POSIX, SingleByte, nullptr), "a_b_c_d:\xFF");
  const std::u16string lone = std::u16string(u"x") + char16_t{0xD800} + u"/";
  EXPECT_EQ(SafeOutputName(lone, ENameRules::POSIX), std::u16string(u"x") + char16_t{0xD800} + u"_");
}

}  // namespace
