#include "DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>

#include "Arguments.h"
#include "HostText.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

#ifdef _WIN32

const char* const DEFAULT_PLUGIN_NAME = "torva.dll";

bool CDynamicLibrary::Load(const std::string& path, std::string& error) {
  m_pHandle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (!m_pHandle) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return m_pHandle != nullptr;
}

void* CDynamicLibrary::Symbol(const char* pszName) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_pHandle), pszName));
}

CDynamicLibrary::~CDynamicLibrary() {
  if (m_pHandle) FreeLibrary(static_cast<HMODULE>(m_pHandle));
}

// The folder of a program whose path the code page cannot hold is handed
// over by its short form, as the user's paths are.
std::string ExecutableFolder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
  const size_t nSlash = path.find_last_of(L"\\/");
  if (nSlash == std::wstring::npos) return std::string();
  CArgument folder;
  folder.m_wide = path.substr(0, nSlash + 1);
  folder.m_text = WideToHostText(folder.m_wide, &folder.m_bExact);
  std::string text, error;
  return HandOverPath(folder, false, text, error) ? text : folder.m_text;
}

#else

const char* const DEFAULT_PLUGIN_NAME = "libtorva.so";

bool CDynamicLibrary::Load(const std::string& path, std::string& error) {
  m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_pHandle) error = dlerror();
  return m_pHandle != nullptr;
}

void* CDynamicLibrary::Symbol(const char* pszName) const { return dlsym(m_pHandle, pszName); }

CDynamicLibrary::~CDynamicLibrary() {
  if (m_pHandle) dlclose(m_pHandle);
}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  const ssize_t nLength = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (nLength <= 0) return std::string();
  std::string path(buffer.data(), static_cast<size_t>(nLength));
  return path.substr(0, path.rfind('/') + 1);
}

#endif
