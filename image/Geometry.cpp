// Logical blocks to file positions. Block numbers are disc addresses: the
// volume's track starts at m_nDiscAddress, and a block outside it is read
// through the track that holds it. Positions are 64-bit; below 2^32 they are
// exactly the 32-bit values of the container's layout.
#include <algorithm>

#include "image/ByteOrder.h"
#include "image/Track.h"
#include "plugin/FileISO.h"

bool SectorLayoutOf(int nMode, uint32_t nSectorSize, CSectorLayout& out) {
  const bool bMode2 = nMode == TRACK_MODE2;
  switch (nSectorSize) {
    case 2048: out = {2048, 0, 2048, NO_SUBHEADER}; return true;
    case 2324: out = {2324, 0, FORM2_DATA_SIZE, NO_SUBHEADER}; return bMode2;
    case 2336: out = {2336, COOKED_MODE2_HEADER, 2048, 0}; return nMode != TRACK_AUDIO;
    case 2352:
    case 2448:
      if (bMode2)
        out = {nSectorSize, RAW_MODE2_HEADER, 2048, RAW_MODE2_HEADER - SUBHEADER_SIZE};
      else
        out = {nSectorSize, 16, 2048, NO_SUBHEADER};
      return nMode != TRACK_AUDIO;
    default: return false;
  }
}

namespace {

constexpr uint32_t DESCRIPTOR_SECTOR = 16;
// Where a Form 1 sector's subheader pattern puts 2048 when read as a
// little-endian value inside stored sector 0.
constexpr uint32_t FORM_PROBE_OFFSET = 130;

}  // namespace

bool HasSubheaders(CFile& file, uint64_t nTrackOffset, const CSectorLayout& layout) {
  if (layout.nSubheader == NO_SUBHEADER) return false;
  unsigned char subheader[SUBHEADER_SIZE] = {};
  file.Seek(static_cast<int64_t>(nTrackOffset + uint64_t{DESCRIPTOR_SECTOR} * layout.nSectorSize + layout.nSubheader),
            CFile::begin);
  file.Read(subheader, SUBHEADER_SIZE);
  return std::any_of(subheader, subheader + SUBHEADER_SIZE, [](unsigned char c) { return c != 0; });
}

bool IsForm1Track(CFile& file, uint64_t nTrackOffset, const CSectorLayout& layout) {
  if (HasSubheaders(file, nTrackOffset, layout)) return true;
  unsigned char probe[2] = {};
  file.Seek(static_cast<int64_t>(nTrackOffset + FORM_PROBE_OFFSET), CFile::begin);
  file.Read(probe, sizeof probe);
  return ReadLE16(probe, 0) == 2048;
}

void CFileISO::SetGeometry(uint32_t nSectorSize, uint32_t nHeaderSize, uint32_t nTailSize, uint32_t nDataSize,
                           uint32_t nFirstDescriptor, uint64_t nImageOffset) {
  m_nSectorSize = nSectorSize;
  m_nHeaderSize = nHeaderSize;
  m_nTailSize = nTailSize;
  m_nDataSize = nDataSize;
  m_nFirstDescriptor = nFirstDescriptor;
  m_nImageOffset = nImageOffset;
  // Mode 2 sectors are the ones whose user data follows a subheader.
  m_nSubheader = NO_SUBHEADER;
  if (nHeaderSize == RAW_MODE2_HEADER) m_nSubheader = RAW_MODE2_HEADER - SUBHEADER_SIZE;
  if (nHeaderSize == COOKED_MODE2_HEADER) m_nSubheader = 0;
  m_bBySubheader = false;
}

void CFileISO::NoteSubheaders() {
  const CSectorLayout layout{m_nSectorSize, m_nHeaderSize, m_nDataSize, m_nSubheader};
  m_bBySubheader = IsOpen() && m_nDataSize == BLOCK_DATA_SIZE && HasSubheaders(*this, m_nImageOffset, layout);
}

uint64_t CFileISO::BlockPosition(uint32_t nBlock) const {
  // A block before the track wraps to a position far beyond its file.
  return uint64_t{nBlock - m_nDiscAddress} * m_nSectorSize + m_nHeaderSize + m_nImageOffset;
}

uint64_t CFileISO::GetVolumeEnd() const {
  uint64_t nStored = m_nVolumeBlocks;
  if (nStored == 0 && m_nImageSize > m_nImageOffset) nStored = (m_nImageSize - m_nImageOffset) / m_nSectorSize;
  return uint64_t{m_nDiscAddress} + nStored;
}

uint64_t CFileISO::SeekBlock(uint32_t nBlock) {
  const uint64_t nPosition = BlockPosition(nBlock);
  if (!IsOpen()) return 0;
  Seek(static_cast<int64_t>(nPosition), CFile::begin);
  return nPosition;
}

int CFileISO::IsOutsideUserData(uint64_t nPosition) const {
  const uint64_t nOffset = (nPosition - m_nImageOffset) % m_nSectorSize;
  return (nOffset < m_nHeaderSize || nOffset >= uint64_t{m_nHeaderSize} + m_nDataSize) ? 1 : 0;
}

// The stored sector of the track that follows the one holding nPosition.
uint64_t CFileISO::NextStoredSectorOf(uint64_t nPosition) const {
  return (nPosition + m_nSectorSize - m_nImageOffset) / m_nSectorSize;
}

uint64_t CFileISO::NextBlockOf(uint64_t nPosition) const { return NextStoredSectorOf(nPosition) + m_nDiscAddress; }

int CFileISO::IsEndOfExtent(uint64_t nPosition, uint64_t nEndPosition) const {
  const uint64_t nNext = NextStoredSectorOf(nPosition) * m_nSectorSize + m_nHeaderSize + m_nImageOffset;
  return nEndPosition == nNext ? 1 : 0;
}

uint64_t CFileISO::NextUserDataOf(uint64_t nPosition) const {
  const uint64_t nOffset = (nPosition - m_nImageOffset) % m_nSectorSize;
  if (nOffset < m_nHeaderSize) return nPosition + m_nHeaderSize - nOffset;
  return NextStoredSectorOf(nPosition) * m_nSectorSize + m_nHeaderSize + m_nImageOffset;
}

uint32_t CFileISO::PieceDataSize(uint8_t nForm) const {
  if (m_nSubheader == NO_SUBHEADER) return m_nDataSize;
  if (nForm == FORM_2) return FORM2_DATA_SIZE;
  return nForm == FORM_1 ? BLOCK_DATA_SIZE : m_nDataSize;
}

bool CFileISO::IsPastEnd(uint32_t nBlock) {
  unsigned char byte = 0;
  return IsOpen() && ReadUserData(nBlock, 0, &byte, 1) == 0;
}

uint32_t CFileISO::StreamDataSize(uint32_t nBlock) {
  if (!m_bBySubheader) return m_nDataSize;
  return SubheaderForm(nBlock) == FORM_2 ? FORM2_DATA_SIZE : BLOCK_DATA_SIZE;
}

uint32_t CFileISO::ReadForms(uint32_t nBlock, uint32_t nCount, uint8_t* pForms) {
  uint64_t nSector = 0;
  CSectorLayout layout{};
  CFile* pFile = LocateSectors(nBlock, nCount, &nSector, &layout);
  if (!pFile) {
    // Across the end of a track: block by block.
    uint32_t n = 0;
    for (; n < nCount; ++n) pForms[n] = static_cast<uint8_t>(SubheaderForm(nBlock + n));
    return n;
  }
  if (layout.nSubheader == NO_SUBHEADER) {
    std::fill(pForms, pForms + nCount, uint8_t{0});
    return nCount;
  }
  const uint32_t nRead =
      pFile->ReadRecords(nSector + layout.nSubheader + SUBMODE_BYTE, layout.nSectorSize, 1, nCount, pForms);
  for (uint32_t n = 0; n < nRead; ++n) pForms[n] = (pForms[n] & SUBMODE_FORM2) ? FORM_2 : FORM_1;
  return nRead;
}

const CTrackGeometry* CFileISO::OtherTrackOf(uint32_t nBlock) const {
  if (m_nVolumeBlocks == 0 || nBlock - m_nDiscAddress < m_nVolumeBlocks) return nullptr;
  for (const CTrackGeometry& track : m_otherTracks)
    if (nBlock - track.nDiscAddress < track.nBlocks) return &track;
  return nullptr;
}

// The first byte of block nBlock's stored sector in its track's file.
uint64_t CFileISO::LocateSector(uint32_t nBlock, CFile*& pFile, CSectorLayout& layout) {
  if (const CTrackGeometry* pTrack = OtherTrackOf(nBlock)) {
    pFile = pTrack->pFile;
    layout = pTrack->layout;
    return pTrack->nFileOffset + uint64_t{nBlock - pTrack->nDiscAddress} * layout.nSectorSize;
  }
  // Past the end of a track that does not run to the end of its file lie
  // audio sectors or the next file's: no data of this volume.
  if (m_nVolumeBlocks != 0 && nBlock - m_nDiscAddress >= m_nVolumeBlocks) {
    pFile = nullptr;
    return 0;
  }
  pFile = this;
  layout = CSectorLayout{m_nSectorSize, m_nHeaderSize, m_nDataSize, m_nSubheader};
  return BlockPosition(nBlock) - m_nHeaderSize;
}

uint32_t CFileISO::ReadUserData(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount,
                                uint8_t nForm) {
  const uint32_t nDataSize = PieceDataSize(nForm);
  nBlock += nOffset / nDataSize;
  nOffset %= nDataSize;
  uint32_t nDone = 0;
  while (nDone < nCount) {
    CFile* pFile = nullptr;
    CSectorLayout layout{};
    const uint64_t nSector = LocateSector(nBlock, pFile, layout);
    if (!pFile) break;
    pFile->Seek(static_cast<int64_t>(nSector + layout.nHeaderSize + nOffset), CFile::begin);
    const uint32_t nTake = std::min(nCount - nDone, nDataSize - nOffset);
    const uint32_t nRead = pFile->Read(pOut + nDone, nTake);
    nDone += nRead;
    if (nRead < nTake) break;
    ++nBlock;
    nOffset = 0;
  }
  return nDone;
}

CFile* CFileISO::LocateSectors(uint32_t nBlock, uint32_t nBlocks, uint64_t* pnSector, CSectorLayout* pLayout) {
  if (nBlocks == 0 || nBlocks - 1 > 0xFFFFFFFFu - nBlock) return nullptr;
  CFile* pFirst = nullptr;
  CFile* pLast = nullptr;
  CSectorLayout last{};
  const uint64_t nFirst = LocateSector(nBlock, pFirst, *pLayout);
  const uint64_t nLast = LocateSector(nBlock + (nBlocks - 1), pLast, last);
  // Both ends in one track of one file, as far apart as their blocks: every
  // block between lies there too, and so does any shorter run from nBlock.
  if (pLast != pFirst || OtherTrackOf(nBlock) != OtherTrackOf(nBlock + (nBlocks - 1)) ||
      last.nSectorSize != pLayout->nSectorSize || nLast != nFirst + uint64_t{nBlocks - 1} * pLayout->nSectorSize)
    return nullptr;
  *pnSector = nFirst;
  return pFirst;
}

int CFileISO::SubheaderForm(uint32_t nBlock) {
  if (!IsOpen()) return 0;
  CFile* pFile = nullptr;
  CSectorLayout layout{};
  const uint64_t nSector = LocateSector(nBlock, pFile, layout);
  if (!pFile || layout.nSubheader == NO_SUBHEADER) return 0;
  unsigned char subheader[SUBHEADER_SIZE] = {};
  pFile->Seek(static_cast<int64_t>(nSector + layout.nSubheader), CFile::begin);
  if (pFile->Read(subheader, SUBHEADER_SIZE) < SUBHEADER_SIZE) return 0;
  return (subheader[SUBMODE_BYTE] & SUBMODE_FORM2) ? 2 : 1;
}

uint32_t CFileISO::PeekUserData(uint32_t nBlock, unsigned char* pOut, uint32_t nCount) {
  CFile* pFile = nullptr;
  CSectorLayout layout{};
  const uint64_t nSector = LocateSector(nBlock, pFile, layout);
  if (!pFile) return 0;
  return pFile->ReadRun(nSector + layout.nHeaderSize, pOut, std::min(nCount, layout.nDataSize));
}
