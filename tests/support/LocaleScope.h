// Switches the thread's character set (LC_CTYPE) for a scope.
#pragma once

#include <string>

namespace torva_test {

class LocaleScope {
 public:
  // "C", "C.UTF-8", or LATIN1 for a Latin-1 locale made for the tests.
  explicit LocaleScope(const std::string& name);
  ~LocaleScope();
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
  // False when the system could not provide the locale.
  bool Active() const { return m_bActive; }

  static constexpr const char* LATIN1 = "latin1";

 private:
  std::string m_previous;
  bool m_bActive;
};

}  // namespace torva_test
