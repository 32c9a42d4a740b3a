// The image object: the one open image, its geometry, its tree and the
// state of an extraction. Exactly one exists while the host works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/Track.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "torva.h"
#include "tree/Tree.h"
#include "tree/VolumeReader.h"

class CCopyCourse;
class CFolderTrail;
class CIsoReader;
class COutputFile;

struct ItemTotals {
  uint32_t nBytes;
  uint32_t nFiles;
};

// ExtractFile's result when the host answered ANSWER_STOP.
constexpr int64_t EXTRACT_STOPPED = -1;

class CFileISO : public CFile {
 public:
  CFileISO();
  ~CFileISO() override;

  // Lifetime.
  void ReleaseContents();
  void ResetMembers();
  void CloseAndReset();
  CTreeISO* GetTree() const { return m_pTree; }
  void SetCallback(PFNEXTRACTCALLBACK pfnCallback) { m_pfnCallback = pfnCallback; }

  // Sector geometry (image/Geometry.cpp). Positions are 64-bit so that
  // images beyond 4 GiB read correctly. The six values, the subheader's
  // place, the disc address and the block count describe the volume's
  // track, read through this object's own file; the other data tracks of a
  // sheet are CTrackGeometry entries with files of their own.
  void SetGeometry(uint32_t nSectorSize, uint32_t nHeaderSize, uint32_t nTailSize, uint32_t nDataSize,
                   uint32_t nFirstDescriptor, uint64_t nImageOffset);
  uint64_t BlockPosition(uint32_t nBlock) const;
  uint64_t SeekBlock(uint32_t nBlock);
  int IsOutsideUserData(uint64_t nPosition) const;
  int IsEndOfExtent(uint64_t nPosition, uint64_t nEndPosition) const;
  // The block (a disc address) whose user data follows the stored sector
  // holding nPosition.
  uint64_t NextBlockOf(uint64_t nPosition) const;
  // The first position of user data at or after nPosition, when nPosition
  // lies outside the user data of its sector.
  uint64_t NextUserDataOf(uint64_t nPosition) const;
  uint32_t GetDataSize() const { return m_nDataSize; }
  uint32_t GetSectorSize() const { return m_nSectorSize; }
  // A disc address, like every block number of the volume.
  uint32_t GetFirstDescriptor() const { return m_nDiscAddress + m_nFirstDescriptor; }
  uint64_t GetImageSize() const { return m_nImageSize; }
  // The disc address behind the last stored block of the volume's track.
  uint64_t GetVolumeEnd() const;
  // Reads nCount bytes of user data from nOffset bytes into block nBlock on,
  // going on in the blocks that follow; fewer at the end of the image. A
  // block is read through the track that holds its disc address; nForm 2
  // reads Form 2 sectors, PieceDataSize(2) bytes each.
  uint32_t ReadUserData(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount, uint8_t nForm = 0);
  uint32_t PieceDataSize(uint8_t nForm) const;
  // Whether block nBlock holds no byte of the image: it lies past its end.
  bool IsPastEnd(uint32_t nBlock);
  // Whether the volume's Mode 2 sectors are each read by its own
  // subheader, as NoteSubheaders found once the geometry was set.
  bool IsBySubheader() const { return m_bBySubheader; }
  void NoteSubheaders();
  // The user data of block nBlock in a stream (a path table, a file): by
  // its subheader where sectors are read so.
  uint32_t StreamDataSize(uint32_t nBlock);
  // The forms (FORM_1, FORM_2, or FORM_TRACK for a track without
  // subheaders) of nCount blocks from nBlock on; how many could be read.
  uint32_t ReadForms(uint32_t nBlock, uint32_t nCount, uint8_t* pForms);
  // Up to nCount bytes of block nBlock's user data, read the way a file's
  // copy reads its runs, outside the reads that the test seam counts: a
  // look at data that its copy is about to read.
  uint32_t PeekUserData(uint32_t nBlock, unsigned char* pOut, uint32_t nCount);
  // Where the stored sectors of nBlocks blocks from nBlock on lie when
  // they lie back to back in one file (in one track): that file, the first
  // sector's position and the track's layout; null when they do not.
  CFile* LocateSectors(uint32_t nBlock, uint32_t nBlocks, uint64_t* pnSector, CSectorLayout* pLayout);
  // 2 when block nBlock's own subheader says Form 2, 1 when it says Form 1,
  // 0 when its track carries no subheaders.
  int SubheaderForm(uint32_t nBlock);
  // The disc address of the volume track's first stored block: block
  // numbers of the volume are disc addresses.
  void SetDiscAddress(uint32_t nAddress) { m_nDiscAddress = nAddress; }
  uint32_t GetDiscAddress() const { return m_nDiscAddress; }

  // Opening (image/OpenLayout.cpp): the path the host passed, a sheet or a
  // data file, becomes the volume's track and the other data tracks.
  int OpenImagePath(const char* pszPath);
  int OpenLayout(const CDiscLayout& layout);

  // Container detection (image/Detect.cpp).
  int DetectContainer();
  int IsHeaderFlagSet();
  int IsLockFieldSet();
  int DetectRaw(unsigned char nMode);
  bool HasIdentifierAt(uint32_t nOffset);
  bool IsCookedMode2(const unsigned char* pHead);
  int GetKind() const { return m_nKind; }

  // The volume (plugin/Volume.cpp): the reader of its file system and
  // the tree it builds.
  int OpenVolume();
  int ReadVolumeDescriptors();
  int ReadPathTable();
  int ReadPathTable(uint32_t nBlock, uint32_t nSize);
  int ExpandNode(CNode* pNode, uint32_t* pnTotalBytes);
  int GetVolumeType() const;
  CIsoReader* GetIsoReader() const { return m_pIsoReader; }
  CVolumeReader* GetReader() const { return m_pReader.get(); }
  // What a directory starting at nStart may read of the nWanted bytes it
  // claims: no more than the image holds and the tree's allowance gives.
  uint64_t ChargeDirectoryBytes(uint64_t nStart, uint64_t nWanted);
  // Work a reader does that reads no directory bytes but that a hostile
  // image could multiply (steps of an allocation walk, pieces kept) is paid
  // from a sibling allowance in the same proportion to the image; false
  // once it is spent.
  bool ChargeWork(uint64_t nUnits);
  // Whether either allowance fell short of a charge, or the work allowance
  // did: readers then read no further, as though the directory in hand
  // ended there.
  bool IsAllowanceSpent() const { return m_bDirectoriesSpent || m_bWorkSpent; }
  bool IsWorkSpent() const { return m_bWorkSpent; }

  // Queries and extraction (extract/).
  ItemTotals GetTotals(CNode* pNode);
  const char* GetFullPath(CNode* pNode);
  void ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode, const char* pszDest);
  // One file to a path of the host's text (the destination, a separator
  // and the file's name on disk).
  int64_t ExtractFile(const platform::CSystemPath& outPath, CNode* pNode);
  // The files the image is read from (the file the host named, the data
  // files of a sheet), which no output may replace.
  void NoteImageFile(const CFile& file);
  bool IsImageFile(const platform::CFileId& id) const;

 private:
  int OpenByContent();
  uint32_t FindOwnAddress();
  uint32_t HeaderAddress();
  int SetVolumeTrack(const CTrack& track);
  int AddOtherTrack(const CTrack& track, const std::string& volumeFile);
  // The other data track that holds block nBlock, or null for the volume's.
  const CTrackGeometry* OtherTrackOf(uint32_t nBlock) const;
  uint64_t LocateSector(uint32_t nBlock, CFile*& pFile, CSectorLayout& layout);
  uint64_t NextStoredSectorOf(uint64_t nPosition) const;
  void MeasureImage();
  void AddBootFolder();
  void AdoptReader(std::unique_ptr<CVolumeReader> pReader);
  int32_t Ask(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode);
  bool IsCancelled(const volatile unsigned char* pbCancel) const;
  int64_t ExtractInto(CFolderTrail& trail, CNode* pNode);
  int64_t WriteFileAt(const platform::CEntry& entry, CNode* pNode);
  bool CreateOutput(COutputFile& out, ItemRecord* pRecord, int64_t nSize, int64_t* pnResult);
  bool SettleExisting(ItemRecord* pRecord, int64_t nSize, int64_t* pnResult);
  int64_t FinishOutput(COutputFile& out, ItemRecord* pRecord, bool bWhole, int64_t nResult);
  int64_t CopyPieces(CNode* pNode, ItemRecord* pRecord, CFile& out);
  bool CopyStep(CCopyCourse& course, const CPiece& piece, ItemRecord* pRecord, CFile& out, bool* pbWriting,
                int64_t* pnResult);
  // Where a run of a file copy lies in the image.
  struct CRunPlace {
    CFile* pFile;
    uint64_t nFrom;
    CSectorLayout layout;
    // Each block's user data lies between a header and a tail.
    bool bScattered;
  };
  bool LocateRun(const CCopyCourse& course, uint64_t nRun, uint32_t nDataSize, CRunPlace* pPlace);
  uint64_t ReadRun(const CRunPlace& place, uint64_t nRun, uint32_t nDataSize, CFile& out, bool* pbWriting);
  bool CountRun(CCopyCourse& course, bool bKernel, uint64_t nCopied, uint64_t nRun, ItemRecord* pRecord, CFile& out,
                bool* pbWriting, int64_t* pnResult);
  bool CopyRun(CCopyCourse& course, const CPiece& piece, ItemRecord* pRecord, CFile& out, bool* pbWriting,
               bool* pbKernel, bool* pbStretch, int64_t* pnResult);
  bool CountStep(CCopyCourse& course, uint32_t nGot, ItemRecord* pRecord, CFile& out, int64_t* pnResult);
  // The copy of a file stored in zisofs blocks (extract/ZisofsCopy.cpp).
  void CopyZisofs(CCopyCourse& course, const std::vector<CPiece>& pieces, const CNode& node, ItemRecord* pRecord,
                  CFile& out, bool* pbWriting, int64_t* pnResult);
  int64_t ReportEndOfImage(ItemRecord* pRecord, uint64_t nDone, uint64_t nReported);
  int64_t Refuse(CNode* pNode, bool bUnsafe, long nError);
  int64_t ReportCutFolder(CNode* pDirectory);
  // What Rock Ridge records beyond a file's bytes (extract/UnixItems.cpp).
  int64_t FinishLink(COutputFile& out, ItemRecord* pRecord, int64_t nResult);
  int64_t ReportSpecial(ItemRecord* pRecord);
  void ApplyRecordedMode(CFile& out, const CNode& node) const;
  void ApplyFolderMode(const platform::CFolder& folder, const CNode& node) const;
  int64_t RefuseCreation(ItemRecord* pRecord, long nError, int64_t nSize);

 public:
  int m_bSkipExisting;
  int m_bOverwriteExisting;
  CTreeISO* m_pTree;
  std::unique_ptr<CVolumeReader> m_pReader;
  // The same reader when the tree is the ISO 9660 one, else null.
  CIsoReader* m_pIsoReader;
  int m_nKind;
  uint64_t m_nImageSize;
  // Bytes of directory extents the tree may still read, see ExpandNode.
  uint64_t m_nDirectoryBytesLeft;
  uint64_t m_nWorkLeft;
  bool m_bDirectoriesSpent;
  bool m_bWorkSpent;
  uint64_t m_nImageOffset;
  uint32_t m_nFirstDescriptor;
  uint32_t m_nSectorSize;
  uint32_t m_nHeaderSize;
  uint32_t m_nDataSize;
  uint32_t m_nTailSize;
  // Where each stored sector's subheader sits, or NO_SUBHEADER.
  uint32_t m_nSubheader;
  bool m_bBySubheader;
  uint32_t m_nDiscAddress;
  // Blocks of the volume's track; 0 when it runs to the end of its file.
  uint32_t m_nVolumeBlocks;
  std::vector<CTrackGeometry> m_otherTracks;
  std::vector<std::unique_ptr<CFile>> m_dataFiles;
  std::vector<platform::CFileId> m_imageFiles;
  // The file the host passed, after which the root is named.
  std::string m_strRootName;
  CFile* m_pOutFile;
  PFNEXTRACTCALLBACK m_pfnCallback;
  char* m_pszFullPath;
  int m_bTopLevel;
  // The process's file mode creation mask, read as an extraction begins.
  uint32_t m_nUmask;
};
