// POSIX backend of the system path: bytes, names of the volume in UTF-8.
#include "platform/SystemPath.h"

#include <wchar.h>

#include <cstring>
#include <string>

#include "text/Utf8.h"

namespace platform {
namespace {

// Length of the character at pszText in the thread's code page; a byte the
// code page does not know counts as one.
size_t CharacterLength(const char* pszText, size_t nLeft, mbstate_t& state) {
  // No locale's code page starts a longer character with a byte below 0x80
  // (only trail bytes reuse them), so those need no decoder; extraction
  // scans every path several times per file.
  if (static_cast<unsigned char>(*pszText) < 0x80) return 1;
  const size_t n = mbrlen(pszText, nLeft, &state);
  if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
    state = mbstate_t{};
    return 1;
  }
  return n;
}

}  // namespace

// Only a backslash that is a character of its own is a separator: in a
// double-byte code page 0x5C is also the trail byte of many characters.
CSystemPath::CSystemPath(const char* pszHostText) : m_text(pszHostText ? pszHostText : "") {
  mbstate_t state{};
  for (size_t i = 0; i < m_text.size();) {
    const size_t n = CharacterLength(m_text.c_str() + i, m_text.size() - i, state);
    if (n == 1 && m_text[i] == '\\') m_text[i] = '/';
    i += n;
  }
}

const SystemChar* CSystemPath::GetText() const { return m_text.c_str(); }

void CSystemPath::AppendSeparator() { m_text += '/'; }

void CSystemPath::AppendName(const char16_t* pszName) {
  const size_t nUnits = std::char_traits<char16_t>::length(pszName);
  std::string name;
  std::string character;
  for (size_t i = 0; i < nUnits;) {
    size_t nTaken = 0;
    character.clear();
    AppendUtf8(character, DecodeUtf16(pszName + i, nUnits - i, &nTaken));
    if (name.size() + character.size() > MAX_NAME_BYTES) break;
    name += character;
    i += nTaken;
  }
  m_text += name;
}

void CSystemPath::AppendNameBytes(const std::string& bytes) { m_text.append(bytes, 0, MAX_NAME_BYTES); }

size_t CSystemPath::NameStart() const {
  const size_t nCut = m_text.rfind('/');
  return nCut == std::string::npos ? 0 : nCut + 1;
}

bool CSystemPath::Contains(const char* pszWanted, size_t nFrom) const {
  const size_t nWanted = std::strlen(pszWanted);
  const size_t nText = m_text.size();
  const char* pszText = m_text.c_str();
  mbstate_t state{};
  for (size_t i = nFrom; i + nWanted <= nText;) {
    if (std::memcmp(pszText + i, pszWanted, nWanted) == 0) return true;
    // Step over one whole character, so that only character starts match.
    i += CharacterLength(pszText + i, nText - i, state);
  }
  return false;
}

}  // namespace platform
