#include "image/OpenLayout.h"

#include "image/ContainerKinds.h"
#include "image/Detect.h"
#include "image/Disc.h"
#include "image/SheetResult.h"
#include "image/Sheets.h"
#include "image/Track.h"
#include "platform/File.h"
#include "torva.h"

namespace {

constexpr unsigned OPEN_FOR_READING = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;
constexpr uint32_t DESCRIPTOR_SECTOR = 16;
// A raw sector's header behind its sync field: three address bytes, then
// the mode.
constexpr uint32_t RAW_ADDRESS_OFFSET = 12;
constexpr uint32_t RAW_HEADER_END = 16;
constexpr uint32_t FRAMES_PER_SECOND = 75;
constexpr uint32_t LEAD_IN_BLOCKS = 150;

// The disc address in the header of the first raw sector: minutes, seconds
// and frames in BCD, counted from 150 blocks before address 0.
uint32_t HeaderAddress(CDisc& disc) {
  if (disc.GetHeaderSize() < RAW_HEADER_END) return 0;
  unsigned char msf[3] = {};
  CFileBytes bytes(disc.Primary());
  if (bytes.ReadAt(disc.GetImageOffset() + RAW_ADDRESS_OFFSET, msf, sizeof msf) != sizeof msf) return 0;
  uint32_t nValue[3] = {};
  for (int i = 0; i < 3; ++i) {
    if ((msf[i] >> 4) > 9 || (msf[i] & 0x0F) > 9) return 0;
    nValue[i] = (msf[i] >> 4) * 10u + (msf[i] & 0x0Fu);
  }
  if (nValue[1] >= 60 || nValue[2] >= FRAMES_PER_SECOND) return 0;
  const uint32_t nBlock = (nValue[0] * 60 + nValue[1]) * FRAMES_PER_SECOND + nValue[2];
  return nBlock >= LEAD_IN_BLOCKS ? nBlock - LEAD_IN_BLOCKS : 0;
}

// A data file opened by its content may hold a track that does not start
// the disc: a raw one says where in its first sector's header.
void OpenByContent(CDisc& disc, COpenedDisc& opened) {
  const int nKind = DetectContainer(disc.Primary());
  const SectorGeometry* pGeometry = GeometryOfKind(nKind);
  if (nKind > 0 || nKind == DETECT_UNRECOGNISED) opened.nKind = nKind > 0 ? nKind : 0;
  if (!pGeometry) {
    opened.nResult = nKind;
    return;
  }
  disc.SetGeometry(pGeometry->nSectorSize, pGeometry->nHeaderSize, pGeometry->nTailSize, pGeometry->nDataSize,
                   pGeometry->nFirstDescriptor, pGeometry->nImageOffset);
  disc.NoteSubheaders();
  opened.nAddressHint = HeaderAddress(disc);
  opened.nResult = RESULT_OK;
}

int SetVolumeTrack(CDisc& disc, const CTrack& track) {
  CSectorLayout layout{};
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, layout)) return RESULT_BAD_IMAGE;
  uint32_t nDataSize = layout.nDataSize;
  CFileBytes bytes(disc.Primary());
  if (layout.nHeaderSize == RAW_MODE2_HEADER && !IsForm1Track(bytes, track.nFileOffset, layout))
    nDataSize = FORM2_DATA_SIZE;
  disc.SetGeometry(layout.nSectorSize, layout.nHeaderSize, layout.nSectorSize - layout.nHeaderSize - nDataSize,
                   nDataSize, DESCRIPTOR_SECTOR, track.nFileOffset);
  disc.NoteSubheaders();
  disc.SetDiscAddress(track.nDiscAddress);
  disc.SetVolumeBlocks(track.nBlocks);
  return RESULT_OK;
}

int OpenLayout(CDisc& disc, const CDiscLayout& layout, COpenedDisc& opened) {
  const int nVolume = ChooseVolumeTrack(layout);
  if (nVolume < 0) return RESULT_BAD_IMAGE;
  const CTrack& volume = layout.tracks[static_cast<size_t>(nVolume)];
  if (!disc.Primary().Open(volume.file.c_str(), OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  disc.NoteImageFile(disc.Primary());
  const int nSet = SetVolumeTrack(disc, volume);
  if (nSet != RESULT_OK) return nSet;
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    if (static_cast<int>(i) == nVolume || layout.tracks[i].nMode == TRACK_AUDIO) continue;
    CSectorLayout ignored{};
    if (!SectorLayoutOf(layout.tracks[i].nMode, layout.tracks[i].nSectorSize, ignored)) return RESULT_BAD_IMAGE;
    if (!disc.AddTrack(layout.tracks[i], volume.file)) return RESULT_OPEN_FAILED;
  }
  opened.nKind = KIND_SHEET;
  opened.nAddressHint = volume.nDiscAddress;
  opened.bHintFromSheet = true;
  return RESULT_OK;
}

}  // namespace

COpenedDisc OpenDisc(CDisc& disc, const char* pszPath) {
  COpenedDisc opened;
  CFile& primary = disc.Primary();
  if (!pszPath || !primary.Open(pszPath, OPEN_FOR_READING)) {
    opened.nResult = RESULT_OPEN_FAILED;
    return opened;
  }
  disc.NoteImageFile(primary);
  opened.rootName = primary.GetFileName();
  SheetResult nSheet = ReadSheet(pszPath, opened.sheet);
  if (nSheet == SHEET_NONE) nSheet = FindSheetBeside(pszPath, opened.sheet);
  if (nSheet == SHEET_OK)
    opened.nResult = OpenLayout(disc, opened.sheet, opened);
  else if (nSheet == SHEET_NONE)
    OpenByContent(disc, opened);
  else
    opened.nResult = ResultOfSheet(nSheet);
  return opened;
}
