// What the sheet readers share: reading a sheet whole and checking its
// tracks against the data files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/Track.h"

// Far beyond any real sheet or Nero chunk chain: 99 tracks of a few lines
// or blocks each, and the read-error lists and disc structures some sheets
// carry after their tables, never more than a few megabytes. A larger file
// is no sheet, and reading it whole would cost without bound.
constexpr uint64_t MAX_SHEET_BYTES = 16u << 20;

// The last component of a path without its extension: "game" of
// "dumps/game.ccd". Either separator counts, as sheets made on Windows are
// read everywhere.
std::string StemNameOf(const std::string& path);

// The file's size, or false when it cannot be opened for reading.
using FileSizeLookup = std::function<bool(const std::string& path, uint64_t* pnSize)>;
bool SizeOfFileOnDisk(const std::string& path, uint64_t* pnSize);

// Reads a whole sheet of at most nMaxBytes: RESULT_OK, RESULT_OPEN_FAILED
// or RESULT_BAD_IMAGE for a longer file.
int ReadSheetBytes(const std::string& path, uint64_t nMaxBytes, std::vector<unsigned char>& bytes);

// Checks every track against its data file and the others: a file that
// cannot be opened gives RESULT_OPEN_FAILED; a track starting or ending past
// its file, without a whole block, overlapping another in its file or on the
// disc, or of a sector size no reader takes, gives RESULT_BAD_IMAGE. A track
// of 0 blocks is given the blocks to the end of its file.
int CheckTracksAgainstFiles(CDiscLayout& layout, const FileSizeLookup& sizeOf);
