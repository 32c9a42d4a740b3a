// The ISO 9660 and Joliet reader: the descriptor set chooses the tree,
// the path table (or, where it cannot serve, the directory records) gives
// the directories, the records give the files; Rock Ridge entries give the
// names of a primary tree that carries them, and its ZF entries the files
// that are stored compressed, also where the Joliet tree is shown.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "image/Track.h"
#include "iso9660/RockRidge.h"
#include "iso9660/ZisofsEntry.h"
#include "tree/VolumeReader.h"

class CAllowance;
class CDisc;
struct CNameCut;

class CIsoReader : public CVolumeReader {
 public:
  CIsoReader(CDisc& disc, CAllowance& allowance);

  // Reads the set from the image's first descriptor block; the volume type
  // of the chosen descriptor, or a failure result.
  int ReadDescriptors();
  // The skeleton from the path table at nBlock, or from the directory
  // records when the table cannot be trusted.
  int ReadPathTable(CTreeISO& tree, uint32_t nBlock, uint32_t nSize);
  int GetVolumeType() const { return m_nVolumeType; }

  CNode* MakeRoot() override;
  int BuildSkeleton(CTreeISO& tree) override;
  int ExpandDirectory(CTreeISO& tree, CNode* pDirectory, uint32_t* pnTotalBytes) override;
  void PrepareExtraction(CNode& file) override;

  unsigned char m_descriptor[2048];
  unsigned char m_primaryDescriptor[2048];
  // Directory nodes by path table number minus one; grows with the table.
  std::vector<CNode*> m_dirIndex;

 private:
  bool ReadBlockAt(uint32_t nBlock, unsigned char* pBuffer);
  // Whether the primary descriptor's root announces Rock Ridge; sets
  // m_nSuspSkip when it does.
  bool PrimaryHasRockRidge();
  void ChooseDescriptor(const unsigned char* pJoliet, const unsigned char* pLast);
  // The first record of an extent, the directory's own, with zeros behind
  // it; false when it cannot be a record.
  bool ReadOwnRecord(uint32_t nExtent, unsigned char* pRecord);
  // The record at or behind nPosition into pRecord (DR_BUFFER_SIZE bytes);
  // the distance to the byte behind it, or 0 when the extent has no more.
  uint64_t ReadRecord(uint64_t nPosition, uint64_t nEnd, unsigned char* pRecord);
  // Reads block nBlock's user data into m_heldBlock unless it is there;
  // the bytes it holds.
  uint32_t HoldBlock(uint32_t nBlock);
  // Where the records of a directory's extent begin behind its own and its
  // parent's, with nEnd the end of what its share of the tree's allowance
  // lets it read.
  uint64_t OpenExtent(const CNode* pDirectory, uint64_t& nEnd);
  uint64_t OpenExtent(uint32_t nExtent, uint32_t nLength, uint64_t& nEnd);
  // A node of the record, named by its Rock Ridge entries where the tree
  // has them; their other findings go to pRockRidge when given.
  CNode* MakeNode(const unsigned char* pRecord, uint64_t nAt, CRockRidgeRecord* pRockRidge, CNameCut* pCut);
  // Where the record that ReadRecord found from nPosition on begins.
  static uint64_t RecordStart(uint64_t nPosition, uint64_t nAdvance, const unsigned char* pRecord);
  // The Rock Ridge entries of the record at nAt (none without Rock Ridge);
  // with bKeep what was read of continuation areas is kept for the next
  // reading of the same record.
  CRockRidgeRecord RockRidgeOf(const unsigned char* pRecord, uint64_t nAt, bool bKeep);
  // The node of the record at or behind nPosition, or null when the extent
  // has no more; *pnAdvance as ReadRecord returns it.
  CNode* ReadDirectoryRecord(uint64_t nPosition, uint64_t nEnd, uint64_t* pnAdvance);
  uint32_t ReadStream(unsigned char* pOut, uint32_t nCount, uint32_t& nBlock, uint32_t& nOffset);
  bool ReadPathTableNodes(uint32_t nBlock, uint32_t nSize, std::vector<CNode*>& nodes, std::vector<uint32_t>& parents);
  CNode* ReadPathTableRecord(uint32_t& nBlock, uint32_t& nOffset, uint64_t& nTaken, uint16_t& nParent,
                             uint32_t& nParentRecord, bool& bEnd);
  // The next file; what decoding changed of its name goes to pCut.
  CNode* NextFileRecord(const std::unordered_set<uint32_t>& subdirectories, uint64_t& nPosition, uint64_t nEnd,
                        CNameCut* pCut);
  bool IsRelocatedHere(const std::unordered_set<uint32_t>& subdirectories, const CRockRidgeRecord& rockRidge) const;
  void NoteDirectoryRecord(const unsigned char* pRecord);
  void SettleDirectories(CNode* pDirectory);
  void KeepVersionsApart(const CNode* pDirectory, const std::vector<std::pair<CNode*, CNameCut>>& cut);

  // The skeleton from the directory records (RecordSkeleton.cpp).
  int BuildSkeletonFromRecords(CTreeISO& tree);
  void ReadSubdirectories(CTreeISO& tree, CNode* pDirectory, std::vector<CNode*>& pending,
                          std::unordered_set<uint32_t>& seen, bool& bOnlyMoved);
  CNode* MakeSubdirectory(const unsigned char* pRecord, uint64_t nAt, std::unordered_set<uint32_t>& seen, bool& bHidden,
                          bool& bEmpty);
  bool TakeOwnRecord(CNode* pDirectory);

  // The compressed files of a primary tree with Rock Ridge behind the
  // Joliet tree shown (PrimaryZisofs.cpp).
  struct CPrimaryExtent {
    uint32_t nBlock;
    uint32_t nLength;
  };
  bool MayBeZisofs(const CNode& file) const;
  void IndexPrimaryZisofs(const CNode& listed);
  void ReadPrimaryDirectory(const CPrimaryExtent& directory, std::vector<CPrimaryExtent>& pending,
                            std::unordered_set<uint32_t>& seen);
  void ApplyPrimaryZisofs(CNode& file) const;

  CDisc& m_disc;
  CAllowance& m_allowance;
  int m_nVolumeType;
  // Rock Ridge in use, and the bytes every record's System Use area passes
  // over before its entries.
  bool m_bRockRidge;
  uint32_t m_nSuspSkip;
  // The block the path table stream reads, and its bytes of user data.
  uint32_t m_nStreamBlock = 0xFFFFFFFFu;
  uint32_t m_nStreamDataSize = 0;
  uint8_t m_nStreamForm = 0;
  // The block of directory records read last.
  unsigned char m_heldBlock[FORM2_DATA_SIZE];
  uint32_t m_nHeldBlock = 0;
  uint32_t m_nHeldBytes = 0;
  bool m_bBlockHeld = false;
  // Extents of path table directories that hold no record of their own,
  // and what the records of the directory being expanded say of them.
  std::unordered_set<uint32_t> m_unsettled;
  struct CParentRecord {
    uint32_t nLength;
    uint8_t nFlags;
    unsigned char date[7];
  };
  std::unordered_map<uint32_t, CParentRecord> m_settling;
  // Rock Ridge findings of file records, by the record's position, that the
  // skeleton read through continuation areas; taken at expansion.
  std::unordered_map<uint64_t, CRockRidgeRecord> m_keptRockRidge;
  // A Joliet tree is shown and the primary tree behind it has Rock Ridge,
  // whose records' areas pass over m_nSuspSkip bytes.
  bool m_bPrimaryRockRidge;
  // The primary tree's ZF entries by the extent of their files, read once
  // when the first file to be extracted proves to be stored compressed.
  bool m_bZisofsIndexed;
  // With the stored length, so that only the file itself takes the entry,
  // not another one that a writer put at the same extent (an empty file).
  struct CPrimaryZisofs {
    CZisofsEntry zisofs;
    uint32_t nStoredLength;
  };
  std::unordered_map<uint32_t, CPrimaryZisofs> m_primaryZisofs;
};

// Whether a record has the shape of a directory's own, the "." that opens
// its extent.
bool IsOwnRecord(const unsigned char* pRecord);
