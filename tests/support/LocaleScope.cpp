#include "support/LocaleScope.h"

#include <stdlib.h>

#include <clocale>
#include <filesystem>

#include "support/TestSupport.h"

namespace torva_test {
namespace {

// Debian ships no Latin-1 locale; one is compiled once per test process
// into a folder of its own, which LOCPATH then points setlocale to.
bool MakeLatin1Locale() {
  static TempDir dir;
  static const bool bMade = [] {
    const std::string command = "localedef -f ISO-8859-1 -i en_US " + ShellQuote(dir / "latin1") + " >/dev/null 2>&1";
    const bool bDone = Run(command) <= 1 && std::filesystem::exists(dir / "latin1/LC_CTYPE");
    if (bDone) setenv("LOCPATH", dir.Path().c_str(), 1);
    return bDone;
  }();
  return bMade;
}

}  // namespace

LocaleScope::LocaleScope(const std::string& name) : m_previous(std::setlocale(LC_CTYPE, nullptr)) {
  m_bActive = (name != LATIN1 || MakeLatin1Locale()) && std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
}

LocaleScope::~LocaleScope() { std::setlocale(LC_CTYPE, m_previous.c_str()); }

}  // namespace torva_test
