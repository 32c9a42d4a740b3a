#include "HostRun.h"

#include <filesystem>
#include <sstream>

namespace torva_test {

CHostResult RunHost(const TempDir& folder, const std::string& args, const std::string& environment) {
  const std::string out = folder / "stdout", err = folder / "stderr";
  const std::string command = "cd " + ShellQuote(folder.Path()) + " && env LC_ALL=C.UTF-8 TZ=UTC " + environment + " " +
                              ShellQuote(TORVA_BINARY) + " " + args + " </dev/null >" + ShellQuote(out) + " 2>" +
                              ShellQuote(err);
  const int nStatus = Run(command);
  return {nStatus, ReadFile(out), ReadFile(err)};
}

CHostResult RunHostOnTerminal(const TempDir& folder, const std::string& args, const std::string& answers, int nColumns,
                              const std::string& environment) {
  WriteFile(folder / "answers", answers);
  const std::string inner = "stty cols " + std::to_string(nColumns) + "; env LC_ALL=C.UTF-8 TZ=UTC " + environment +
                            " " + ShellQuote(TORVA_BINARY) + " " + args;
  const std::string shown = folder / "terminal";
  const std::string command = "cd " + ShellQuote(folder.Path()) + " && script -qec " + ShellQuote(inner) +
                              " /dev/null <answers >" + ShellQuote(shown) + " 2>&1";
  const int nStatus = Run(command);
  std::string text = ReadFile(shown);
  for (size_t n; (n = text.find("\r\n")) != std::string::npos;) text.erase(n, 1);
  return {nStatus, text, std::string()};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string MakeLocale(const TempDir& folder, const std::string& name, const std::string& source,
                       const std::string& charset) {
  const std::string locales = folder / "locales";
  MakeDirs(locales);
  const std::string command =
      "localedef -c -i " + source + " -f " + charset + " " + ShellQuote(locales + "/" + name) + " >/dev/null 2>&1";
  // localedef fails on warnings that do not keep the locale from working.
  Run(command);
  return std::filesystem::exists(locales + "/" + name) ? locales : std::string();
}

}  // namespace torva_test
