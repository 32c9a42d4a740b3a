#include "CommandLine.h"

#include <cstring>

namespace {

const char* const GENERAL_HELP =
    "Usage: torva COMMAND IMAGE [ARGUMENTS]\n"
    "Browse and extract CD/DVD/Blu-ray image files (ISO 9660, Joliet and UDF;\n"
    "plain, raw-sector and headered images, cue, CloneCD, Alcohol and Nero\n"
    "sheets; CHD, CSO, ZSO and ECM images).\n"
    "\n"
    "Commands:\n"
    "  list IMAGE [PATH...]            the tree, or the items at PATH and below\n"
    "  info IMAGE [PATH...]            container kind and totals\n"
    "  extract IMAGE [PATH...] -o DIR  extract the volume or the named items\n"
    "\n"
    "Options for every command:\n"
    "  --plugin FILE   the plug-in to load (also TORVA_PLUGIN; default: the one\n"
    "                  beside this program, else the installed library)\n"
    "  --help          help; 'torva COMMAND --help' for one command\n"
    "  --version       the program's version (and the plug-in's where it differs)\n"
    "\n"
    "Paths inside the image use '/', for example docs/manual.txt. A PATH with\n"
    "'*', '?' or '[...]' is a pattern, as in the shell: '*' and '?' stand for any\n"
    "characters but '/', '[abc]' and '[a-z]' for one of those, '[!abc]' for one\n"
    "other; quote it so that the shell leaves it alone ('docs/*.txt'). '[*]'\n"
    "stands for a '*' itself. The image must be a file that can be read at any\n"
    "position (not a pipe).\n"
    "Exit status: 0 done, 1 some items missing or some files skipped by refusal or\n"
    "failure, 2 usage errors, images that cannot be opened or read, and nothing\n"
    "found of what was named.\n";

const char* const LIST_HELP =
    "Usage: torva list [--json] [--dirs] [-h] [--unsorted] [--utc] IMAGE [PATH...]\n"
    "Lists the items of the image, or each PATH and everything below it, one a\n"
    "line: size in bytes, recording date and time, flags and path. Directories\n"
    "end with '/'. The items of each directory come sorted by name as the\n"
    "locale collates them, directories among the files.\n"
    "The date and time are the moment the disc records, in the local time zone\n"
    "(TZ), as extracted files get it; a directory takes the offset from\n"
    "Greenwich of the first file of the volume. A date that cannot be one\n"
    "(month 0 or 13, a zeroed date) shows as an empty column.\n"
    "Flags: d directory, h hidden, a associated file, m multi-extent; in the\n"
    "first place l for a symbolic link (shown as 'path -> target') and s for a\n"
    "device, FIFO or socket. A file of 4 GiB or more, whose record cannot say\n"
    "its size, shows '>=4G'.\n"
    "On a terminal the listing ends with the number of files and folders and\n"
    "their size.\n"
    "\n"
    "  --json       one JSON object a line, in UTF-8 whatever the locale: path,\n"
    "               name, kind (file, directory, link with its \"target\", or\n"
    "               special for a device, FIFO or socket), size (0 for directories;\n"
    "               null with \"sizeAtLeast\": 4294967295 for files of 4 GiB or\n"
    "               more), date (\"YYYY-MM-DDTHH:MM:SS+HH:MM\": the time the\n"
    "               disc records with its offset from Greenwich, without one\n"
    "               where the disc gives none a zone can have; null for a\n"
    "               date that cannot be one), flags\n"
    "               (hidden, associated, multiExtent). A byte of a name that is\n"
    "               not text in the locale's character set is written as\n"
    "               \\udcXX (XX its value).\n"
    "  --dirs       directories only, reading the files of no directory but\n"
    "               those it takes to find one file, whose offset from\n"
    "               Greenwich the dates are read in\n"
    "  -h, --human  sizes as 812, 1.5K, 23M, 4.2G\n"
    "  --unsorted   the items in the order the plug-in gives them\n"
    "  --utc        dates and times in UTC\n";

const char* const INFO_HELP =
    "Usage: torva info [-h] IMAGE [PATH...]\n"
    "Shows the container kind of the image and the number of files, folders and\n"
    "bytes of the whole volume, or of the items at each PATH and below them\n"
    "(patterns as in list), each counted once.\n"
    "\n"
    "  -h, --human  the size as 812, 1.5K, 23M, 4.2G\n";

const char* const EXTRACT_HELP =
    "Usage: torva extract IMAGE [PATH...] -o DIR [OPTIONS]\n"
    "Extracts the whole volume, or the named files and directories, into DIR,\n"
    "which is created when missing. Each named item lands in DIR under its own\n"
    "name: a directory becomes a folder of the same name with everything below\n"
    "it (torva extract disc.iso docs -o out gives out/docs/...), and so does\n"
    "each item a pattern matches ('docs/*.txt' gives out/a.txt, out/b.txt); the\n"
    "whole volume goes directly into DIR. Every item named is tried: those not\n"
    "found are reported and the rest extracted.\n"
    "Each file gets the modification time the disc records for it, and each\n"
    "folder its directory's, in the offset from Greenwich that the disc's files\n"
    "carry.\n"
    "\n"
    "  -o, --output DIR   destination folder (required)\n"
    "  --flat             all files directly into DIR, without folders\n"
    "  --overwrite        replace existing files without asking\n"
    "  --skip-existing    keep existing files without asking\n"
    "  --no-times         files and folders keep the time of the extraction\n"
    "  -v, --verbose      each file's path on standard output once it is written\n"
    "\n"
    "Existing files are asked about on the terminal when standard input is one,\n"
    "with the size and date of both files (with standard error redirected the\n"
    "question goes to the terminal itself); otherwise they are kept, and\n"
    "reported, unless --overwrite is given. At the end of input the question is answered no for\n"
    "that file and every later one. Two items that would land on one path are\n"
    "reported, and the first one kept. A progress bar is shown on standard\n"
    "error when it is a terminal. Ctrl-C lets the file in hand finish and\n"
    "begins no other; a second Ctrl-C exits at once, leaving that file\n"
    "incomplete (status 130 either way).\n";

bool IsCommand(const char* pszArg) {
  return !std::strcmp(pszArg, "list") || !std::strcmp(pszArg, "info") || !std::strcmp(pszArg, "extract");
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<CArgument>& arguments, size_t& i, size_t nEquals, CArgument& value,
               std::string& error) {
  const CArgument& argument = arguments[i];
  if (nEquals != std::string::npos) {
    value.m_text = argument.m_text.substr(nEquals + 1);
    const size_t nWideEquals = argument.m_wide.find(L'=');
    value.m_wide = nWideEquals == std::wstring::npos ? std::wstring() : argument.m_wide.substr(nWideEquals + 1);
    value.m_bExact = argument.m_bExact;
    return true;
  }
  if (i + 1 >= arguments.size()) {
    error = "option " + argument.m_text + " needs a value";
    return false;
  }
  value = arguments[++i];
  return true;
}

bool ParseOption(const std::vector<CArgument>& arguments, size_t& i, COptions& options, std::string& error) {
  const std::string& arg = arguments[i].m_text;
  const size_t nEquals = arg.find('=');
  const std::string name = arg.substr(0, nEquals);
  CArgument* pValue = nullptr;
  if (name == "--plugin") pValue = &options.m_pluginArgument;
  if (name == "-o" || name == "--output") pValue = &options.m_outDirArgument;
  if (pValue) return TakeValue(arguments, i, nEquals, *pValue, error);
  bool* pFlag = nullptr;
  if (arg == "--help") pFlag = &options.m_bHelp;
  if (arg == "-h" || arg == "--human") pFlag = &options.m_bHuman;
  if (arg == "--unsorted") pFlag = &options.m_bUnsorted;
  if (arg == "--no-times") pFlag = &options.m_bNoTimes;
  if (arg == "--version") pFlag = &options.m_bVersion;
  if (arg == "--json") pFlag = &options.m_bJson;
  if (arg == "--utc") pFlag = &options.m_bUtc;
  if (arg == "--dirs") pFlag = &options.m_bDirs;
  if (arg == "--flat") pFlag = &options.m_bFlat;
  if (arg == "--overwrite") pFlag = &options.m_bOverwrite;
  if (arg == "--skip-existing") pFlag = &options.m_bSkipExisting;
  if (arg == "-v" || arg == "--verbose") pFlag = &options.m_bVerbose;
  if (!pFlag) {
    error = "unknown option " + arg;
    return false;
  }
  *pFlag = true;
  return true;
}

// Options that belong to another command than the one given.
bool CheckOptionsFit(const COptions& options, std::string& error) {
  const bool bList = options.m_command == "list", bExtract = options.m_command == "extract";
  if ((options.m_bJson || options.m_bDirs || options.m_bUnsorted || options.m_bUtc) && !bList)
    error = "--json, --dirs, --unsorted and --utc belong to list";
  if (options.m_bHuman && !bList && options.m_command != "info") error = "-h and --human belong to list and info";
  if ((options.m_bFlat || options.m_bOverwrite || options.m_bSkipExisting || options.m_bNoTimes || options.m_bVerbose ||
       !options.m_outDir.empty()) &&
      !bExtract)
    error = "-o, --flat, --overwrite, --skip-existing, --no-times and --verbose belong to extract";
  if (options.m_bOverwrite && options.m_bSkipExisting) error = "--overwrite and --skip-existing exclude each other";
  return error.empty();
}

bool CheckOperands(const COptions& options, std::string& error) {
  if (options.m_command.empty())
    error = "no command given";
  else if (options.m_image.empty())
    error = "no image given";
  else if (options.m_command == "extract" && options.m_outDir.empty())
    error = "no destination given (-o DIR)";
  return error.empty();
}

}  // namespace

bool ParseCommandLine(const std::vector<CArgument>& arguments, COptions& options, std::string& error) {
  bool bOptionsEnd = false, bImage = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i].m_text;
    if (!bOptionsEnd && arg == "--") {
      bOptionsEnd = true;
    } else if (!bOptionsEnd && arg.size() > 1 && arg[0] == '-') {
      if (!ParseOption(arguments, i, options, error)) return false;
    } else if (options.m_command.empty()) {
      if (!IsCommand(arg.c_str())) {
        error = "unknown command " + arg;
        return false;
      }
      options.m_command = arg;
    } else if (!bImage) {
      options.m_imageArgument = arguments[i];
      bImage = true;
    } else {
      options.m_paths.push_back(arg);
      options.m_pathHeld.push_back(arguments[i].m_bExact);
    }
  }
  options.m_image = options.m_imageArgument.m_text;
  options.m_outDir = options.m_outDirArgument.m_text;
  options.m_plugin = options.m_pluginArgument.m_text;
  // Without a command there is nothing -h could size: it asks for help.
  if (options.m_bHuman && options.m_command.empty()) options.m_bHelp = true;
  if (options.m_bHelp || options.m_bVersion) return true;
  return CheckOptionsFit(options, error) && CheckOperands(options, error);
}

const char* HelpText(const std::string& command) {
  if (command == "list") return LIST_HELP;
  if (command == "info") return INFO_HELP;
  if (command == "extract") return EXTRACT_HELP;
  return GENERAL_HELP;
}
