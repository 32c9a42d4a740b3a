// libFuzzer target: the input is a cue sheet's text. The files it names
// have sizes that follow from their names, some of them missing; a sheet
// that parses must lay out tracks that start inside their files and the
// volume's track must be one of them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/CueSheet.h"
#include "image/Sheets.h"
#include "torva.h"

namespace {

int64_t SizeByName(const std::string& path) {
  uint32_t nHash = 2166136261u;
  for (char c : path) nHash = (nHash ^ static_cast<unsigned char>(c)) * 16777619u;
  if (nHash % 7 == 0) return -1;
  return static_cast<int64_t>(nHash % 5000) * 2352 + nHash % 3;
}

bool LookUpSize(const std::string& path, uint64_t* pnSize) {
  const int64_t nSize = SizeByName(path);
  if (nSize < 0) return false;
  *pnSize = static_cast<uint64_t>(nSize);
  return true;
}

// No component of the path climbs out of the sheet's folder.
bool StaysInFolder(const std::string& path) {
  if (path.compare(0, 7, "sheets/") != 0) return false;
  size_t nStart = 7;
  for (;;) {
    const size_t nEnd = path.find_first_of("/\\", nStart);
    const std::string part = path.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
    if (part == ".." || part.find(':') != std::string::npos) return false;
    if (nEnd == std::string::npos) return true;
    nStart = nEnd + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string text(reinterpret_cast<const char*>(pData), nSize);
  CDiscLayout layout;
  const SheetResult nResult = ParseCueSheet(text, "sheets/disc.cue", LookUpSize, layout);
  if (nResult != SHEET_OK && nResult != SHEET_BROKEN && nResult != SHEET_OPEN_FAILED) std::abort();
  if (nResult != SHEET_OK) return 0;
  for (const CTrack& track : layout.tracks) {
    const int64_t nFileSize = SizeByName(track.file);
    if (nFileSize < 0 || track.nFileOffset > static_cast<uint64_t>(nFileSize)) std::abort();
    if (track.nFileOffset + uint64_t{track.nBlocks} * track.nSectorSize > static_cast<uint64_t>(nFileSize))
      std::abort();
    if (!StaysInFolder(track.file)) std::abort();
  }
  const int nVolume = ChooseVolumeTrack(layout);
  if (nVolume >= static_cast<int>(layout.tracks.size())) std::abort();
  return 0;
}
