// Sheets: files that describe a disc's tracks and name the data files that
// hold them. Opening an image reaches every sheet format through these calls
// only; a format joins by adding its reader to the table in image/Sheets.cpp.
#pragma once

#include <string>

#include "image/SheetFiles.h"
#include "image/Track.h"

// A format's reader: fills out from the sheet at path and returns SHEET_OK,
// SHEET_OPEN_FAILED or SHEET_BROKEN (SHEET_NONE where the format tells a
// sheet by its content). Tracks name their data files through
// ResolveNamedFile; a reader that must know a file's size to lay out its
// tracks asks sizeOf. Checking the tracks against their files is not the
// reader's work: ReadSheetAs does that for every format.
using SheetReader = SheetResult (*)(const std::string& path, const FileSizeLookup& sizeOf, CDiscLayout& out);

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

// Reads the sheet at path by its extension (any case) through ReadSheetAs;
// a sheet without a data track is broken. SHEET_NONE when no format claims
// the name.
SheetResult ReadSheet(const std::string& path, CDiscLayout& out);

// Reads the sheet at path with the reader of one format, whatever its name,
// then checks every track against the file it names (CheckTracksAgainstFiles
// through SizeOfFileOnDisk, each file opened once); out.sheet is path.
SheetResult ReadSheetAs(SheetReader pfnRead, const std::string& path, CDiscLayout& out);

// The sheet of the same stem beside a data file, when one parses and names
// that very file: SHEET_OK with its layout, else SHEET_NONE.
SheetResult FindSheetBeside(const std::string& dataPath, CDiscLayout& out);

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
