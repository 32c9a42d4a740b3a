#include "PlugInLocale.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "text/Utf8.h"
#endif

#ifdef _WIN32

void EnterPlugInLocale() {}

std::string ToUserText(const std::string& text) { return text; }

std::string FromUserText(const std::string& text) { return text; }

#else

namespace {

// The user's locale and the plug-in's; null while they are one.
locale_t g_user = nullptr;
locale_t g_plugIn = nullptr;

bool IsUtf8(locale_t locale) {
  const char* pszSet = nl_langinfo_l(CODESET, locale);
  return std::strcmp(pszSet, "UTF-8") == 0 || std::strcmp(pszSet, "utf8") == 0;
}

// "de_DE.ISO-8859-1" and "de_DE@euro" give "de_DE.UTF-8"; the "C" and
// "POSIX" locales have no language.
std::string LanguageInUtf8(const char* pszName) {
  std::string name = pszName ? pszName : "";
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::string();
  return name + ".UTF-8";
}

// Runs work in the user's locale and comes back to the plug-in's.
template <typename Work>
auto InUserLocale(Work work) {
  uselocale(g_user);
  auto result = work();
  uselocale(g_plugIn);
  return result;
}

bool UserHasOnlyAscii() { return MB_CUR_MAX == 1 && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

// The user's locale with the categories of nMask taken from pszName; null
// when the system has no such locale.
locale_t Derived(locale_t base, int nMask, const char* pszName) {
  locale_t copy = duplocale(base);
  if (!copy) return nullptr;
  locale_t made = newlocale(nMask, pszName, copy);
  if (!made) freelocale(copy);
  return made;
}

// The UTF-8 locales sought are the system's own. glibc's newlocale loses
// the copy of LOCPATH it searches by, so the search runs without it.
class CWithoutLocPath {
 public:
  CWithoutLocPath() {
    if (const char* pszPath = std::getenv("LOCPATH")) {
      m_saved = pszPath;
      m_bSet = true;
      unsetenv("LOCPATH");
    }
  }
  ~CWithoutLocPath() {
    if (m_bSet) setenv("LOCPATH", m_saved.c_str(), 1);
  }
  CWithoutLocPath(const CWithoutLocPath&) = delete;
  CWithoutLocPath& operator=(const CWithoutLocPath&) = delete;

 private:
  std::string m_saved;
  bool m_bSet = false;
};

}  // namespace

void EnterPlugInLocale() {
  locale_t user = duplocale(LC_GLOBAL_LOCALE);
  if (!user) return;
  const CWithoutLocPath withoutLocPath;
  locale_t plugIn = nullptr;
  for (const char* pszName : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (!IsUtf8(user) && !plugIn) plugIn = Derived(user, LC_CTYPE_MASK, pszName);
  if (!plugIn) {
    freelocale(user);
    return;
  }
  // Names sort as the user's language sorts them, where it has a UTF-8 form.
  const std::string language = LanguageInUtf8(setlocale(LC_COLLATE, nullptr));
  if (!language.empty())
    if (locale_t withOrder = newlocale(LC_COLLATE_MASK, language.c_str(), plugIn)) plugIn = withOrder;
  g_user = user;
  g_plugIn = plugIn;
  uselocale(g_plugIn);
}

std::string ToUserText(const std::string& text) {
  if (!g_user) return text;
  return InUserLocale([&] {
    if (UserHasOnlyAscii()) return text;
    std::string out;
    char buffer[MB_LEN_MAX];
    for (size_t i = 0; i < text.size();) {
      size_t nLength = 0;
      const char32_t c = DecodeUtf8(text.data() + i, text.size() - i, &nLength);
      if (nLength <= 1) {
        out += text[i++];
        continue;
      }
      std::mbstate_t state{};
      const size_t nBytes = std::wcrtomb(buffer, static_cast<wchar_t>(c), &state);
      if (nBytes == static_cast<size_t>(-1))
        out += '?';
      else
        out.append(buffer, nBytes);
      i += nLength;
    }
    return out;
  });
}

std::string FromUserText(const std::string& text) {
  if (!g_user) return text;
  return InUserLocale([&] {
    if (UserHasOnlyAscii()) return text;
    std::string out;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
      wchar_t wc = 0;
      const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
      if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
        out += text[i++];
        state = std::mbstate_t{};
        continue;
      }
      AppendUtf8(out, static_cast<char32_t>(wc));
      i += n;
    }
    return out;
  });
}

#endif
