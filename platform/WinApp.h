// Stand-in for the platform's application object: it exists once per
// module, takes no part in any work and has nothing to initialise.
#pragma once

class CWinApp {
 public:
  explicit CWinApp(const char* pszAppName = nullptr) : m_pszAppName(pszAppName) {}
  virtual ~CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  const char* m_pszAppName;
};
