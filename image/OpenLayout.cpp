// From the path a host passes to an opened image: a sheet, or a data file
// with or without a sheet beside it, becomes the volume's track (read
// through the image object itself) and the other data tracks it may reach.
#include <algorithm>

#include "image/ContainerKinds.h"
#include "image/Sheets.h"
#include "image/Track.h"
#include "iso9660/SessionAddress.h"
#include "plugin/FileISO.h"
#include "plugin/SheetResult.h"

namespace {

constexpr unsigned OPEN_FOR_READING = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;
constexpr uint32_t DESCRIPTOR_SECTOR = 16;
// A raw sector's header behind its sync field: three address bytes, then
// the mode.
constexpr uint32_t RAW_ADDRESS_OFFSET = 12;
constexpr uint32_t RAW_HEADER_END = 16;
constexpr uint32_t FRAMES_PER_SECOND = 75;
constexpr uint32_t LEAD_IN_BLOCKS = 150;

}  // namespace

int CFileISO::OpenImagePath(const char* pszPath) {
  if (!pszPath || !Open(pszPath, OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  NoteImageFile(*this);
  m_strRootName = GetFileName();
  CDiscLayout layout;
  SheetResult nSheet = ReadSheet(pszPath, layout);
  if (nSheet == SHEET_NONE) nSheet = FindSheetBeside(pszPath, layout);
  if (nSheet == SHEET_OK) return OpenLayout(layout);
  return nSheet == SHEET_NONE ? OpenByContent() : ResultOfSheet(nSheet);
}

int CFileISO::OpenByContent() {
  const int nKind = DetectContainer();
  const SectorGeometry* pGeometry = GeometryOfKind(nKind);
  if (!pGeometry) return nKind;
  SetGeometry(pGeometry->nSectorSize, pGeometry->nHeaderSize, pGeometry->nTailSize, pGeometry->nDataSize,
              pGeometry->nFirstDescriptor, pGeometry->nImageOffset);
  NoteSubheaders();
  SetDiscAddress(FindOwnAddress());
  return OpenVolume();
}

// A data file opened by its content may hold a track that does not start
// the disc: a raw one says where in its first sector's header, a plain one
// only through its volume, whose root must then check out somewhere else
// than at address 0. Where nothing checks out the address stays 0.
uint32_t CFileISO::FindOwnAddress() {
  bool bFound = false;
  const uint32_t nHeader = HeaderAddress();
  if (nHeader != 0) {
    const uint32_t nAddress = FindSessionAddress(*this, nHeader, &bFound);
    if (bFound) return nAddress;
  }
  return FindSessionAddress(*this, 0);
}

// The disc address in the header of the first raw sector: minutes, seconds
// and frames in BCD, counted from 150 blocks before address 0.
uint32_t CFileISO::HeaderAddress() {
  if (m_nHeaderSize < RAW_HEADER_END) return 0;
  unsigned char msf[3] = {};
  Seek(static_cast<int64_t>(m_nImageOffset + RAW_ADDRESS_OFFSET), CFile::begin);
  if (Read(msf, sizeof msf) != sizeof msf) return 0;
  uint32_t nValue[3] = {};
  for (int i = 0; i < 3; ++i) {
    if ((msf[i] >> 4) > 9 || (msf[i] & 0x0F) > 9) return 0;
    nValue[i] = (msf[i] >> 4) * 10u + (msf[i] & 0x0Fu);
  }
  if (nValue[1] >= 60 || nValue[2] >= FRAMES_PER_SECOND) return 0;
  const uint32_t nBlock = (nValue[0] * 60 + nValue[1]) * FRAMES_PER_SECOND + nValue[2];
  return nBlock >= LEAD_IN_BLOCKS ? nBlock - LEAD_IN_BLOCKS : 0;
}

int CFileISO::OpenLayout(const CDiscLayout& layout) {
  const int nVolume = ChooseVolumeTrack(layout);
  if (nVolume < 0) return RESULT_BAD_IMAGE;
  const CTrack& volume = layout.tracks[static_cast<size_t>(nVolume)];
  if (!Open(volume.file.c_str(), OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  NoteImageFile(*this);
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
      NoteImageFile(*pFile);
      other.pFile = pFile.get();
      m_dataFiles.push_back(std::move(pFile));
    }
  }
  m_otherTracks.push_back(other);
  return RESULT_OK;
}
