// torva: the reference host of the torva plug-in. It loads the plug-in at
// run time and does everything through its ten exports, as a host archive
// manager does.
#include <clocale>
#include <cstdio>
#include <exception>

#include "CommandLine.h"
#include "Console.h"
#include "Extract.h"
#include "Info.h"
#include "Listing.h"
#include "OpenImage.h"
#include "PlugIn.h"
#include "PlugInLocale.h"
#include "VersionText.h"

namespace {

constexpr int EXIT_USAGE = 2;

// Help and version go to standard output; one that cannot take them fails
// the run, as any output that is lost does.
int PutText(const std::string& text) {
  if (WriteText(stdout, text) && std::fflush(stdout) == 0) return 0;
  ReportError("cannot write to standard output");
  return EXIT_USAGE;
}

// The program's release, and the plug-in's where that differs; a plug-in
// that cannot be loaded leaves the program's alone.
int ShowVersion(const COptions& options) {
  CPlugIn plugIn;
  std::string error;
  const bool bLoaded = plugIn.Load(options.m_plugin, error);
  return PutText("torva " + (bLoaded ? VersionText(plugIn) : std::string(TORVA_VERSION)) + "\n");
}

int RunCommand(const COptions& options) {
  CPlugIn plugIn;
  std::string error;
  if (!plugIn.Load(options.m_plugin, error)) {
    ReportError("cannot load the plug-in: " + error);
    return EXIT_USAGE;
  }
  if (options.m_command == "list") return RunList(plugIn, options);
  if (options.m_command == "info") return RunInfo(plugIn, options);
  return RunExtract(plugIn, options);
}

// The paths of the user's system in a text the plug-in takes.
bool HandOverPaths(COptions& options, std::string& error) {
  if (!HandOverPath(options.m_imageArgument, false, options.m_image, error)) return false;
  if (!options.m_pluginArgument.m_text.empty() &&
      !HandOverPath(options.m_pluginArgument, false, options.m_plugin, error))
    return false;
  return options.m_outDirArgument.m_text.empty() ||
         HandOverPath(options.m_outDirArgument, true, options.m_outDir, error);
}

}  // namespace

int main(int argc, char** argv) {
  // Names come from the plug-in in the character set of its thread's
  // locale: the user's, or a UTF-8 one that holds every name.
  std::setlocale(LC_ALL, "");
  EnterPlugInLocale();
  COptions options;
  std::string error;
  if (!ParseCommandLine(ProgramArguments(argc, argv), options, error)) {
    ReportError(error + " (see torva --help)");
    return EXIT_USAGE;
  }
  for (std::string& path : options.m_paths) path = FromUserText(path);
  if (options.m_bVersion) return ShowVersion(options);
  if (options.m_bHelp) return PutText(HelpText(options.m_command));
  if (!HandOverPaths(options, error)) {
    ReportError(error);
    return EXIT_USAGE;
  }
  try {
    return RunCommand(options);
  } catch (const std::exception& e) {
    ReportError(e.what());
    return EXIT_USAGE;
  }
}
