/*
 * Converts between UTF-16 and the host's byte text on Windows. Both directions call the system
 * twice, first to learn the length and then to fill a string of exactly that size. Empty input
 * returns early, because the system calls treat a length of zero as an error.
 */
#include "HostText.h"

#ifdef _WIN32

#include <windows.h>

std::string WideToHostText(const std::wstring& wide, bool* pbExact) {
  *pbExact = true;
  if (wide.empty()) return std::string();
  const UINT nCodePage = GetACP();
  const int nWide = static_cast<int>(wide.size());
  // UTF-8 takes neither the flag nor the question whether the default was
  // used; it lacks nothing but unpaired surrogates.
  const bool bUtf8 = nCodePage == CP_UTF8;
  BOOL bDefaulted = FALSE;
  BOOL* pbDefaulted = bUtf8 ? nullptr : &bDefaulted;
  const DWORD nFlags = bUtf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  int nBytes = WideCharToMultiByte(nCodePage, nFlags, wide.data(), nWide, nullptr, 0, nullptr, pbDefaulted);
  // The strict UTF-8 attempt fails on an unpaired surrogate; the second count, without the flag,
  // lets a replacement character stand for it.
  if (nBytes <= 0 && bUtf8) {
    *pbExact = false;
    nBytes = WideCharToMultiByte(nCodePage, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
  }
  if (nBytes <= 0) return std::string();
  std::string text(static_cast<size_t>(nBytes), '\0');
  // The flags must match those of the successful count, or the text might not fit nBytes.
  WideCharToMultiByte(nCodePage, *pbExact ? nFlags : 0, wide.data(), nWide, &text[0], nBytes, nullptr, pbDefaulted);
  if (bDefaulted) *pbExact = false;
  return text;
}

std::wstring HostTextToWide(const char* pText, size_t nLength, bool bUtf8) {
  if (nLength == 0) return std::wstring();
  const UINT nCodePage = bUtf8 ? CP_UTF8 : CP_ACP;
  const int nBytes = static_cast<int>(nLength);
  const int nWide = MultiByteToWideChar(nCodePage, 0, pText, nBytes, nullptr, 0);
  if (nWide <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(nWide), L'\0');
  MultiByteToWideChar(nCodePage, 0, pText, nBytes, &wide[0], nWide);
  return wide;
}

#endif
