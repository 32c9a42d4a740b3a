// Win32 backend of the system path: 16-bit text for the wide calls.
#include "platform/SystemPath.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

// The ANSI file calls decode a path with the process's ANSI code page, or
// its OEM one after SetFileApisToOEM; the host's text keeps that meaning.
// Decoding whole 16-bit characters settles double-byte trail bytes too:
// none of them becomes a backslash.
CSystemPath::CSystemPath(const char* pszHostText) {
  if (!pszHostText || !*pszHostText) return;
  const UINT nCodePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int nNeeded = MultiByteToWideChar(nCodePage, 0, pszHostText, -1, nullptr, 0);
  if (nNeeded <= 1) return;
  m_text.resize(static_cast<size_t>(nNeeded));
  MultiByteToWideChar(nCodePage, 0, pszHostText, -1, &m_text[0], nNeeded);
  m_text.resize(static_cast<size_t>(nNeeded) - 1);
}

void CSystemPath::AppendSeparator() { m_text += L'\\'; }

void CSystemPath::AppendName(const char16_t* pszName) {
  for (; *pszName; ++pszName) m_text += static_cast<wchar_t>(*pszName);
}

size_t CSystemPath::NameStart() const {
  const size_t nCut = m_text.find_last_of(L"\\/");
  return nCut == std::wstring::npos ? 0 : nCut + 1;
}

bool CSystemPath::Contains(const char* pszWanted, size_t nFrom) const {
  const std::wstring wanted(pszWanted, pszWanted + std::char_traits<char>::length(pszWanted));
  return nFrom <= m_text.size() && m_text.find(wanted, nFrom) != std::wstring::npos;
}

}  // namespace platform
