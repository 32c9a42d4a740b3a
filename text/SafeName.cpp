#include "text/SafeName.h"

#include <algorithm>
#include <cstring>

#include "text/Utf8.h"

namespace {

constexpr char MARK = '_';

char32_t AsciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool EqualsAscii(const std::u32string& text, const char* pszAscii) {
  if (text.size() != std::strlen(pszAscii)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != static_cast<char32_t>(pszAscii[i])) return false;
  return true;
}

// The serial and parallel ports take a digit, the superscript ones included.
bool IsPortDigit(char32_t c) { return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Windows opens the device whatever follows the first dot, and ignores
// spaces before that dot ("con .txt" is the console).
bool IsDeviceName(const std::u32string& name) {
  std::u32string base = name.substr(0, name.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* pszDevice : DEVICES)
    if (EqualsAscii(base, pszDevice)) return true;
  if (base.size() != 4 || !IsPortDigit(base[3])) return false;
  const std::u32string port = base.substr(0, 3);
  return EqualsAscii(port, "COM") || EqualsAscii(port, "LPT");
}

bool IsForbidden(unsigned char c, ENameRules rules) {
  if (rules == ENameRules::POSIX) return c == '/' || c == '\\' || c == 0;
  return c < 0x20 || (c < 0x80 && std::strchr("<>:\"|?*/\\", c));
}

size_t Utf8CharacterBytes(const char* pText, size_t nLeft) {
  size_t nLength = 0;
  DecodeUtf8(pText, nLeft, &nLength);
  return nLength == 0 ? 1 : nLength;
}

std::u32string Utf8Characters(const std::string& text) {
  std::u32string characters;
  for (size_t i = 0; i < text.size();) {
    size_t nLength = 0;
    characters += DecodeUtf8(text.data() + i, text.size() - i, &nLength);
    i += nLength == 0 ? 1 : nLength;
  }
  return characters;
}

}  // namespace

size_t SingleByte(const char*, size_t) { return 1; }

std::string SafeTextName(const std::string& name, ENameRules rules, CharacterBytesOf characterBytes,
                         CharactersOf characters) {
  if (name.empty()) return std::string(1, MARK);
  std::string safe;
  safe.reserve(name.size() + 2);
  for (size_t i = 0; i < name.size();) {
    const size_t n = std::min(std::max<size_t>(characterBytes(name.data() + i, name.size() - i), 1), name.size() - i);
    if (n == 1 && IsForbidden(static_cast<unsigned char>(name[i]), rules))
      safe += MARK;
    else
      safe.append(name, i, n);
    i += n;
  }
  if (rules == ENameRules::POSIX) return safe;
  // Windows drops a closing dot or space, so "a." would become "a": the mark
  // keeps "a." and "a " apart from "a" and from each other. No trail byte is
  // a dot or a space.
  if (safe.back() == '.' || safe.back() == ' ') safe += MARK;
  if (IsDeviceName(characters(safe))) safe.insert(safe.begin(), MARK);
  return safe;
}

// The names are read in UTF-8, which keeps every 16-bit name whole.
std::u16string SafeOutputName(const std::u16string& name, ENameRules rules) {
  return Utf8ToUtf16(SafeTextName(Utf16ToUtf8(name), rules, Utf8CharacterBytes, Utf8Characters));
}
