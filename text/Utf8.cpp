/*
 * Converts between code points and UTF-8 or UTF-16 one character at a time, and whole strings by
 * looping over those steps: Utf16ToUtf8 feeds DecodeUtf16 into AppendUtf8, Utf8ToUtf16 feeds
 * DecodeUtf8 into EncodeUtf16. Neither loop rejects anything: an unpaired surrogate or a stray
 * byte passes on as a value of its own. Strictness is a separate question, put to IsStrictUtf8
 * with the value and length DecodeUtf8 gave.
 */
#include "text/Utf8.h"

namespace {

constexpr char32_t FIRST_SUPPLEMENTARY = 0x10000;
constexpr char32_t LAST_CHARACTER = 0x10FFFF;

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < FIRST_SUPPLEMENTARY) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t DecodeUtf8(const char* pText, size_t nLeft, size_t* pnLength) {
  const auto lead = static_cast<unsigned char>(pText[0]);
  // 0xC0 and 0xC1 could begin only overlong ASCII, and 0xF5 upwards only values past U+10FFFF, so
  // they get 0 as a bare trail byte does.
  size_t nLength = lead < 0x80                   ? 1
                   : lead >= 0xC2 && lead < 0xE0 ? 2
                   : lead >= 0xE0 && lead < 0xF0 ? 3
                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                 : 0;
  if (nLength > nLeft) nLength = 0;
  // The mask keeps the lead's payload, 0x0F for three bytes: E2 82 AC gives 2, then 0x82, then
  // 0x20AC.
  char32_t c = nLength == 1 ? lead : lead & (0x7F >> nLength);
  for (size_t k = 1; k < nLength; ++k) {
    const auto trail = static_cast<unsigned char>(pText[k]);
    // A zero length also ends the loop, so nothing after the bad byte is read.
    if ((trail & 0xC0) != 0x80) nLength = 0;
    c = (c << 6) | (trail & 0x3F);
  }
  *pnLength = nLength;
  return nLength == 0 ? lead : c;
}

bool IsStrictUtf8(char32_t c, size_t nLength) {
  // Indexed by length: E0 80 80 decodes to 0 in three bytes, below 0x800, and is refused.
  static const char32_t SHORTEST_FROM[] = {0, 0, 0x80, 0x800, FIRST_SUPPLEMENTARY};
  return nLength >= 1 && nLength <= 4 && c >= SHORTEST_FROM[nLength] && c <= LAST_CHARACTER && !IsSurrogate(c);
}

char32_t DecodeUtf16(const char16_t* p, size_t nLeft, size_t* pnUnits) {
  if (IsHighSurrogate(p[0]) && nLeft > 1 && IsLowSurrogate(p[1])) {
    *pnUnits = 2;
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return FIRST_SUPPLEMENTARY + ((char32_t{p[0]} - 0xD800) << 10) + (char32_t{p[1]} - 0xDC00);
  }
  *pnUnits = 1;
  return p[0];
}

size_t EncodeUtf16(char32_t c, char16_t pOut[2]) {
  if (c < FIRST_SUPPLEMENTARY) {
    pOut[0] = static_cast<char16_t>(c);
    return 1;
  }
  pOut[0] = static_cast<char16_t>(0xD800 + ((c - FIRST_SUPPLEMENTARY) >> 10));
  pOut[1] = static_cast<char16_t>(0xDC00 + ((c - FIRST_SUPPLEMENTARY) & 0x3FF));
  return 2;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t nUnits = 0;
    AppendUtf8(out, DecodeUtf16(text.data() + i, text.size() - i, &nUnits));
    i += nUnits;
  }
  return out;
}

// The text is what Utf16ToUtf8 or the code page's UTF-8 made; a byte that
// begins no character would stand for itself.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t nLength = 0;
    const char32_t c = DecodeUtf8(text.data() + i, text.size() - i, &nLength);
    char16_t units[2];
    out.append(units, EncodeUtf16(c, units));
    // A length of 0 must still advance one byte, or the loop would never end.
    i += nLength == 0 ? 1 : nLength;
  }
  return out;
}
