#include "image/OpenLayout.h"

#include <memory>

#include "image/ContainerKinds.h"
#include "image/Detect.h"
#include "image/Disc.h"
#include "image/EcmForm.h"
#include "image/SheetResult.h"
#include "image/Sheets.h"
#include "image/Track.h"
#include "platform/File.h"
#include "torva.h"
#if TORVA_COMPRESSION
#include "image/CompressedImage.h"
#include "image/SourceBytes.h"
#endif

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
  CSectorBytes& bytes = *disc.VolumeTrack().pBytes;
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

// The volume's track is the whole of its bytes, laid out as their content
// says. A raw one may hold a track that does not start the disc, and says
// where in its first sector's header.
void DetectVolumeTrack(CDisc& disc, COpenedDisc& opened) {
  const int nKind = DetectContainer(*disc.VolumeTrack().pBytes);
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

// The volume's track from nOffset on in the bytes it is read from, laid
// out as layout says; a Mode 2 one as Form 1 or Form 2 by its sectors.
void SetVolumeTrack(CDisc& disc, const CSectorLayout& layout, uint64_t nOffset, uint32_t nAddress, uint32_t nBlocks) {
  uint32_t nDataSize = layout.nDataSize;
  if (layout.nHeaderSize == RAW_MODE2_HEADER && !IsForm1Track(*disc.VolumeTrack().pBytes, nOffset, layout))
    nDataSize = FORM2_DATA_SIZE;
  disc.SetGeometry(layout.nSectorSize, layout.nHeaderSize, layout.nSectorSize - layout.nHeaderSize - nDataSize,
                   nDataSize, DESCRIPTOR_SECTOR, nOffset);
  disc.NoteSubheaders();
  disc.SetDiscAddress(nAddress);
  disc.SetVolumeBlocks(nBlocks);
}

int SetVolumeTrack(CDisc& disc, const CTrack& track) {
  CSectorLayout layout{};
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, layout)) return RESULT_BAD_IMAGE;
  SetVolumeTrack(disc, layout, track.nFileOffset, track.nDiscAddress, track.nBlocks);
  return RESULT_OK;
}

int OpenLayout(CDisc& disc, const CDiscLayout& layout, COpenedDisc& opened) {
  const int nVolume = ChooseVolumeTrack(layout);
  if (nVolume < 0) return RESULT_BAD_IMAGE;
  const CTrack& volume = layout.tracks[static_cast<size_t>(nVolume)];
  if (!disc.Primary().Open(volume.file.c_str(), OPEN_FOR_READING)) return RESULT_OPEN_FAILED;
  disc.NoteImageFile(disc.Primary());
  if (volume.bEcmForm) {
    std::unique_ptr<CSectorBytes> pBytes = OpenEcmBytes(disc.Primary());
    if (!pBytes) return RESULT_BAD_IMAGE;
    disc.SetVolumeBytes(std::move(pBytes));
  }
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

#if TORVA_COMPRESSION
// A CD image's tracks as a sheet's: the volume's is the first data track of
// the last session that holds one, the other data tracks are read where
// its blocks lead.
int OpenSourceTracks(CDisc& disc, const CCompressedImage& image, COpenedDisc& opened) {
  CDiscLayout sessions;
  for (const CSourceTrack& track : image.tracks) {
    CTrack modes;
    modes.nMode = track.nMode;
    modes.nSession = track.nSession;
    sessions.tracks.push_back(modes);
  }
  const int nVolume = ChooseVolumeTrack(sessions);
  if (nVolume < 0) return RESULT_BAD_IMAGE;
  const CSourceTrack& volume = image.tracks[static_cast<size_t>(nVolume)];
  CSectorLayout layout{};
  if (!SourceTrackLayout(volume, layout)) return RESULT_BAD_IMAGE;
  disc.SetVolumeBytes(std::make_unique<CSourceBytes>(image.pSource));
  SetVolumeTrack(disc, layout, volume.nOffset, volume.nDiscAddress, volume.nBlocks);
  for (size_t i = 0; i < image.tracks.size(); ++i) {
    const CSourceTrack& track = image.tracks[i];
    CDiscTrack other;
    if (static_cast<int>(i) == nVolume || !SourceTrackLayout(track, other.layout)) continue;
    other.nTailSize = other.layout.nSectorSize - other.layout.nHeaderSize - other.layout.nDataSize;
    other.nFileOffset = track.nOffset;
    other.nDiscAddress = track.nDiscAddress;
    other.nBlocks = track.nBlocks;
    disc.AddTrack(other, std::make_unique<CSourceBytes>(image.pSource));
  }
  opened.nAddressHint = volume.nDiscAddress;
  opened.bHintFromSheet = true;
  return RESULT_OK;
}

// A compressed container: its CD tracks, or the one image its units hold,
// whose kind is then found in the decoded bytes. An image that needs its
// parent, or a version or coding this reader does not take, is refused.
void OpenCompressed(CDisc& disc, int nKind, COpenedDisc& opened) {
  opened.nKind = nKind;
  const CCompressedImage image = OpenCompressedImage(nKind, disc.Primary());
  opened.containerStatus = image.status;
  opened.containerText = image.text;
  if (image.status != SourceStatus::ok) {
    opened.nResult = RESULT_BAD_IMAGE;
    return;
  }
  if (!image.tracks.empty()) {
    opened.nResult = OpenSourceTracks(disc, image, opened);
    return;
  }
  disc.SetVolumeBytes(std::make_unique<CSourceBytes>(image.pSource));
  DetectVolumeTrack(disc, opened);
  opened.nDecodedKind = opened.nKind;
  opened.nKind = nKind;
}
#endif

// A data file opened by its content: a compressed container by its
// signature, any other by the places of its layout.
void OpenByContent(CDisc& disc, COpenedDisc& opened) {
  CFileBytes bytes(disc.Primary());
  if (const int nCompressed = DetectCompressed(bytes)) {
#if TORVA_COMPRESSION
    OpenCompressed(disc, nCompressed, opened);
#else
    // This build was made without the decompression libraries.
    opened.nKind = nCompressed;
    opened.nResult = RESULT_BAD_IMAGE;
#endif
    return;
  }
  DetectVolumeTrack(disc, opened);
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
