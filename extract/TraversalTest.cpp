#include "extract/TraversalTest.h"

namespace {

template <typename Char>
bool IsSeparator(Char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/';
#else
  // The host's text has every backslash that is a character of its own
  // turned into '/' already (see CSystemPath); no code page has a dot or
  // '/' as a trail byte, so the bytes can be read one by one.
  return c == '/';
#endif
}

template <typename Char>
bool IsDotStep(const Char* pStep, size_t nLength, size_t nDots) {
  if (nLength != nDots) return false;
  for (size_t i = 0; i < nLength; ++i)
    if (pStep[i] != '.') return false;
  return true;
}

bool IsUnsafeStep(const std::u16string& name) {
  if (name.empty() || IsDotStep(name.data(), name.size(), 1) || IsDotStep(name.data(), name.size(), 2)) return true;
  for (char16_t c : name)
    if (IsSeparator(c)) return true;
  return false;
}

}  // namespace

bool IsUnsafePath(const platform::CSystemPath& path) {
  const platform::SystemChar* pText = path.GetText();
  const size_t nLength = path.GetLength();
  for (size_t nStart = 0; nStart <= nLength;) {
    size_t nEnd = nStart;
    while (nEnd < nLength && !IsSeparator(pText[nEnd])) ++nEnd;
    if (IsDotStep(pText + nStart, nEnd - nStart, 2)) return true;
    nStart = nEnd + 1;
  }
  return false;
}

bool IsUnsafeName(const std::u16string& name, const std::u16string& diskName) {
  return IsDotStep(name.data(), name.size(), 1) || IsDotStep(name.data(), name.size(), 2) || IsUnsafeStep(diskName);
}
