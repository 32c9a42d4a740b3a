// A data file that a sheet names may be kept as its ECM form beside it
// ("game.bin.ecm" for "game.bin"): the raw image with each sector's codes
// taken out, which is read in its place when the file itself is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/SectorBytes.h"

class CFile;

// The path of the ECM form of the data file at path, and the size of the
// file it decodes to; false when there is none that reads as ECM records
// (or this build reads no ECM).
bool FindEcmForm(const std::string& path, std::string* pEcmPath, uint64_t* pnSize);

// The bytes a file of ECM records decodes to, read from the open file,
// which its owner keeps open while they are read; null when its records do
// not read.
std::unique_ptr<CSectorBytes> OpenEcmBytes(CFile& file);

// "game.bin" for "game.bin.ecm" (any case of the extension); empty for a
// path without it.
std::string WithoutEcmExtension(const std::string& path);
