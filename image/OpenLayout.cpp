// From the path a host passes to an opened image: a sheet, or a data file
// with or without a sheet beside it, becomes the volume's track (read
// through the image object itself) and the other data tracks it may reach.
#include <algorithm>

#include "image/ContainerKinds.h"
#include "image/Sheets.h"
#include "image/Track.h"
#include "iso9660/SessionAddress.h"
#include "plugin/FileISO.h"

namespace {

constexpr unsigned OPEN_FOR_READING = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;
constexpr uint32_t DESCRIPTOR_SECTOR = 16;

}  // namespace

int CFileISO::OpenImagePath(const char* pszPath) {
  if (!pszPath || !Open(pszPath, OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  m_strRootName = GetFileName();
  CDiscLayout layout;
  int nSheet = ReadSheet(pszPath, layout);
  if (nSheet == SHEET_NONE) nSheet = FindSheetBeside(pszPath, layout);
  if (nSheet == RESULT_OK) return OpenLayout(layout);
  return nSheet == SHEET_NONE ? OpenByContent() : nSheet;
}

int CFileISO::OpenByContent() {
  const int nKind = DetectContainer();
  const SectorGeometry* pGeometry = GeometryOfKind(nKind);
  if (!pGeometry) return nKind;
  SetGeometry(pGeometry->nSectorSize, pGeometry->nHeaderSize, pGeometry->nTailSize, pGeometry->nDataSize,
              pGeometry->nFirstDescriptor, pGeometry->nImageOffset);
  NoteSubheaders();
  return OpenVolume();
}

int CFileISO::OpenLayout(const CDiscLayout& layout) {
  const int nVolume = ChooseVolumeTrack(layout);
  if (nVolume < 0) return RESULT_BAD_IMAGE;
  const CTrack& volume = layout.tracks[static_cast<size_t>(nVolume)];
  if (!Open(volume.file.c_str(), OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  const int nSet = SetVolumeTrack(volume);
  if (nSet != RESULT_OK) return nSet;
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    if (static_cast<int>(i) == nVolume || layout.tracks[i].nMode == TRACK_AUDIO) continue;
    const int nAdded = AddOtherTrack(layout.tracks[i], volume.file);
    if (nAdded != RESULT_OK) return nAdded;
  }
  SetDiscAddress(FindSessionAddress(*this, volume.nDiscAddress));
  m_nKind = KIND_SHEET;
  return OpenVolume();
}

int CFileISO::SetVolumeTrack(const CTrack& track) {
  CSectorLayout layout{};
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, layout)) return RESULT_BAD_IMAGE;
  uint32_t nDataSize = layout.nDataSize;
  if (layout.nHeaderSize == RAW_MODE2_HEADER && !IsForm1Track(*this, track.nFileOffset, layout))
    nDataSize = FORM2_DATA_SIZE;
  SetGeometry(layout.nSectorSize, layout.nHeaderSize, layout.nSectorSize - layout.nHeaderSize - nDataSize, nDataSize,
              DESCRIPTOR_SECTOR, track.nFileOffset);
  NoteSubheaders();
  SetDiscAddress(track.nDiscAddress);
  m_nVolumeBlocks = track.nBlocks;
  return RESULT_OK;
}

int CFileISO::AddOtherTrack(const CTrack& track, const std::string& volumeFile) {
  CTrackGeometry other{};
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, other.layout)) return RESULT_BAD_IMAGE;
  other.nFileOffset = track.nFileOffset;
  other.nDiscAddress = track.nDiscAddress;
  other.nBlocks = track.nBlocks;
  other.file = track.file;
  other.pFile = this;
  if (track.file != volumeFile) {
    auto pShared = std::find_if(m_otherTracks.begin(), m_otherTracks.end(),
                                [&](const CTrackGeometry& known) { return known.file == track.file; });
    if (pShared != m_otherTracks.end()) {
      other.pFile = pShared->pFile;
    } else {
      auto pFile = std::make_unique<CFile>();
      if (!pFile->Open(track.file.c_str(), OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
      other.pFile = pFile.get();
      m_dataFiles.push_back(std::move(pFile));
    }
  }
  m_otherTracks.push_back(other);
  return RESULT_OK;
}
