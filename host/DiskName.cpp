#include "DiskName.h"

#include <cwchar>

#include "LocaleText.h"
#include "text/SafeName.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';

size_t CharacterBytes(const char* pText, size_t nLeft) {
  return nLeft > 1 && IsDBCSLeadByte(static_cast<BYTE>(*pText)) ? 2 : 1;
}
#else
constexpr char SEPARATOR = '/';

// A byte below 0x80 is a character of its own where a character begins.
size_t CharacterBytes(const char* pText, size_t nLeft) {
  if (static_cast<unsigned char>(*pText) < 0x80) return 1;
  std::mbstate_t state{};
  const size_t n = std::mbrlen(pText, nLeft, &state);
  return n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) ? 1 : n;
}
#endif

}  // namespace

bool DiskName(const std::string& name, std::string& disk) {
  disk.clear();
#ifdef _WIN32
  if (name.find('?') != std::string::npos) return false;
#endif
  disk = SafeTextName(name, ENameRules::NATIVE, CharacterBytes,
                      [](const std::string& text) { return DecodeLocaleText(text); });
  return true;
}

bool DiskPath(const std::string& path, std::string& disk) {
  disk.clear();
  size_t nStart = 0;
  while (nStart < path.size()) {
    size_t nEnd = path.find('/', nStart);
    const bool bClosed = nEnd != std::string::npos;
    if (!bClosed) nEnd = path.size();
    std::string name;
    if (!DiskName(path.substr(nStart, nEnd - nStart), name)) return false;
    disk += name;
    if (bClosed) disk += SEPARATOR;
    nStart = nEnd + 1;
  }
  return true;
}
