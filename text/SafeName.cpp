#include "text/SafeName.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char MARK = '_';

template <typename Char>
char32_t AsciiUpper(Char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

template <typename Char>
bool EqualsAscii(const std::basic_string<Char>& text, const char* pszAscii) {
  if (text.size() != std::strlen(pszAscii)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != static_cast<char32_t>(pszAscii[i])) return false;
  return true;
}

// The serial and parallel ports take a digit, the superscript ones included.
bool IsPortDigit(char32_t c) { return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Windows opens the device whatever follows the first dot, and ignores
// spaces before that dot ("con .txt" is the console). Every device name is
// of characters below U+10000, so 16-bit units serve as characters.
template <typename Char>
bool IsDeviceName(const std::basic_string<Char>& name) {
  std::basic_string<Char> base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* pszDevice : DEVICES)
    if (EqualsAscii(base, pszDevice)) return true;
  if (base.size() != 4 || !IsPortDigit(base[3])) return false;
  const std::basic_string<Char> port = base.substr(0, 3);
  return EqualsAscii(port, "COM") || EqualsAscii(port, "LPT");
}

char32_t CodeOf(char c) { return static_cast<unsigned char>(c); }
char32_t CodeOf(char16_t c) { return c; }

bool IsForbidden(char32_t c, ENameRules rules) {
  if (rules == ENameRules::POSIX) return c == '/' || c == '\\' || c == 0;
  return c < 0x20 || (c < 0x80 && std::strchr("<>:\"|?*/\\", static_cast<int>(c)));
}

// The rule, for text of bytes and of 16-bit characters alike: units tells
// how many units the character at a place takes, isDevice whether a name
// is a device's.
template <typename Char, typename IsDevice>
std::basic_string<Char> ApplyRule(const std::basic_string<Char>& name, ENameRules rules,
                                  size_t (*units)(const Char*, size_t), IsDevice isDevice) {
  if (name.empty()) return std::basic_string<Char>(1, MARK);
  std::basic_string<Char> safe = name;
  // A unit below 0x80 where a character begins is an ASCII character of its
  // own in every code page the rule meets.
  for (size_t i = 0; i < safe.size();) {
    const char32_t c = CodeOf(safe[i]);
    if (c >= 0x80) {
      i += std::min(std::max<size_t>(units(safe.data() + i, safe.size() - i), 1), safe.size() - i);
      continue;
    }
    if (IsForbidden(c, rules)) safe[i] = MARK;
    ++i;
  }
  if (rules == ENameRules::POSIX) return safe;
  // Windows drops a closing dot or space, so "a." would become "a": the mark
  // keeps "a." and "a " apart from "a" and from each other. No trail unit
  // is a dot or a space.
  if (safe.back() == '.' || safe.back() == ' ') safe += MARK;
  if (isDevice(safe)) safe.insert(safe.begin(), MARK);
  return safe;
}

// A unit a character: a surrogate is never a character the rule changes.
size_t OneUnit(const char16_t*, size_t) { return 1; }

}  // namespace

size_t SingleByte(const char*, size_t) { return 1; }

std::string SafeTextName(const std::string& name, ENameRules rules, CharacterBytesOf characterBytes,
                         CharactersOf characters) {
  return ApplyRule(name, rules, characterBytes,
                   [characters](const std::string& safe) { return IsDeviceName(characters(safe)); });
}

std::u16string SafeOutputName(const std::u16string& name, ENameRules rules) {
  return ApplyRule(name, rules, OneUnit, IsDeviceName<char16_t>);
}
