#include "DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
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

std::string ExecutableFolder() {
  char buffer[MAX_PATH] = {};
  const DWORD nLength = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path(buffer, nLength);
  const size_t nSlash = path.find_last_of("\\/");
  return nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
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
