// Block numbers to stored bytes. Block numbers are disc addresses: the
// volume's track starts at its disc address, and a block outside it is read
// through the track that holds it. Positions are 64-bit; below 2^32 they are
// exactly the 32-bit values of the container's layout.
#include "image/Disc.h"

#include <algorithm>

#include "image/ByteOrder.h"
#include "image/EcmForm.h"
#include "platform/File.h"

// Fills out before the mode is judged, so out may hold a layout even when the result is false and
// must not be used then. A size of 2048 passes in any mode, 2324 in Mode 2 alone, and the others
// in any mode but audio.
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

// The buffer starts zeroed, so bytes that a short read leaves unwritten count as zero and an image
// too small to have a sector 16 is taken to have no subheaders.
bool HasSubheaders(CSectorBytes& bytes, uint64_t nTrackOffset, const CSectorLayout& layout) {
  if (layout.nSubheader == NO_SUBHEADER) return false;
  unsigned char subheader[SUBHEADER_SIZE] = {};
  bytes.ReadAt(nTrackOffset + uint64_t{DESCRIPTOR_SECTOR} * layout.nSectorSize + layout.nSubheader, subheader,
               SUBHEADER_SIZE);
  return std::any_of(subheader, subheader + SUBHEADER_SIZE, [](unsigned char c) { return c != 0; });
}

// The fallback looks at a fixed place and ignores the layout: it holds when byte 130 of the track
// is 0x00 and byte 131 is 0x08, which is 2048 in little-endian order.
bool IsForm1Track(CSectorBytes& bytes, uint64_t nTrackOffset, const CSectorLayout& layout) {
  if (HasSubheaders(bytes, nTrackOffset, layout)) return true;
  unsigned char probe[2] = {};
  bytes.ReadAt(nTrackOffset + FORM_PROBE_OFFSET, probe, sizeof probe);
  return ReadLE16(probe, 0) == 2048;
}

uint64_t CFileBytes::Size() {
  if (!m_file.IsOpen()) return 0;
  const uint64_t nHere = m_file.GetPosition();
  const uint64_t nSize = m_file.Seek(0, CFile::end);
  // Puts the position back, so that measuring does not disturb whoever else is reading the same
  // CFile in sequence.
  m_file.Seek(static_cast<int64_t>(nHere), CFile::begin);
  return nSize;
}

uint32_t CFileBytes::ReadAt(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  if (!m_file.IsOpen()) return 0;
  m_file.Seek(static_cast<int64_t>(nPosition), CFile::begin);
  return m_file.Read(pOut, nCount);
}

uint32_t CFileBytes::ReadExact(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  if (!m_file.IsOpen()) return 0;
  return m_file.ReadExact(nPosition, pOut, nCount);
}

uint32_t CFileBytes::ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  return m_file.ReadRun(nPosition, pOut, nCount);
}

uint32_t CFileBytes::ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                                 unsigned char* pOut) {
  return m_file.ReadRecords(nPosition, nStride, nSize, nCount, pOut);
}

// Reset makes track 0 point at m_primaryBytes, a member of this object. From here on m_tracks is
// never empty, and the methods that use m_tracks[0] unchecked rely on that.
CDisc::CDisc(CFile& primary) : m_primary(primary), m_primaryBytes(primary) { Reset(); }

CDisc::~CDisc() = default;

// The track list goes back to the primary bytes before the held bytes are freed, so no track is
// left pointing at them. Pointers got earlier from LocateSectors or Tracks end here, and the noted
// image files are forgotten too.
void CDisc::Reset() {
  m_tracks.assign(1, CDiscTrack{});
  m_tracks[0].pBytes = &m_primaryBytes;
  m_nFirstDescriptor = DESCRIPTOR_SECTOR;
  m_bBySubheader = false;
  m_nImageSize = 0;
  m_files.clear();
  m_bytes.clear();
  m_imageFiles.clear();
}

// Changes the layout and offset of track 0 but leaves its bytes, disc address and block count as
// they were.
void CDisc::SetGeometry(uint32_t nSectorSize, uint32_t nHeaderSize, uint32_t nTailSize, uint32_t nDataSize,
                        uint32_t nFirstDescriptor, uint64_t nImageOffset) {
  CDiscTrack& volume = m_tracks[0];
  // Mode 2 sectors are the ones whose user data follows a subheader.
  uint32_t nSubheader = NO_SUBHEADER;
  if (nHeaderSize == RAW_MODE2_HEADER) nSubheader = RAW_MODE2_HEADER - SUBHEADER_SIZE;
  if (nHeaderSize == COOKED_MODE2_HEADER) nSubheader = 0;
  volume.layout = CSectorLayout{nSectorSize, nHeaderSize, nDataSize, nSubheader};
  volume.nTailSize = nTailSize;
  volume.nFileOffset = nImageOffset;
  m_nFirstDescriptor = nFirstDescriptor;
  // The earlier answer belonged to the old layout, so NoteSubheaders has to run again after this.
  m_bBySubheader = false;
}

// The track keeps a plain pointer while m_bytes owns the object. AddTrack copies that pointer for
// tracks in the volume's own file, so this has to come before it, and before Measure.
void CDisc::SetVolumeBytes(std::unique_ptr<CSectorBytes> pBytes) {
  m_tracks[0].pBytes = pBytes.get();
  m_bytes.push_back(std::move(pBytes));
}

// Reads sector 16 through the volume's bytes, so the geometry and bytes must be set first. A
// volume whose blocks hold another size than BLOCK_DATA_SIZE is read by its track's layout,
// whatever its subheaders say.
void CDisc::NoteSubheaders() {
  const CDiscTrack& volume = m_tracks[0];
  m_bBySubheader =
      volume.layout.nDataSize == BLOCK_DATA_SIZE && HasSubheaders(*volume.pBytes, volume.nFileOffset, volume.layout);
}

bool CDisc::AddTrack(const CTrack& track, const std::string& volumeFile) {
  CDiscTrack other{};
  if (!SectorLayoutOf(track.nMode, track.nSectorSize, other.layout)) return false;
  other.nFileOffset = track.nFileOffset;
  other.nDiscAddress = track.nDiscAddress;
  other.nBlocks = track.nBlocks;
  other.file = track.file;
  other.pBytes = m_tracks[0].pBytes;
  if (track.file != volumeFile) {
    // Tracks in one file share one open file and one decoder. The search starts behind track 0,
    // whose file was compared by the caller's volumeFile above.
    auto pShared = std::find_if(m_tracks.begin() + 1, m_tracks.end(),
                                [&](const CDiscTrack& known) { return known.file == track.file; });
    if (pShared != m_tracks.end()) {
      other.pBytes = pShared->pBytes;
    } else {
      auto pFile = std::make_unique<CFile>();
      if (!pFile->Open(track.file.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
      NoteImageFile(*pFile);
      // The bytes read through a reference to the CFile, so both live on the heap: their addresses
      // stay the same when the vectors that own them grow.
      std::unique_ptr<CSectorBytes> pBytes =
          track.bEcmForm ? OpenEcmBytes(*pFile) : std::make_unique<CFileBytes>(*pFile);
      if (!pBytes) return false;
      other.pBytes = pBytes.get();
      m_files.push_back(std::move(pFile));
      m_bytes.push_back(std::move(pBytes));
    }
  }
  m_tracks.push_back(other);
  return true;
}

// Whatever pBytes the given track carries is replaced by the bytes handed over.
void CDisc::AddTrack(const CDiscTrack& track, std::unique_ptr<CSectorBytes> pBytes) {
  m_tracks.push_back(track);
  m_tracks.back().pBytes = pBytes.get();
  m_bytes.push_back(std::move(pBytes));
}

// Until this runs the image size is 0, and StoredBlocksFrom and UserBytesFrom then find nothing
// stored.
void CDisc::Measure() { m_nImageSize = m_tracks[0].pBytes->Size(); }

uint64_t CDisc::StoredBlocksFrom(uint32_t nBlock) const {
  const CDiscTrack& volume = m_tracks[0];
  const uint64_t nSize = GetImageSize();
  const uint64_t nSector = uint64_t{nBlock - volume.nDiscAddress};
  const uint64_t nFrom = volume.nFileOffset + nSector * volume.layout.nSectorSize;
  // Rounds up to count a partly stored sector: with 2048-byte sectors from offset 0, 5000 bytes
  // give (5000 + 2047) / 2048 = 3 blocks from the first on. A block before the track wraps to a
  // huge sector number and gives 0.
  uint64_t nStored = nFrom < nSize ? (nSize - nFrom + volume.layout.nSectorSize - 1) / volume.layout.nSectorSize : 0;
  if (volume.nBlocks != 0)
    nStored = std::min<uint64_t>(nStored, volume.nBlocks > nSector ? volume.nBlocks - nSector : 0);
  return nStored;
}

uint64_t CDisc::UserBytesFrom(uint32_t nBlock) const {
  const CDiscTrack& volume = m_tracks[0];
  const uint64_t nPosition = BlockPosition(nBlock);
  if (nPosition >= m_nImageSize) return 0;
  // Counted from the start of the block's user data, so each full stride holds one block's data.
  // Three sectors of 2352 with a 16-byte header leave 7040 bytes from block 0: two strides, then
  // 2336 bytes cut to 2048, in all 6144.
  const uint64_t nLeft = m_nImageSize - nPosition;
  const uint64_t nWhole = nLeft / volume.layout.nSectorSize;
  const uint64_t nPart = std::min<uint64_t>(nLeft % volume.layout.nSectorSize, volume.layout.nDataSize);
  return nWhole * volume.layout.nDataSize + nPart;
}

uint64_t CDisc::GetVolumeEnd() const {
  const CDiscTrack& volume = m_tracks[0];
  uint64_t nStored = volume.nBlocks;
  const uint64_t nSize = GetImageSize();
  // Rounds down, unlike StoredBlocksFrom: 5000 bytes of 2048-byte sectors count as 2 blocks here.
  if (nStored == 0 && nSize > volume.nFileOffset) nStored = (nSize - volume.nFileOffset) / volume.layout.nSectorSize;
  return uint64_t{volume.nDiscAddress} + nStored;
}

// One unsigned comparison tests both ends of a track. For a track of 50 blocks at address 150,
// block 160 gives 10 and matches, while block 120 wraps to 4294967266 and does not.
const CDiscTrack* CDisc::TrackOf(uint32_t nBlock) const {
  const CDiscTrack& volume = m_tracks[0];
  // A volume track that runs to the end of its file holds every block; a
  // block before it wraps to a sector far beyond the file's end.
  if (volume.nBlocks == 0 || nBlock - volume.nDiscAddress < volume.nBlocks) return &volume;
  // Past the end of a track that does not run to the end of its file lie
  // audio sectors or the next file's: no data of this volume.
  for (size_t i = 1; i < m_tracks.size(); ++i)
    if (nBlock - m_tracks[i].nDiscAddress < m_tracks[i].nBlocks) return &m_tracks[i];
  return nullptr;
}

// A piece's form counts only where the volume has subheaders. The result is the divisor in
// ReadUserDataBy, so it must not be 0.
uint32_t CDisc::PieceDataSize(uint8_t nForm) const {
  const CSectorLayout& layout = m_tracks[0].layout;
  if (layout.nSubheader == NO_SUBHEADER) return layout.nDataSize;
  if (nForm == FORM_2) return FORM2_DATA_SIZE;
  return nForm == FORM_1 ? BLOCK_DATA_SIZE : layout.nDataSize;
}

uint32_t CDisc::ReadUserData(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount, uint8_t nForm) {
  return ReadUserDataBy(&CSectorBytes::ReadAt, nBlock, nOffset, pOut, nCount, PieceDataSize(nForm));
}

uint32_t CDisc::ReadUserDataExact(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount) {
  return ReadUserDataBy(&CSectorBytes::ReadExact, nBlock, nOffset, pOut, nCount, PieceDataSize(FORM_TRACK));
}

uint32_t CDisc::ReadUserDataBy(ByteRead read, uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount,
                               uint32_t nDataSize) {
  // An offset may reach beyond its block: with 2048 bytes a block, offset 5000 into block 20
  // becomes offset 904 into block 22.
  nBlock += nOffset / nDataSize;
  nOffset %= nDataSize;
  uint32_t nDone = 0;
  // The track is looked up anew on each pass, so a read can go from one track into another with a
  // different layout or file. A block in no track or a short read ends it, and the count so far is
  // returned.
  while (nDone < nCount) {
    const CDiscTrack* pTrack = TrackOf(nBlock);
    if (!pTrack) break;
    const uint64_t nSector = pTrack->nFileOffset + uint64_t{nBlock - pTrack->nDiscAddress} * pTrack->layout.nSectorSize;
    // The remaining count is a 32-bit value and caps the product, so the cast loses nothing. In
    // headered sectors a pass stops at the block's end: from offset 904 it takes at most 1144
    // bytes.
    const uint32_t nTake = static_cast<uint32_t>(
        std::min<uint64_t>(nCount - nDone, BackToBackBlocks(*pTrack, nBlock, nDataSize) * nDataSize - nOffset));
    const uint32_t nRead = (pTrack->pBytes->*read)(nSector + pTrack->layout.nHeaderSize + nOffset, pOut + nDone, nTake);
    nDone += nRead;
    if (nRead < nTake) break;
    nBlock += (nOffset + nRead) / nDataSize;
    nOffset = (nOffset + nRead) % nDataSize;
  }
  return nDone;
}

// Sectors that hold nothing but user data lie back to back, so that the
// blocks of a run up to the end of their track are read in one go, and
// not each by itself.
uint64_t CDisc::BackToBackBlocks(const CDiscTrack& track, uint32_t nBlock, uint32_t nDataSize) {
  // A header, or a stride other than the data size asked for, puts foreign bytes between blocks,
  // so each block then needs its own read.
  if (track.layout.nHeaderSize != 0 || track.layout.nSectorSize != nDataSize) return 1;
  const uint32_t nInTrack = nBlock - track.nDiscAddress;
  // An open-ended track is bounded by the 32-bit block range, which needs 64 bits to express. In
  // both cases nBlock must lie in the track, as TrackOf has made sure, or the subtraction below
  // would wrap.
  if (track.nBlocks == 0) return (uint64_t{1} << 32) - nInTrack;
  return track.nBlocks - nInTrack;
}

// Tries a one-byte read instead of comparing sizes, so a block that no track holds also counts as
// past the end. With no primary file open the answer is false.
bool CDisc::IsPastEnd(uint32_t nBlock) {
  unsigned char byte = 0;
  return m_primary.IsOpen() && ReadUserData(nBlock, 0, &byte, 1) == 0;
}

uint8_t CDisc::StreamForm(uint32_t nBlock) {
  if (!m_bBySubheader) return FORM_TRACK;
  // A subheader that cannot be read gives 0 and is taken as Form 1.
  return SubheaderForm(nBlock) == FORM_2 ? FORM_2 : FORM_1;
}

uint32_t CDisc::ReadForms(uint32_t nBlock, uint32_t nCount, uint8_t* pForms) {
  uint64_t nSector = 0;
  CSectorLayout layout{};
  CSectorBytes* pBytes = LocateSectors(nBlock, nCount, &nSector, &layout);
  if (!pBytes) {
    // Across the end of a track: block by block.
    uint32_t n = 0;
    // Here nCount is always returned, and a block whose subheader cannot be read gets 0.
    for (; n < nCount; ++n) pForms[n] = static_cast<uint8_t>(SubheaderForm(nBlock + n));
    return n;
  }
  if (layout.nSubheader == NO_SUBHEADER) {
    std::fill(pForms, pForms + nCount, uint8_t{0});
    return nCount;
  }
  // Gathers one submode byte from each sector straight into pForms, which the loop below then
  // turns into forms in place.
  const uint32_t nRead =
      pBytes->ReadRecords(nSector + layout.nSubheader + SUBMODE_BYTE, layout.nSectorSize, 1, nCount, pForms);
  for (uint32_t n = 0; n < nRead; ++n) pForms[n] = (pForms[n] & SUBMODE_FORM2) ? FORM_2 : FORM_1;
  return nRead;
}

CSectorBytes* CDisc::LocateSectors(uint32_t nBlock, uint32_t nBlocks, uint64_t* pnSector, CSectorLayout* pLayout) {
  // Refuses an empty run and one whose last block number would overflow: two blocks from
  // 0xFFFFFFFF fail, as 1 > 0. On null the outputs are left untouched.
  if (nBlocks == 0 || nBlocks - 1 > 0xFFFFFFFFu - nBlock) return nullptr;
  const CDiscTrack* pTrack = TrackOf(nBlock);
  // Both ends in one track: every block between lies there too, and so
  // does any shorter run from nBlock.
  if (!pTrack || TrackOf(nBlock + (nBlocks - 1)) != pTrack) return nullptr;
  // Nor may the run wrap past the end of the address space into the track.
  if (nBlock - pTrack->nDiscAddress > 0xFFFFFFFFu - (nBlocks - 1)) return nullptr;
  *pLayout = pTrack->layout;
  *pnSector = pTrack->nFileOffset + uint64_t{nBlock - pTrack->nDiscAddress} * pTrack->layout.nSectorSize;
  return pTrack->pBytes;
}

// Also 0 when the primary file is closed, no track holds the block or the subheader is cut short,
// so 0 does not prove that the track lacks subheaders.
int CDisc::SubheaderForm(uint32_t nBlock) {
  if (!m_primary.IsOpen()) return 0;
  const CDiscTrack* pTrack = TrackOf(nBlock);
  if (!pTrack || pTrack->layout.nSubheader == NO_SUBHEADER) return 0;
  const uint64_t nSector = pTrack->nFileOffset + uint64_t{nBlock - pTrack->nDiscAddress} * pTrack->layout.nSectorSize;
  unsigned char subheader[SUBHEADER_SIZE] = {};
  if (pTrack->pBytes->ReadAt(nSector + pTrack->layout.nSubheader, subheader, SUBHEADER_SIZE) < SUBHEADER_SIZE) return 0;
  return (subheader[SUBMODE_BYTE] & SUBMODE_FORM2) ? 2 : 1;
}

// Stays within one block, however large nCount is.
uint32_t CDisc::PeekUserData(uint32_t nBlock, unsigned char* pOut, uint32_t nCount) {
  uint64_t nSector = 0;
  CSectorLayout layout{};
  CSectorBytes* pBytes = LocateSectors(nBlock, 1, &nSector, &layout);
  if (!pBytes) return 0;
  return pBytes->ReadRun(nSector + layout.nHeaderSize, pOut, std::min(nCount, layout.nDataSize));
}

// Files are known by the identity of the open handle, not by path. One whose identity cannot be
// got is silently left out, and a repeated one is kept once.
void CDisc::NoteImageFile(const CFile& file) {
  platform::CFileId id{};
  if (platform::IdOfFile(file.m_hFile, &id) == 0 && !IsImageFile(id)) m_imageFiles.push_back(id);
}

bool CDisc::IsImageFile(const platform::CFileId& id) const {
  return std::find(m_imageFiles.begin(), m_imageFiles.end(), id) != m_imageFiles.end();
}

// Gives the start of the user data, not of the sector: with 2352-byte sectors, a 16-byte header
// and no offsets, block 16 lies at 16 * 2352 + 16 = 37648.
uint64_t CDisc::BlockPosition(uint32_t nBlock) const {
  const CDiscTrack& volume = m_tracks[0];
  // A block before the track wraps to a position far beyond its file.
  return uint64_t{nBlock - volume.nDiscAddress} * volume.layout.nSectorSize + volume.layout.nHeaderSize +
         volume.nFileOffset;
}

int CDisc::IsOutsideUserData(uint64_t nPosition) const {
  const CSectorLayout& layout = m_tracks[0].layout;
  // nPosition must not lie before the track's file offset, or the subtraction wraps. With a
  // 16-byte header and 2048 data bytes, offsets 16 to 2063 are inside.
  const uint64_t nOffset = (nPosition - m_tracks[0].nFileOffset) % layout.nSectorSize;
  return (nOffset < layout.nHeaderSize || nOffset >= uint64_t{layout.nHeaderSize} + layout.nDataSize) ? 1 : 0;
}

// The stored sector of the track that follows the one holding nPosition.
uint64_t CDisc::NextStoredSectorOf(uint64_t nPosition) const {
  const uint32_t nSectorSize = m_tracks[0].layout.nSectorSize;
  // A position right at a sector's start still yields the sector after it: with 2048-byte sectors
  // from offset 0, 4096 gives 3 and 4095 gives 2.
  return (nPosition + nSectorSize - m_tracks[0].nFileOffset) / nSectorSize;
}

uint64_t CDisc::NextBlockOf(uint64_t nPosition) const { return NextStoredSectorOf(nPosition) + GetDiscAddress(); }

// Holds when nEndPosition is exactly where the next sector's user data starts. With 2352-byte
// sectors and a 16-byte header, any position in sector 16 pairs with 17 * 2352 + 16 = 40000.
int CDisc::IsEndOfExtent(uint64_t nPosition, uint64_t nEndPosition) const {
  const CDiscTrack& volume = m_tracks[0];
  const uint64_t nNext =
      NextStoredSectorOf(nPosition) * volume.layout.nSectorSize + volume.layout.nHeaderSize + volume.nFileOffset;
  return nEndPosition == nNext ? 1 : 0;
}

// From inside a header this goes to the same sector's data, and from the data or tail to the next
// sector's: in that layout 37640 gives 37648, and 39700 gives 40000.
uint64_t CDisc::NextUserDataOf(uint64_t nPosition) const {
  const CDiscTrack& volume = m_tracks[0];
  const uint64_t nOffset = (nPosition - volume.nFileOffset) % volume.layout.nSectorSize;
  if (nOffset < volume.layout.nHeaderSize) return nPosition + volume.layout.nHeaderSize - nOffset;
  return NextStoredSectorOf(nPosition) * volume.layout.nSectorSize + volume.layout.nHeaderSize + volume.nFileOffset;
}
