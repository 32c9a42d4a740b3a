// The image object: the one open image, its disc, the reader of its
// volume and the tree it builds, and the host's callback. Exactly one exists
// while the host works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/Extraction.h"
#include "image/Disc.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "torva.h"
#include "tree/Allowance.h"
#include "tree/Tree.h"
#include "tree/VolumeReader.h"

class CIsoReader;

struct ItemTotals {
  uint32_t nBytes;
  uint32_t nFiles;
};

class CFileISO : public CFile {
 public:
  CFileISO();
  ~CFileISO() override;

  // Lifetime.
  void ReleaseContents();
  void ResetMembers();
  void CloseAndReset();
  CTreeISO* GetTree() const { return m_pTree; }
  // A tree made elsewhere, which the image object then owns.
  void AdoptTree(CTreeISO* pTree) { m_pTree = pTree; }
  void SetCallback(PFNEXTRACTCALLBACK pfnCallback) { m_pfnCallback = pfnCallback; }

  // The disc (image/Disc.h) and the seed's names for its reads.
  CDisc& GetDisc() { return m_disc; }
  void SetGeometry(uint32_t nSectorSize, uint32_t nHeaderSize, uint32_t nTailSize, uint32_t nDataSize,
                   uint32_t nFirstDescriptor, uint64_t nImageOffset) {
    m_disc.SetGeometry(nSectorSize, nHeaderSize, nTailSize, nDataSize, nFirstDescriptor, nImageOffset);
  }
  uint64_t BlockPosition(uint32_t nBlock) const { return m_disc.BlockPosition(nBlock); }
  // Moves the file to the first byte of block nBlock's user data.
  uint64_t SeekBlock(uint32_t nBlock);
  int IsOutsideUserData(uint64_t nPosition) const { return m_disc.IsOutsideUserData(nPosition); }
  int IsEndOfExtent(uint64_t nPosition, uint64_t nEndPosition) const {
    return m_disc.IsEndOfExtent(nPosition, nEndPosition);
  }
  uint64_t NextBlockOf(uint64_t nPosition) const { return m_disc.NextBlockOf(nPosition); }
  uint64_t NextUserDataOf(uint64_t nPosition) const { return m_disc.NextUserDataOf(nPosition); }
  uint32_t GetDataSize() const { return m_disc.GetDataSize(); }
  uint32_t GetSectorSize() const { return m_disc.GetSectorSize(); }
  uint32_t GetFirstDescriptor() const { return m_disc.GetFirstDescriptor(); }
  uint64_t GetImageSize() const { return m_disc.GetImageSize(); }
  uint64_t GetVolumeEnd() const { return m_disc.GetVolumeEnd(); }
  uint32_t ReadUserData(uint32_t nBlock, uint32_t nOffset, unsigned char* pOut, uint32_t nCount, uint8_t nForm = 0) {
    return m_disc.ReadUserData(nBlock, nOffset, pOut, nCount, nForm);
  }
  uint32_t PieceDataSize(uint8_t nForm) const { return m_disc.PieceDataSize(nForm); }
  bool IsPastEnd(uint32_t nBlock) { return m_disc.IsPastEnd(nBlock); }
  bool IsBySubheader() const { return m_disc.IsBySubheader(); }
  void NoteSubheaders() { m_disc.NoteSubheaders(); }
  int SubheaderForm(uint32_t nBlock) { return m_disc.SubheaderForm(nBlock); }
  void SetDiscAddress(uint32_t nAddress) { m_disc.SetDiscAddress(nAddress); }
  uint32_t GetDiscAddress() const { return m_disc.GetDiscAddress(); }

  // Opening: the path the host passed, a sheet or a data file, becomes
  // the disc (image/OpenLayout.h), whose volume is then read.
  int OpenImagePath(const char* pszPath);

  // Container detection (image/Detect.h) of the open file.
  int DetectContainer();
  int GetKind() const { return m_nKind; }
  void SetKind(int nKind) { m_nKind = nKind; }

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

  // Queries (plugin/Queries.cpp) and extraction (extract/Extraction.h).
  ItemTotals GetTotals(CNode* pNode);
  const char* GetFullPath(CNode* pNode);
  void ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode, const char* pszDest);
  // One file to a path of the host's text (the destination, a separator
  // and the file's name on disk).
  int64_t ExtractFile(const platform::CSystemPath& outPath, CNode* pNode);
  // What the host answered to an existing file with the flag to apply it
  // to all files holds for the rest of one export's extraction only.
  void ForgetAnswers() { m_answers = CStandingAnswers(); }
  // The files the image is read from, which no output may replace.
  bool IsImageFile(const platform::CFileId& id) const { return m_disc.IsImageFile(id); }
  // The file being written, while one is open.
  const CFile* GetOutFile() const { return m_pOutFile; }

 private:
  // The volume track's disc address, searched from the opening's hint.
  uint32_t GuessDiscAddress();
  void MeasureImage();
  void AddBootFolder();
  void AdoptReader(std::unique_ptr<CVolumeReader> pReader);
  CExtraction MakeExtraction();

  CStandingAnswers m_answers;
  CTreeISO* m_pTree;
  std::unique_ptr<CVolumeReader> m_pReader;
  // The same reader when the tree is the ISO 9660 one, else null.
  CIsoReader* m_pIsoReader;
  int m_nKind;
  CDisc m_disc;
  CAllowance m_allowance;
  // Where the disc address of the volume's track is to be searched for
  // when the volume is opened: the sheet's address, or the address in the
  // header of a raw image's first sector.
  uint32_t m_nAddressHint;
  bool m_bHintFromSheet;
  // The file the host passed, after which the root is named.
  std::string m_strRootName;
  // The file an extraction is writing, while one is.
  CFile* m_pOutFile;
  PFNEXTRACTCALLBACK m_pfnCallback;
  char* m_pszFullPath;
};
