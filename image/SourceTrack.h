// A track as a sector source holds it: its sectors lie in the source's
// bytes one stride apart, each sector's stored bytes at the start of its
// stride. A disc turns these into its tracks as it does a sheet's.
#pragma once

#include <cstdint>

#include "image/Track.h"

struct CSourceTrack {
  int nNumber = 1;
  int nMode = TRACK_MODE1;
  // Stored bytes of each sector: 2048, 2324, 2336 or 2352.
  uint32_t nSectorSize = 2048;
  // Bytes from one sector to the next in the source: 2448 in a CD image,
  // whose frames keep 96 bytes of subchannel after the sector's room.
  uint32_t nStride = 2048;
  // The source byte where the track's first block (its INDEX 01) starts.
  uint64_t nOffset = 0;
  uint32_t nBlocks = 0;
  // The disc address of the first block.
  uint32_t nDiscAddress = 0;
  int nSession = 1;
  // Frames before INDEX 01; those stored lie in the strides before nOffset.
  uint32_t nPregap = 0;
  bool bPregapStored = false;
  uint32_t nPostgap = 0;
  // Subchannel data kept at byte 2352 of each stride.
  bool bSubchannel = false;
  // Audio samples stored most significant byte first, unlike a .bin's.
  bool bAudioBigEndian = false;
};

// The layout of a track's sectors with the source's stride; false for a
// mode and size that go together on no disc (an audio track).
inline bool SourceTrackLayout(const CSourceTrack& track, CSectorLayout& out) {
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, out)) return false;
  out.nSectorSize = track.nStride;
  return true;
}
