// Sheets: files that describe a disc's tracks and name the data files that
// hold them. Opening an image reaches every sheet format through these calls
// only; a format joins by adding its reader to the table in image/Sheets.cpp.
#pragma once

#include <string>

#include "image/Track.h"

// ReadSheet's result for a file whose name is no sheet's.
constexpr int SHEET_NONE = 0;

// A format's reader: fills out from the sheet at path and returns
// RESULT_OK, RESULT_OPEN_FAILED (the sheet, or a file it names, cannot be
// opened) or RESULT_BAD_IMAGE (the sheet is broken). Tracks name their data
// files through ResolveNamedFile.
using SheetReader = int (*)(const std::string& path, CDiscLayout& out);

struct CSheetFormat {
  // Lower case, without the dot: "cue".
  const char* pszExtension;
  SheetReader pfnRead;
  // The data file a format names after the sheet itself, whatever the
  // sheet holds (CloneCD's .img); null where the sheet names its files.
  std::string (*pfnStemFile)(const std::string& sheetPath);
};

// The format a path names by its extension (any case), or null.
const CSheetFormat* SheetFormatOf(const std::string& path);

// Reads the sheet at path by its extension (any case). Beyond the
// reader's own checks every data track must lie in a file that opens and
// start inside it; out.sheet is path. SHEET_NONE when no format claims the
// name.
int ReadSheet(const std::string& path, CDiscLayout& out);

// The sheet of the same stem beside a data file, when one parses and names
// that very file: RESULT_OK with its layout, else SHEET_NONE.
int FindSheetBeside(const std::string& dataPath, CDiscLayout& out);

// The file the sheet at sheetPath names that is not there, as the sheet's
// folder and the name make its path: the one whose opening failed the
// reading, or, for a sheet that does not read, the one its format names
// after it. Empty when the sheet reads or names only files that are there.
std::string MissingNamedFile(const std::string& sheetPath);

// The path of a file a sheet names: its last component, in the sheet's
// folder. On POSIX a name that differs only in case is found too.
std::string ResolveNamedFile(const std::string& sheetPath, const std::string& name);

// The track whose volume is read: the first data track of the last session
// that holds one; -1 when no track holds data.
int ChooseVolumeTrack(const CDiscLayout& layout);
