#include "extract/OutputName.h"

#include <cstring>

#include "tree/Node.h"

namespace {

bool IsForbiddenOnWindows(char16_t c) { return c < 0x20 || (c < 0x80 && std::strchr("<>:\"|?*/\\", c)); }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualsAscii(const std::u16string& text, const char* pszAscii) {
  if (text.size() != std::strlen(pszAscii)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != static_cast<char16_t>(pszAscii[i])) return false;
  return true;
}

// The serial and parallel ports take a digit, the superscript ones included.
bool IsPortDigit(char16_t c) { return (c >= u'0' && c <= u'9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Windows opens the device whatever follows the first dot, and ignores
// spaces before that dot ("con .txt" is the console).
bool IsDeviceName(const std::u16string& name) {
  std::u16string base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* pszDevice : DEVICES)
    if (EqualsAscii(base, pszDevice)) return true;
  if (base.size() != 4 || !IsPortDigit(base[3])) return false;
  const std::u16string port = base.substr(0, 3);
  return EqualsAscii(port, "COM") || EqualsAscii(port, "LPT");
}

std::u16string WindowsForm(std::u16string name) {
  for (char16_t& c : name)
    if (IsForbiddenOnWindows(c)) c = u'_';
  // Windows drops a closing dot or space, so "a." would become "a": the
  // '_' keeps "a." and "a " apart from "a" and from each other.
  if (name.back() == u'.' || name.back() == u' ') name += u'_';
  if (IsDeviceName(name)) name.insert(name.begin(), u'_');
  return name;
}

std::u16string PosixForm(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/' || c == u'\\') c = u'_';
  return name;
}

}  // namespace

std::u16string SafeOutputName(const std::u16string& name, ENameRules rules) {
  if (name.empty()) return u"_";
  return rules == ENameRules::WINDOWS ? WindowsForm(name) : PosixForm(name);
}

std::u16string OutputNameOf(const CNode& node) { return SafeOutputName(node.GetWideName()); }

void AppendOutputName(platform::CSystemPath& path, const CNode& node) {
#if !defined(_WIN32)
  if (std::string bytes = node.GetNameBytes(); !bytes.empty()) {
    for (char& c : bytes)
      if (c == '/' || c == '\\' || c == '\0') c = '_';
    path.AppendNameBytes(bytes);
    return;
  }
#endif
  path.AppendName(OutputNameOf(node).c_str());
}
