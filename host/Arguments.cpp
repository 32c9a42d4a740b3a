#include "Arguments.h"

#ifdef _WIN32

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>

#include "HostText.h"

std::vector<CArgument> ProgramArguments(int, char**) {
  std::vector<CArgument> arguments;
  int nCount = 0;
  LPWSTR* ppArguments = CommandLineToArgvW(GetCommandLineW(), &nCount);
  if (!ppArguments) return arguments;
  for (int i = 1; i < nCount; ++i) {
    CArgument argument;
    argument.m_wide = ppArguments[i];
    argument.m_text = WideToHostText(argument.m_wide, &argument.m_bExact);
    arguments.push_back(std::move(argument));
  }
  LocalFree(ppArguments);
  return arguments;
}

bool HandOverPath(const CArgument& path, bool bFolder, std::string& text, std::string& error) {
  text = path.m_text;
  if (path.m_bExact) return true;
  if (bFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path.m_wide), ignored);
  }
  const DWORD nNeeded = GetShortPathNameW(path.m_wide.c_str(), nullptr, 0);
  std::wstring shortPath(nNeeded, L'\0');
  const DWORD nLength = nNeeded ? GetShortPathNameW(path.m_wide.c_str(), &shortPath[0], nNeeded) : 0;
  bool bExact = false;
  if (nLength > 0 && nLength < nNeeded) {
    shortPath.resize(nLength);
    text = WideToHostText(shortPath, &bExact);
  }
  if (bExact) return true;
  error = path.m_text + " cannot be handed to the plug-in: its name holds characters outside the code page (" +
          std::to_string(GetACP()) + ") and " + (nLength ? "its short name does too" : "it has no short name");
  return false;
}

#else

std::vector<CArgument> ProgramArguments(int argc, char** argv) {
  std::vector<CArgument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(CArgument{argv[i], std::wstring(), true});
  return arguments;
}

bool HandOverPath(const CArgument& path, bool, std::string& text, std::string&) {
  text = path.m_text;
  return true;
}

#endif
