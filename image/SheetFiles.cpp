/*
 * Checks the tracks a sheet describes against the files they name, and reads sheet files whole
 * into memory. CheckTracksAgainstFiles looks up the size of each named file once, fits each track
 * into its file, and only then compares the tracks with one another. That order matters, because a
 * track given with no block count gets one while being fitted, and both overlap tests need it.
 */
#include "image/SheetFiles.h"

#include <algorithm>
#include <map>

#include "platform/File.h"

namespace {

constexpr uint32_t SECTOR_SIZES[] = {2048, 2324, 2336, 2352, 2448};

bool IsKnownSectorSize(uint32_t nSize) {
  return std::find(std::begin(SECTOR_SIZES), std::end(SECTOR_SIZES), nSize) != std::end(SECTOR_SIZES);
}

// The cast makes the product 64-bit: 2,000,000 blocks of 2352 bytes end at 4,704,000,000, which 32
// bits cannot hold.
uint64_t EndOfTrack(const CTrack& track) {
  return track.nFileOffset + static_cast<uint64_t>(track.nBlocks) * track.nSectorSize;
}

// Fills the block count of a track running to the end of its file and
// checks that the track lies inside it.
SheetResult FitTrackInFile(CTrack& track, uint64_t nFileSize) {
  // Must come first: a listed size is never zero, so the division below is defined, and an offset
  // inside the file keeps the subtraction from wrapping.
  if (!IsKnownSectorSize(track.nSectorSize) || track.nFileOffset >= nFileSize) return SHEET_BROKEN;
  if (track.nBlocks == 0) {
    // Rounds down, so 5000 bytes left at 2048 a sector give 2 blocks and the odd 904 bytes are
    // left out.
    const uint64_t nBlocks = (nFileSize - track.nFileOffset) / track.nSectorSize;
    if (nBlocks == 0 || nBlocks > UINT32_MAX) return SHEET_BROKEN;
    track.nBlocks = static_cast<uint32_t>(nBlocks);
  }
  return EndOfTrack(track) <= nFileSize ? SHEET_OK : SHEET_BROKEN;
}

// Once sorted by file and offset, comparing neighbours is enough: if any two tracks overlap, some
// adjacent pair does.
bool OverlapInFiles(std::vector<const CTrack*> tracks) {
  std::sort(tracks.begin(), tracks.end(), [](const CTrack* a, const CTrack* b) {
    return a->file != b->file ? a->file < b->file : a->nFileOffset < b->nFileOffset;
  });
  for (size_t i = 1; i < tracks.size(); ++i)
    if (tracks[i]->file == tracks[i - 1]->file && tracks[i]->nFileOffset < EndOfTrack(*tracks[i - 1])) return true;
  return false;
}

bool OverlapOnDisc(std::vector<const CTrack*> tracks) {
  std::sort(tracks.begin(), tracks.end(),
            [](const CTrack* a, const CTrack* b) { return a->nDiscAddress < b->nDiscAddress; });
  for (size_t i = 0; i < tracks.size(); ++i) {
    // With 100 blocks at address 0, a next track at 100 passes and one at 99 overlaps.
    const uint64_t nEnd = static_cast<uint64_t>(tracks[i]->nDiscAddress) + tracks[i]->nBlocks;
    if (nEnd > UINT32_MAX) return true;
    if (i + 1 < tracks.size() && tracks[i + 1]->nDiscAddress < nEnd) return true;
  }
  return false;
}

}  // namespace

// The directory goes first, so a dot in it does not count: "a.b/disc" gives "disc", and
// "disc.1.cue" gives "disc.1".
std::string StemNameOf(const std::string& path) {
  const size_t nSeparator = path.find_last_of("/\\");
  const std::string name = nSeparator == std::string::npos ? path : path.substr(nSeparator + 1);
  return name.substr(0, name.find_last_of('.'));
}

bool SizeOfFileOnDisk(const std::string& path, uint64_t* pnSize) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) return false;
  try {
    *pnSize = file.Seek(0, CFile::end);
  } catch (const CFileException&) {
    return false;
  }
  file.Abort();
  return true;
}

SheetResult ReadSheetBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) return SHEET_OPEN_FAILED;
  try {
    const uint64_t nSize = file.Seek(0, CFile::end);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (nSize > MAX_SHEET_BYTES) return SHEET_BROKEN;
    file.Seek(0, CFile::begin);
    bytes.assign(static_cast<size_t>(nSize), 0);
    if (nSize > 0 && file.Read(bytes.data(), static_cast<uint32_t>(nSize)) != nSize) return SHEET_OPEN_FAILED;
  } catch (const CFileException&) {
    return SHEET_OPEN_FAILED;
  }
  file.Abort();
  return SHEET_OK;
}

SheetResult CheckTracksAgainstFiles(CDiscLayout& layout, const FileSizeLookup& sizeOf) {
  if (layout.tracks.empty()) return SHEET_BROKEN;
  std::vector<const CTrack*> tracks;
  // Most sheets keep all their tracks in one file; it is opened once.
  std::map<std::string, uint64_t> sizes;
  for (CTrack& track : layout.tracks) {
    auto known = sizes.find(track.file);
    if (known == sizes.end()) {
      uint64_t nFileSize = 0;
      if (!sizeOf(track.file, &nFileSize)) {
        layout.unopenedFile = track.file;
        return SHEET_OPEN_FAILED;
      }
      known = sizes.emplace(track.file, nFileSize).first;
    }
    const SheetResult nResult = FitTrackInFile(track, known->second);
    if (nResult != SHEET_OK) return nResult;
    tracks.push_back(&track);
  }
  return OverlapInFiles(tracks) || OverlapOnDisc(tracks) ? SHEET_BROKEN : SHEET_OK;
}
