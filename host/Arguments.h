// The program's arguments as host text (the locale's character set, the
// ANSI code page on Windows), and the paths of the user's system that the
// plug-in is handed in that text.
#pragma once

#include <string>
#include <vector>

struct CArgument {
  std::string m_text;
  // Windows: the argument as typed, from the UTF-16 command line.
  std::wstring m_wide;
  // False when the code page cannot hold the argument: m_text then has the
  // code page's default character where the argument has another.
  bool m_bExact = true;
};

// On Windows from the UTF-16 command line, converted without best-fit
// mapping (a character the code page lacks never turns into one that looks
// like it); elsewhere argv as it stands. The program's name is left out.
std::vector<CArgument> ProgramArguments(int argc, char** argv);

// The text the plug-in takes for a path of the user's system: the argument
// itself where the code page holds it, else (on Windows) its short 8.3
// form. With bFolder the folder is created first when missing, so that it
// has a short form. False with a message when there is no such text.
bool HandOverPath(const CArgument& path, bool bFolder, std::string& text, std::string& error);
