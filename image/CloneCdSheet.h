// CloneCD control files (.ccd): INI text whose lead-in entries give each
// track's first block; the sectors lie in the .img of the same stem, 2352
// bytes each, block n at n × 2352.
#pragma once

#include <cstddef>
#include <string>

#include "image/SheetFiles.h"
#include "image/Track.h"

// The .img beside the sheet, whatever the sheet holds.
std::string CloneCdDataFile(const std::string& sheetPath);

// A SheetReader (image/Sheets.h): the sheet's tracks, all in the .img beside
// it.
SheetResult ReadCloneCdSheet(const std::string& sheetPath, const FileSizeLookup& sizeOf, CDiscLayout& out);

// The sheet's bytes as tracks of imagePath, nothing checked against that
// file: the last track may have 0 blocks (up to the end of the file).
SheetResult ParseCloneCdSheet(const unsigned char* pBytes, size_t nSize, const std::string& imagePath,
                              CDiscLayout& out);
