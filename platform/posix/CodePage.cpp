// POSIX backend of the code page conversion: the thread's C locale decides.
#include "platform/CodePage.h"

#include <langinfo.h>
#include <wchar.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/Utf8.h"

namespace platform {
namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// ASCII stands for itself in UTF-8 and in the single-byte sets, which lets
// the common case skip the locale's conversion functions.
bool IsAsciiTransparent() { return MB_CUR_MAX == 1 || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// In a single-byte locale a byte the locale does not know (every byte from
// 0x80 in the "C" locale) is read as Latin-1, so that it comes back as it was.
bool IsSingleByte() { return MB_CUR_MAX == 1; }

}  // namespace

size_t AnsiToWide(const char* pText, size_t nLength, char16_t* pOut, size_t nCapacity) {
  const bool bAscii = IsAsciiTransparent();
  const bool bSingle = IsSingleByte();
  mbstate_t state{};
  size_t nIn = 0, nOut = 0;
  while (nIn < nLength && nOut < nCapacity) {
    const auto byte = static_cast<unsigned char>(pText[nIn]);
    if (bAscii && byte < 0x80) {
      pOut[nOut++] = byte;
      ++nIn;
      continue;
    }
    wchar_t wc = 0;
    const size_t n = mbrtowc(&wc, pText + nIn, nLength - nIn, &state);
    if (n == static_cast<size_t>(-2) && !bSingle) break;
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      pOut[nOut++] = bSingle ? byte : REPLACEMENT;
      state = mbstate_t{};
      ++nIn;
      continue;
    }
    char16_t units[2];
    const size_t nUnits = EncodeUtf16(static_cast<char32_t>(wc), units);
    if (nOut + nUnits > nCapacity) break;
    nIn += n == 0 ? 1 : n;
    for (size_t k = 0; k < nUnits; ++k) pOut[nOut++] = units[k];
  }
  return nOut;
}

namespace {

bool DecodesAsLatin1(unsigned long code) {
  if (code < 0x80 || code > 0xFF) return false;
  const char byte = static_cast<char>(code);
  wchar_t wc = 0;
  mbstate_t state{};
  return mbrtowc(&wc, &byte, 1, &state) == static_cast<size_t>(-1);
}

// Appends one character unless it would pass nMaxBytes; false then.
bool AppendCharacter(std::string& out, unsigned long code, bool bSingle, size_t nMaxBytes) {
  char buffer[MB_LEN_MAX];
  mbstate_t state{};
  size_t n = wcrtomb(buffer, static_cast<wchar_t>(code), &state);
  if (n == static_cast<size_t>(-1)) {
    buffer[0] = bSingle && DecodesAsLatin1(code) ? static_cast<char>(code) : '?';
    n = 1;
  }
  if (out.size() + n > nMaxBytes) return false;
  out.append(buffer, n);
  return true;
}

}  // namespace

std::string WideToAnsi(const char16_t* pText, size_t nMaxBytes) {
  const bool bAscii = IsAsciiTransparent();
  const bool bSingle = IsSingleByte();
  const size_t nLength = std::char_traits<char16_t>::length(pText);
  std::string out;
  for (size_t i = 0, nUnits = 1; i < nLength; i += nUnits) {
    unsigned long code = DecodeUtf16(pText + i, nLength - i, &nUnits);
    if (bAscii && code < 0x80) {
      if (out.size() >= nMaxBytes) break;
      out.push_back(static_cast<char>(code));
      continue;
    }
    if (IsSurrogate(code)) code = '?';
    if (!AppendCharacter(out, code, bSingle, nMaxBytes)) break;
  }
  return out;
}

ECodePage CurrentCodePage() {
  const char* pszSet = nl_langinfo(CODESET);
  if (std::strcmp(pszSet, "UTF-8") == 0) return ECodePage::UTF8;
  if (std::strcmp(pszSet, "ANSI_X3.4-1968") == 0 || std::strcmp(pszSet, "ISO-8859-1") == 0) return ECodePage::LATIN1;
  return ECodePage::OTHER;
}

}  // namespace platform
