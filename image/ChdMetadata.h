// The metadata of a CHD image: a chain of tagged entries. A CD image
// describes each track in one text entry (the CHT2, CHTR or CHGD forms),
// which becomes the track list of the disc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ChdHeader.h"
#include "image/SectorSource.h"
#include "image/SourceTrack.h"

// Each track's frames are stored padded to a multiple of this.
constexpr uint32_t CHD_TRACK_PADDING = 4;
constexpr uint32_t CHD_CD_FRAME = 2448;

struct CChdMetadataEntry {
  uint32_t nTag;
  std::string data;
};

// Reads every entry of the chain from the header's metadata offset; an
// entry outside the file, a chain that loops or runs too long is damaged.
SourceStatus ReadChdMetadata(CByteInput& input, const CChdHeader& header, std::vector<CChdMetadataEntry>& out);

// Whether any entry describes a CD track.
bool HasTrackEntries(const std::vector<CChdMetadataEntry>& entries);

// The tracks the CD entries describe, laid out in the image's frames
// (nUnits of them; padded to a multiple of four frames in version 5) and on
// the disc; damaged for entries that do not parse, number the tracks out
// of order or run past the frames. No CD entry gives no tracks.
SourceStatus ChdTracksOf(const std::vector<CChdMetadataEntry>& entries, uint64_t nUnits, bool bPadded,
                         std::vector<CSourceTrack>& out);
