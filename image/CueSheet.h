// Cue sheets: the text sheet that names BINARY data files and their tracks.
#pragma once

#include <string>

#include "image/SheetFiles.h"
#include "image/Track.h"

// A SheetReader (image/Sheets.h).
SheetResult ReadCueSheet(const std::string& path, const FileSizeLookup& sizeOf, CDiscLayout& out);

// The same on the sheet's text; names are resolved beside sheetPath and
// their files sized by sizeOf.
SheetResult ParseCueSheet(const std::string& text, const std::string& sheetPath, const FileSizeLookup& sizeOf,
                          CDiscLayout& out);
