#include "text/SafeName.h"

#include <cstring>

namespace {

template <typename Char>
Char AsciiUpper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
bool EqualsAscii(const std::basic_string<Char>& text, const char* pszAscii) {
  if (text.size() != std::strlen(pszAscii)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != static_cast<Char>(pszAscii[i])) return false;
  return true;
}

// The serial and parallel ports take a digit, the superscript ones included.
bool IsPortDigit(char32_t c) { return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Windows opens the device whatever follows the first dot, and ignores
// spaces before that dot ("con .txt" is the console).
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

}  // namespace

bool IsForbiddenInName(char32_t c, ENameRules rules) {
  if (rules == ENameRules::POSIX) return c == '/' || c == '\\' || c == 0;
  return c < 0x20 || (c < 0x80 && std::strchr("<>:\"|?*/\\", static_cast<int>(c)));
}

// Windows drops a closing dot or space, so "a." would become "a": the mark
// keeps "a." and "a " apart from "a" and from each other.
bool NeedsClosingMark(char32_t c, ENameRules rules) { return rules == ENameRules::WINDOWS && (c == '.' || c == ' '); }

bool NeedsOpeningMark(const std::u32string& name, ENameRules rules) {
  return rules == ENameRules::WINDOWS && IsDeviceName(name);
}

std::u16string SafeOutputName(const std::u16string& name, ENameRules rules) {
  if (name.empty()) return std::u16string(1, SAFE_NAME_MARK);
  std::u16string safe = name;
  for (char16_t& c : safe)
    if (IsForbiddenInName(c, rules)) c = SAFE_NAME_MARK;
  if (NeedsClosingMark(safe.back(), rules)) safe += SAFE_NAME_MARK;
  if (rules == ENameRules::WINDOWS && IsDeviceName(safe)) safe.insert(safe.begin(), SAFE_NAME_MARK);
  return safe;
}
