// The command line: which command, on which image, with which options.
#pragma once

#include <string>
#include <vector>

#include "Arguments.h"

struct COptions {
  std::string m_command;  // "list", "info", "extract", or empty
  // The image and the destination as the plug-in takes them (see
  // HandOverPath), and as given.
  std::string m_image;
  CArgument m_imageArgument;
  // Paths inside the image; those with '*', '?' or '[' are patterns. Those
  // the code page cannot hold are false in m_pathHeld: they name nothing.
  std::vector<std::string> m_paths;
  std::vector<bool> m_pathHeld;
  std::string m_outDir;
  CArgument m_outDirArgument;
  std::string m_plugin;
  CArgument m_pluginArgument;
  bool m_bJson = false;
  bool m_bUtc = false;
  bool m_bDirs = false;
  bool m_bUnsorted = false;
  bool m_bHuman = false;
  bool m_bFlat = false;
  bool m_bOverwrite = false;
  bool m_bSkipExisting = false;
  bool m_bNoTimes = false;
  bool m_bVerbose = false;
  bool m_bHelp = false;
  bool m_bVersion = false;
};

// Fills options from argv; false with a message in error on a usage fault.
bool ParseCommandLine(const std::vector<CArgument>& arguments, COptions& options, std::string& error);

// The help text of a command, or of the program when command is empty.
const char* HelpText(const std::string& command);
