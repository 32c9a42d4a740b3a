// One directory or file of the volume, with its links and its item record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torva.h"

// One piece of a file recorded in several extents.
struct CExtentPiece {
  uint32_t nExtent;
  uint32_t nLength;
};

class CNode {
 public:
  static constexpr size_t NAME_CAPACITY = 256;
  static constexpr size_t MAX_ANSI_NAME = 255;

  // From a directory record: DR_BUFFER_SIZE bytes, the record then zeros.
  CNode(const unsigned char* pRecord, int nVolumeType);
  // From a path table entry; pIdentifier is a zero-filled 256-byte buffer,
  // pDate seven bytes or null.
  CNode(uint8_t nNameLength, uint32_t nDataLength, uint32_t nExtent, const unsigned char* pIdentifier,
        const unsigned char* pDate, uint8_t nFlags, int nVolumeType);
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  void Reset();

  CNode* GetFirstChild() const { return m_pFirstChild; }
  void SetFirstChild(CNode* pNode) { m_pFirstChild = pNode; }
  CNode* GetNextSibling() const { return m_pNextSibling; }
  void SetNextSibling(CNode* pNode) { m_pNextSibling = pNode; }
  CNode* GetPrev() const { return m_pPrev; }
  void SetPrev(CNode* pNode) { m_pPrev = pNode; }
  uint32_t GetExtent() const { return m_nExtent; }
  // The recorded size; for a file of several pieces their sum, saturating
  // at 0xFFFFFFFF.
  uint32_t GetDataLength() const { return m_nDataLength; }
  int IsExpanded() const { return m_bExpanded; }
  void SetExpanded(int bExpanded) { m_bExpanded = bExpanded; }
  const unsigned char* GetDate() const { return m_date; }
  uint8_t GetFlags() const { return m_nFlags; }
  int IsDirectory() const { return (m_nFlags & 0x02) ? 1 : 0; }
  void GetFlagBytes(unsigned char* pBytes) const;

  // The name in the thread's code page, at most MAX_ANSI_NAME bytes.
  std::string GetNameAnsi() const;
  const char16_t* GetName() const { return m_szName; }
  void SetName(const char16_t* pszName);

  // Pieces of a file: one for an ordinary file, several once records of a
  // multi-extent file are joined.
  std::vector<CExtentPiece> GetPieces() const;
  uint64_t GetFullLength() const;
  // Appends the next piece of a multi-extent file recorded by pNext.
  void JoinPiece(const CNode& next);
  bool HasSameName(const CNode& other) const;

  ItemRecord* FillItemRecord();
  // The record handed to the extraction callback: as the navigation record,
  // with the offset from Greenwich at offset 262.
  void FillCallbackRecord(ItemRecord* pRecord) const;

 private:
  void FillRecord(ItemRecord* pRecord, size_t nDateBytes) const;
  void DecodeName(const unsigned char* pIdentifier, uint8_t nLength, int nVolumeType);
  void SetDirectoryLength(uint32_t nLength);

  int m_bValid;
  int m_bExpanded;
  uint32_t m_nExtent;
  CNode* m_pFirstChild;
  CNode* m_pNextSibling;
  CNode* m_pPrev;
  uint32_t m_nDataLength;
  unsigned char m_date[7];
  uint8_t m_nFlags;
  uint8_t m_nNameLength;
  char16_t m_szName[NAME_CAPACITY];
  int m_nReserved;
  ItemRecord m_item;
  // Only for files recorded in several extents, with the sum of their
  // lengths kept as they join: the number of pieces has no bound.
  std::unique_ptr<std::vector<CExtentPiece>> m_pPieces;
  uint64_t m_nFullLength;
};
