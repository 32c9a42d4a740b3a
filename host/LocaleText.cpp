#include "LocaleText.h"

#include <cwchar>

#include "text/Utf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#endif

namespace {

#ifdef _WIN32

// One character of the ANSI code page at pText: its length in bytes, 0 when
// the bytes are no character.
// The bytes of the character a byte from 0x80 begins: a UTF-8 sequence's
// length where the code page is UTF-8, else one or a double-byte pair.
size_t CharacterLength(unsigned char nLead) {
  if (GetACP() != CP_UTF8) return IsDBCSLeadByteEx(CP_ACP, nLead) ? 2 : 1;
  return nLead >= 0xF0 ? 4 : nLead >= 0xE0 ? 3 : 2;
}

size_t DecodeOne(const char* pText, size_t nLeft, char32_t& c) {
  const size_t nBytes = CharacterLength(static_cast<unsigned char>(*pText));
  if (nBytes > nLeft) return 0;
  wchar_t wide[2];
  const int nWide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pText, static_cast<int>(nBytes), wide, 2);
  if (nWide < 1) return 0;
  const char16_t units[2] = {static_cast<char16_t>(wide[0]), static_cast<char16_t>(nWide > 1 ? wide[1] : 0)};
  size_t nUnits = 0;
  c = DecodeUtf16(units, static_cast<size_t>(nWide), &nUnits);
  return nUnits == static_cast<size_t>(nWide) && !IsSurrogate(c) ? nBytes : 0;
}

#else

size_t DecodeOne(const char* pText, size_t nLeft, char32_t& c) {
  wchar_t wc = 0;
  std::mbstate_t state{};
  const size_t n = std::mbrtowc(&wc, pText, nLeft, &state);
  if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
    // A single-byte locale that does not know the byte (every byte from
    // 0x80 in the "C" locale).
    if (MB_CUR_MAX != 1) return 0;
    c = static_cast<unsigned char>(*pText);
    return 1;
  }
  c = static_cast<char32_t>(wc);
  return IsSurrogate(c) ? 0 : n;
}

#endif

}  // namespace

std::u32string DecodeLocaleText(const char* pText, size_t nLength) {
  std::u32string text;
  text.reserve(nLength);
  for (size_t i = 0; i < nLength;) {
    const auto nByte = static_cast<unsigned char>(pText[i]);
    // Every supported character set is ASCII below 0x80 where a character begins.
    char32_t c = nByte;
    size_t n = 1;
    if (nByte >= 0x80) {
      n = DecodeOne(pText + i, nLength - i, c);
      if (n == 0) {
        c = UNDECODED_FIRST + (nByte - 0x80);
        n = 1;
      }
    }
    text += c;
    i += n;
  }
  return text;
}
