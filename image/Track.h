// A disc as sheets describe it: tracks, each a run of stored sectors in one
// data file, with the disc address of its first block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A disc holds at most 99 tracks, numbered from 1, in at most 99 sessions,
// numbered from 1, whatever a sheet claims.
constexpr int MAX_TRACKS = 99;
constexpr int MAX_SESSIONS = 99;

enum TrackMode : int {
  TRACK_AUDIO = 0,
  // 2048 bytes of user data after a 16-byte header in raw sectors.
  TRACK_MODE1 = 1,
  // Mode 2 (CD-ROM XA): each sector's subheader says Form 1 (2048) or Form 2 (2324).
  TRACK_MODE2 = 2,
};

struct CTrack {
  // The data file, as the sheet's folder and name make it.
  std::string file;
  // Where the track's first stored sector starts in that file.
  uint64_t nFileOffset = 0;
  // Bytes per stored sector: 2048, 2324, 2336, 2352 or 2448.
  uint32_t nSectorSize = 2048;
  int nMode = TRACK_MODE1;
  // The disc address of the track's first stored block.
  uint32_t nDiscAddress = 0;
  // Blocks the track holds in its file; 0 runs to the end of the file.
  uint32_t nBlocks = 0;
  // Sessions count from 1.
  int nSession = 1;
  // The file holds the ECM form of the data file the sheet names
  // ("game.bin.ecm" for "game.bin"), decoded on reading.
  bool bEcmForm = false;
};

// FORM_TRACK reads blocks as their track holds them: Mode 2 sectors that
// carry subheaders each by its own. FORM_1 and FORM_2 are runs of Mode 2
// sectors of one form, 2048 and 2324 bytes a block; a file system reader
// marks a file that CD-XA records as Form 2 with FORM_2.
enum PieceForm : uint8_t {
  FORM_TRACK = 0,
  FORM_1 = 1,
  FORM_2 = 2,
};

struct CDiscLayout {
  std::vector<CTrack> tracks;
  // The sheet the tracks were read from.
  std::string sheet;
  // The format's version where it has several (a Nero image's 1 or 2); 0
  // otherwise.
  int nFormatVersion = 0;
  // When reading gave SHEET_OPEN_FAILED because a file the sheet names
  // cannot be opened: that file.
  std::string unopenedFile;
};

// Where a subheader sits in a stored sector when the track has none.
constexpr uint32_t NO_SUBHEADER = UINT32_MAX;
// Bytes of user data in a Mode 1 or Mode 2 Form 1 sector, and in a Mode 2
// Form 2 sector.
constexpr uint32_t BLOCK_DATA_SIZE = 2048;
constexpr uint32_t FORM2_DATA_SIZE = 2324;
// A Mode 2 sector's subheader, and the byte of it whose bit tells Form 2.
constexpr uint32_t SUBHEADER_SIZE = 8;
constexpr uint32_t SUBMODE_BYTE = 2;
constexpr uint8_t SUBMODE_FORM2 = 0x20;
// Header sizes of Mode 2 sectors: raw (sync, address, mode, subheader) and
// without sync and header (the subheader alone).
constexpr uint32_t RAW_MODE2_HEADER = 24;
constexpr uint32_t COOKED_MODE2_HEADER = 8;

// How user data sits in a track's stored sectors. Volume structures, and
// every file but a Form 2 one, are read as nDataSize bytes from nHeaderSize
// on; a Form 2 sector's 2324 bytes begin where the Form 1 data does.
struct CSectorLayout {
  uint32_t nSectorSize;
  uint32_t nHeaderSize;
  uint32_t nDataSize;
  // The offset of the 8-byte subheader, or NO_SUBHEADER.
  uint32_t nSubheader;
};

// The layout of a data track's sectors; false for a mode and size that go
// together on no disc.
bool SectorLayoutOf(int nMode, uint32_t nSectorSize, CSectorLayout& out);
