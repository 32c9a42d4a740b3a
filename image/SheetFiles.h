// What the sheet readers share: reading a sheet whole and checking its
// tracks against the data files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/Track.h"

// What reading a sheet comes to; the exports map it to their own codes.
enum SheetResult : int {
  // The file is no sheet: no format claims its name, or a Nero image's
  // name is given to a file without the footer.
  SHEET_NONE,
  SHEET_OK,
  // The sheet, or a file it names, cannot be opened.
  SHEET_OPEN_FAILED,
  SHEET_BROKEN,
};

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
// The one check of a file that a sheet names, for every format: it opens
// for reading, which a folder, a FIFO or a device does not, and has a size.
bool SizeOfFileOnDisk(const std::string& path, uint64_t* pnSize);

// Reads a whole sheet of at most MAX_SHEET_BYTES: SHEET_OK,
// SHEET_OPEN_FAILED, or SHEET_BROKEN for a longer file.
SheetResult ReadSheetBytes(const std::string& path, std::vector<unsigned char>& bytes);

// Checks every track against its data file and the others: a file that
// cannot be opened gives SHEET_OPEN_FAILED; a track starting or ending past
// its file, without a whole block, overlapping another in its file or on the
// disc, or of a sector size no reader takes, gives SHEET_BROKEN. A track
// of 0 blocks is given the blocks to the end of its file.
SheetResult CheckTracksAgainstFiles(CDiscLayout& layout, const FileSizeLookup& sizeOf);
