// The one place that knows how the system loads a library at run time.
#pragma once

#include <string>

class CDynamicLibrary {
 public:
  CDynamicLibrary() = default;
  ~CDynamicLibrary();
  CDynamicLibrary(const CDynamicLibrary&) = delete;
  CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

  // False with the system's reason in error when the library cannot be loaded.
  bool Load(const std::string& path, std::string& error);
  // The address of an exported symbol, or null.
  void* Symbol(const char* pszName) const;

 private:
  void* m_pHandle = nullptr;
};

// The folder that holds the running program, ending in the separator.
std::string ExecutableFolder();

// The file name of the plug-in as the build names it on this system.
extern const char* const DEFAULT_PLUGIN_NAME;
