// The disc an image holds: its data tracks, each a run of stored sectors
// with the disc address of its first block. Every read of the volume goes
// through here, and here alone a block number becomes a place in stored
// bytes. A plain, raw or headered image is a disc of one track.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/SectorBytes.h"
#include "image/Track.h"
#include "platform/Folder.h"

class CFile;

struct CDiscTrack {
  // nDataSize is what a block of the track holds when read by the track
  // (FORM_TRACK): 2324 for a volume of Form 2 sectors.
  CSectorLayout layout{2048, 0, 2048, NO_SUBHEADER};
  uint32_t nTailSize = 0;
  // Where the track's first stored sector starts in its bytes.
  uint64_t nFileOffset = 0;
  uint32_t nDiscAddress = 0;
  // Blocks the track holds; 0 runs to the end of its bytes.
  uint32_t nBlocks = 0;
  // The data file as the sheet names it; empty for the file opened first.
  std::string file;
  CSectorBytes* pBytes = nullptr;
};

class CDisc {
 public:
  // The disc reads its first track from primary, the file the host named
  // (or the one its sheet names first), which its owner opens and closes.
  explicit CDisc(CFile& primary);
  ~CDisc();
  CDisc(const CDisc&) = delete;
  CDisc& operator=(const CDisc&) = delete;

  // Back to one plain track of the primary file, with no other file held.
  void Reset();
  CFile& Primary() { return m_primary; }

  // The volume's track: where its first descriptor lies and how its
  // sectors are laid out in the primary file.
  void SetGeometry(uint32_t nSectorSize, uint32_t nHeaderSize, uint32_t nTailSize, uint32_t nDataSize,
                   uint32_t nFirstDescriptor, uint64_t nImageOffset);
  // The volume's track read from other bytes than the primary file's (a
  // container that decodes them), which the disc then holds.
  void SetVolumeBytes(std::unique_ptr<CSectorBytes> pBytes);
  void SetVolumeBlocks(uint32_t nBlocks) { m_tracks[0].nBlocks = nBlocks; }
  // Whether the volume's Mode 2 sectors are read each by its own
  // subheader: sector 16's subheader is not zero.
  void NoteSubheaders();
  // A further data track, in the volume's bytes when its file is the
  // volume's, else in a file the disc opens (decoded where it is an ECM
  // form); false when that cannot be.
  bool AddTrack(const CTrack& track, const std::string& volumeFile);
  // A further data track in bytes the disc holds.
  void AddTrack(const CDiscTrack& track, std::unique_ptr<CSectorBytes> pBytes);
  // The volume's track first, then the others in the order they came.
  const std::vector<CDiscTrack>& Tracks() const { return m_tracks; }
  const CDiscTrack& VolumeTrack() const { return m_tracks[0]; }

  // The disc address of the volume track's first stored block: block
  // numbers of the volume are disc addresses.
  void SetDiscAddress(uint32_t nAddress) { m_tracks[0].nDiscAddress = nAddress; }
  uint32_t GetDiscAddress() const { return m_tracks[0].nDiscAddress; }
  uint32_t GetFirstDescriptor() const { return GetDiscAddress() + m_nFirstDescriptor; }
  uint32_t GetSectorSize() const { return m_tracks[0].layout.nSectorSize; }
  uint32_t GetHeaderSize() const { return m_tracks[0].layout.nHeaderSize; }
  uint32_t GetTailSize() const { return m_tracks[0].nTailSize; }
  uint32_t GetDataSize() const { return m_tracks[0].layout.nDataSize; }
  uint64_t GetImageOffset() const { return m_tracks[0].nFileOffset; }
  bool IsBySubheader() const { return m_bBySubheader; }
  // Takes the size of the bytes the volume's track is stored in (the
  // primary file's, for an image read as it stands), which GetImageSize
  // then gives.
  void Measure();
  uint64_t GetImageSize() const { return m_nImageSize; }
  // The disc address behind the last stored block of the volume's track.
  uint64_t GetVolumeEnd() const;
  // Blocks from nBlock on that the volume's track stores, the last one
  // counted when only part of it is stored.
  uint64_t StoredBlocksFrom(uint32_t nBlock) const;
  // The bytes of user data the volume's track stores from nBlock on.
  uint64_t UserBytesFrom(uint32_t nBlock) const;

  // Reads nCount bytes of user data from nOffset bytes into block nBlock
  // on, going on in the blocks that follow; fewer at the end of the image.
  // nForm is a piece's form (tree/Piece.h).
  uint32_t ReadUserData(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount, uint8_t nForm = 0);
  // The same, by the track's own form, with nothing read ahead of the
  // bytes asked for: for a run of structures read whole at once.
  uint32_t ReadUserDataExact(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount);
  uint32_t PieceDataSize(uint8_t nForm) const;
  // Whether block nBlock holds no byte of the image: it lies past its end.
  bool IsPastEnd(uint32_t nBlock);
  // The form a block of a stream (a path table) is read in: by its
  // subheader where sectors are read so.
  uint8_t StreamForm(uint32_t nBlock);
  // The forms (FORM_1, FORM_2, or FORM_TRACK for a track without
  // subheaders) of nCount blocks from nBlock on; how many could be read.
  uint32_t ReadForms(uint32_t nBlock, uint32_t nCount, uint8_t* pForms);
  // 2 when block nBlock's own subheader says Form 2, 1 when it says Form 1,
  // 0 when its track carries no subheaders.
  int SubheaderForm(uint32_t nBlock);
  // Up to nCount bytes of block nBlock's user data, read the way a file's
  // copy reads its runs: a look at data its copy is about to read.
  uint32_t PeekUserData(uint32_t nBlock, unsigned char* pOut, uint32_t nCount);
  // Where the stored sectors of nBlocks blocks from nBlock on lie when they
  // lie back to back in one track: its bytes, the first sector's position
  // and the track's layout; null when they do not.
  CSectorBytes* LocateSectors(uint32_t nBlock, uint32_t nBlocks, uint64_t* pnSector, CSectorLayout* pLayout);

  // The files the image is read from (the file the host named, the data
  // files of a sheet), which no output may replace.
  void NoteImageFile(const CFile& file);
  bool IsImageFile(const platform::CFileId& id) const;

  // Positions of the volume track's primary file, for the callers that
  // walk them.
  uint64_t BlockPosition(uint32_t nBlock) const;
  int IsOutsideUserData(uint64_t nPosition) const;
  int IsEndOfExtent(uint64_t nPosition, uint64_t nEndPosition) const;
  uint64_t NextBlockOf(uint64_t nPosition) const;
  uint64_t NextUserDataOf(uint64_t nPosition) const;

 private:
  using ByteRead = uint32_t (CSectorBytes::*)(uint64_t nPosition, unsigned char* pOut, uint32_t nCount);
  uint32_t ReadUserDataBy(ByteRead read, uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount,
                          uint32_t nDataSize);
  // The track that holds block nBlock, or null.
  const CDiscTrack* TrackOf(uint32_t nBlock) const;
  // How many blocks from nBlock on one read of track's bytes may take.
  static uint64_t BackToBackBlocks(const CDiscTrack& track, uint32_t nBlock, uint32_t nDataSize);
  uint64_t NextStoredSectorOf(uint64_t nPosition) const;

  CFile& m_primary;
  CFileBytes m_primaryBytes;
  std::vector<CDiscTrack> m_tracks;
  uint32_t m_nFirstDescriptor = 16;
  uint64_t m_nImageSize = 0;
  bool m_bBySubheader = false;
  std::vector<std::unique_ptr<CFile>> m_files;
  std::vector<std::unique_ptr<CSectorBytes>> m_bytes;
  std::vector<platform::CFileId> m_imageFiles;
};

// Whether the Mode 2 track of raw sectors laid out as layout from
// nTrackOffset on in bytes holds its volume as Form 1: by the subheader of
// its sector 16, the first volume descriptor's, which a disc written as
// Mode 2 never leaves zero; for an image without subheaders, by the value
// a Form 1 subheader pattern would put at a fixed place of sector 0.
bool IsForm1Track(CSectorBytes& bytes, uint64_t nTrackOffset, const CSectorLayout& layout);
// Whether that track's sectors carry subheaders: sector 16's is not zero.
bool HasSubheaders(CSectorBytes& bytes, uint64_t nTrackOffset, const CSectorLayout& layout);
