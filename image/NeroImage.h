// Nero images (.nrg): the sectors first, then a chain of chunks that
// describes them, found through a footer at the very end of the file
// ("NERO" with a 32-bit offset, or "NER5" with a 64-bit one).
#pragma once

#include <cstddef>
#include <string>

#include "image/SheetFiles.h"
#include "image/Track.h"

// A SheetReader (image/Sheets.h): the footer and the chunks of the file at
// imagePath; every track lies in that file. A file without a footer of
// either version is no Nero image but a plain or raw one given that name,
// and gives SHEET_NONE so that it is read by its content.
SheetResult ReadNeroImage(const std::string& imagePath, const FileSizeLookup& sizeOf, CDiscLayout& out);

// The same from the whole file's bytes, the tracks naming imagePath and
// checked against those bytes as CheckTracksAgainstFiles does.
SheetResult ParseNeroImage(const unsigned char* pBytes, size_t nSize, const std::string& imagePath, CDiscLayout& out);
