#include "PlugIn.h"

#include <cstdio>
#include <cstdlib>

namespace {

#ifdef TORVA_INSTALLED_PLUGIN
// Through the C library: a C++ stream would set up the runtime's locales,
// whose code and data the program touches for nothing else.
bool IsReadable(const std::string& path) {
  std::FILE* pFile = std::fopen(path.c_str(), "rb");
  if (pFile) std::fclose(pFile);
  return pFile != nullptr;
}
#endif

// The plug-in beside the program (a build folder, a Windows package), else,
// where the program was installed, the library in its installed place.
std::string DefaultPlugIn() {
  const std::string beside = ExecutableFolder() + DEFAULT_PLUGIN_NAME;
#ifdef TORVA_INSTALLED_PLUGIN
  const std::string installed = ExecutableFolder() + TORVA_INSTALLED_PLUGIN;
  if (!IsReadable(beside) && IsReadable(installed)) return installed;
#endif
  return beside;
}

}  // namespace

template <typename T>
bool CPlugIn::Bind(T& pfn, const char* pszName, std::string& error) {
  pfn = reinterpret_cast<T>(m_library.Symbol(pszName));
  if (!pfn) error = std::string("the plug-in has no export ") + pszName;
  return pfn != nullptr;
}

bool CPlugIn::Load(const std::string& path, std::string& error) {
  std::string chosen = path;
  if (chosen.empty()) {
    const char* pszVariable = std::getenv("TORVA_PLUGIN");
    chosen = pszVariable && *pszVariable ? pszVariable : DefaultPlugIn();
  }
  m_path = chosen;
  if (!m_library.Load(chosen, error)) return false;
  return Bind(m_pfnOpenFile, "TORVA_OpenFile", error) && Bind(m_pfnCloseFile, "TORVA_CloseFile", error) &&
         Bind(m_pfnGetRootItem, "TORVA_GetRootItem", error) && Bind(m_pfnGetFirstChild, "TORVA_GetFirstChild", error) &&
         Bind(m_pfnGetNextSibling, "TORVA_GetNextSibling", error) &&
         Bind(m_pfnGetItemInfo, "TORVA_GetItemInfo", error) && Bind(m_pfnGetFullPath, "TORVA_GetFullPath", error) &&
         Bind(m_pfnExpandTree, "TORVA_ExpandTree", error) && Bind(m_pfnDeleteNode, "TORVA_DeleteNode", error) &&
         Bind(m_pfnExtractISO, "TORVA_ExtractISO", error);
}
