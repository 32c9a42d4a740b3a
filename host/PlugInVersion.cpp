#include "PlugIn.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

// The file version of the DLL's version resource, which Explorer shows too.
std::string CPlugIn::Version() const {
  DWORD nHandle = 0;
  const DWORD nSize = GetFileVersionInfoSizeA(m_path.c_str(), &nHandle);
  if (nSize == 0) return std::string();
  std::vector<char> data(nSize);
  if (!GetFileVersionInfoA(m_path.c_str(), 0, nSize, data.data())) return std::string();
  void* pValue = nullptr;
  UINT nLength = 0;
  if (!VerQueryValueA(data.data(), "\\", &pValue, &nLength) || nLength < sizeof(VS_FIXEDFILEINFO)) return std::string();
  const auto* pInfo = static_cast<const VS_FIXEDFILEINFO*>(pValue);
  return std::to_string(HIWORD(pInfo->dwFileVersionMS)) + "." + std::to_string(LOWORD(pInfo->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(pInfo->dwFileVersionLS));
}

#else

// The string the library carries beside its ten exports.
std::string CPlugIn::Version() const {
  const char* pszVersion = static_cast<const char*>(m_library.Symbol("torva_version"));
  return pszVersion ? std::string(pszVersion) : std::string();
}

#endif
