// Win32 backend of the system path: 16-bit text for the wide calls.
#include "platform/SystemPath.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {
namespace {

// The longest text the calls take without the long form: CreateDirectoryW
// takes twelve characters less than MAX_PATH with its NUL, room for an 8.3
// name.
constexpr size_t MAX_SHORT_FORM = MAX_PATH - 12 - 1;

// The long form reaches the file system as it stands, so it is made from
// the full path: '\' throughout and no relative steps (the traversal test
// has refused any ".." a name could bring). Device paths keep their form.
std::wstring LongForm(const std::wstring& text) {
  static const wchar_t PREFIX[] = L"\\\\?\\";
  if (text.compare(0, 4, PREFIX) == 0 || text.compare(0, 4, L"\\\\.\\") == 0) return text;
  std::wstring full(text.size() + MAX_PATH, L'\0');
  DWORD nLength = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (nLength >= full.size()) {
    full.resize(nLength);
    nLength = GetFullPathNameW(text.c_str(), nLength, &full[0], nullptr);
  }
  if (nLength == 0 || nLength >= full.size()) return text;
  full.resize(nLength);
  // "\\server\share\..." becomes "\\?\UNC\server\share\...".
  if (full.compare(0, 2, L"\\\\") == 0) return std::wstring(PREFIX) + L"UNC" + full.substr(1);
  return PREFIX + full;
}

}  // namespace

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

const SystemChar* CSystemPath::GetText() const {
  if (m_text.size() <= MAX_SHORT_FORM) return m_text.c_str();
  m_longForm = LongForm(m_text);
  return m_longForm.c_str();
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
