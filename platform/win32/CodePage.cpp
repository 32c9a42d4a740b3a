// Win32 backend of the code page conversion. Names come in through the
// ANSI code page and go out through the calling thread's one; a character
// that a code page lacks becomes its default character.
#include "platform/CodePage.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "text/Utf8.h"

namespace platform {
namespace {

// Start of the last UTF-8 character, or nLength when the text ends complete.
size_t IncompleteUtf8Tail(const unsigned char* pText, size_t nLength) {
  size_t nStart = nLength;
  while (nStart > 0 && nLength - nStart < 4 && (pText[nStart - 1] & 0xC0) == 0x80) --nStart;
  if (nStart == 0) return nLength;
  const unsigned char lead = pText[--nStart];
  const size_t nNeeded = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return nStart + nNeeded > nLength && lead >= 0xC0 && lead <= 0xF4 ? nStart : nLength;
}

// Start of a lead byte that the text ends without its trail byte, or nLength.
size_t IncompleteDoubleByteTail(UINT nCodePage, const unsigned char* pText, size_t nLength) {
  size_t i = 0;
  while (i < nLength) {
    if (!IsDBCSLeadByteEx(nCodePage, pText[i])) {
      ++i;
    } else if (i + 1 == nLength) {
      return i;
    } else {
      i += 2;
    }
  }
  return nLength;
}

// The length without a character that the end of the text cuts short: the
// code page would turn it into a character of its own.
size_t CompleteLength(const char* pText, size_t nLength) {
  const UINT nCodePage = GetACP();
  const auto* pBytes = reinterpret_cast<const unsigned char*>(pText);
  if (nCodePage == CP_UTF8) return IncompleteUtf8Tail(pBytes, nLength);
  CPINFO info;
  if (GetCPInfo(nCodePage, &info) && info.MaxCharSize == 2) return IncompleteDoubleByteTail(nCodePage, pBytes, nLength);
  return nLength;
}

// Without best-fit mapping: a character the code page lacks becomes its
// default character, never one that only looks like it ("\u03A9mega" is not
// "Omega", which may be another item of the folder). UTF-8, which lacks
// nothing, takes no flags.
std::string Encode(const char16_t* pText, size_t nLength) {
  const auto* pWide = reinterpret_cast<const wchar_t*>(pText);
  const int nWide = static_cast<int>(nLength);
  DWORD nFlags = WC_NO_BEST_FIT_CHARS;
  int nBytes = WideCharToMultiByte(CP_THREAD_ACP, nFlags, pWide, nWide, nullptr, 0, nullptr, nullptr);
  if (nBytes <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    nFlags = 0;
    nBytes = WideCharToMultiByte(CP_THREAD_ACP, nFlags, pWide, nWide, nullptr, 0, nullptr, nullptr);
  }
  if (nBytes <= 0) return std::string();
  std::string out(static_cast<size_t>(nBytes), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, nFlags, pWide, nWide, &out[0], nBytes, nullptr, nullptr);
  return out;
}

}  // namespace

size_t AnsiToWide(const char* pText, size_t nLength, char16_t* pOut, size_t nCapacity) {
  nLength = CompleteLength(pText, nLength);
  if (nLength == 0 || nCapacity == 0) return 0;
  const int nBytes = static_cast<int>(nLength);
  const int nNeeded = MultiByteToWideChar(CP_ACP, 0, pText, nBytes, nullptr, 0);
  if (nNeeded <= 0) return 0;
  if (static_cast<size_t>(nNeeded) <= nCapacity)
    return static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, pText, nBytes, reinterpret_cast<wchar_t*>(pOut), nNeeded));
  // Too long for the caller: convert it all, keep what fits, and never the
  // first half of a pair alone.
  std::vector<wchar_t> whole(static_cast<size_t>(nNeeded));
  MultiByteToWideChar(CP_ACP, 0, pText, nBytes, whole.data(), nNeeded);
  size_t nKept = nCapacity;
  if (IsHighSurrogate(static_cast<char16_t>(whole[nKept - 1]))) --nKept;
  for (size_t i = 0; i < nKept; ++i) pOut[i] = static_cast<char16_t>(whole[i]);
  return nKept;
}

std::string WideToAnsi(const char16_t* pText, size_t nMaxBytes) {
  size_t nLength = 0;
  while (pText[nLength] != 0) ++nLength;
  std::string whole = Encode(pText, nLength);
  if (whole.size() <= nMaxBytes) return whole;
  // Character by character, so that the cut falls between two of them.
  std::string out;
  for (size_t i = 0, nUnits = 1; i < nLength; i += nUnits) {
    DecodeUtf16(pText + i, nLength - i, &nUnits);
    const std::string one = Encode(pText + i, nUnits);
    if (out.size() + one.size() > nMaxBytes) break;
    out += one;
  }
  return out;
}

ECodePage CurrentCodePage() { return ECodePage::ANSI; }

}  // namespace platform
