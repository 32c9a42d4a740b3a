// The parts of the safe-name rule, as a caller walking other text applies
// them, give what SafeOutputName gives.
#include <gtest/gtest.h>

#include <string>

#include "text/SafeName.h"

namespace {

// The rule applied character by character, as the host does to its text.
std::u32string ByParts(const std::u32string& name, ENameRules rules) {
  if (name.empty()) return std::u32string(1, SAFE_NAME_MARK);
  std::u32string safe;
  for (char32_t c : name) safe += IsForbiddenInName(c, rules) ? char32_t{SAFE_NAME_MARK} : c;
  if (NeedsClosingMark(safe.back(), rules)) safe += SAFE_NAME_MARK;
  if (NeedsOpeningMark(safe, rules)) safe.insert(safe.begin(), SAFE_NAME_MARK);
  return safe;
}

TEST(SafeName, PartsAgreeWithTheWholeRule) {
  const char16_t* const NAMES[] = {u"plain.txt",   u"NUL",       u"con .txt", u"CON ",  u"COM\u00B9.log",
                                   u"a.",          u"a ",        u"CON.",     u"a:b",   u"a/b",
                                   u"back\\slash", u"tab\there", u"",         u"COM10", u"\u65E5\u672C.txt"};
  for (const char16_t* pszName : NAMES) {
    const std::u16string name(pszName);
    for (ENameRules rules : {ENameRules::WINDOWS, ENameRules::POSIX}) {
      const std::u16string whole = SafeOutputName(name, rules);
      EXPECT_EQ(ByParts(std::u32string(name.begin(), name.end()), rules), std::u32string(whole.begin(), whole.end()))
          << testing::PrintToString(name);
    }
  }
}

// A name ending in spaces gets its mark first, so it is no device's name
// then: Windows opens "CON _" as a file.
TEST(SafeName, ClosingMarkComesBeforeTheDeviceTest) {
  EXPECT_EQ(SafeOutputName(u"CON ", ENameRules::WINDOWS), u"CON _");
  EXPECT_EQ(SafeOutputName(u"CON . ", ENameRules::WINDOWS), u"_CON . _");
}

// Bytes of a name that is no UTF-8 lose the separators and a NUL on POSIX.
TEST(SafeName, PosixBytes) {
  for (char32_t c : {U'/', U'\\', U'\0'}) EXPECT_TRUE(IsForbiddenInName(c, ENameRules::POSIX));
  for (char32_t c : {U':', U'?', U'\t', char32_t{0xE9}}) EXPECT_FALSE(IsForbiddenInName(c, ENameRules::POSIX));
}

}  // namespace
