// Alcohol media descriptors (.mds): a binary table of sessions and track
// blocks, each block giving its track's mode, sector size, first block and
// where that block starts in the data file, whose name the sheet holds
// ("*.mdf" for the .mdf of the same stem).
#pragma once

#include <cstddef>
#include <string>

#include "image/SheetFiles.h"
#include "image/Track.h"

// A SheetReader (image/Sheets.h): the sheet's tracks, in the data files it
// names.
SheetResult ReadAlcoholSheet(const std::string& sheetPath, const FileSizeLookup& sizeOf, CDiscLayout& out);

// The sheet's bytes as tracks, their files named beside sheetPath, nothing
// checked against those files.
SheetResult ParseAlcoholSheet(const unsigned char* pBytes, size_t nSize, const std::string& sheetPath,
                              CDiscLayout& out);
