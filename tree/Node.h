// One directory or file of the volume, with its links and its item record.
// The record is where the node keeps its name, date, flags and size: the
// host reads it in place, and a second copy would double what a million
// items cost inside a 32-bit host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torva.h"
#include "tree/Piece.h"

// A node's flag bits. They are those of an ISO 9660 directory record's flag
// byte, which its reader hands over as it stands; the UDF reader sets the
// same bits.
constexpr uint8_t FLAG_HIDDEN = 0x01;
constexpr uint8_t FLAG_DIRECTORY = 0x02;
constexpr uint8_t FLAG_MULTI_EXTENT = 0x80;

class CNode {
 public:
  static constexpr size_t NAME_CAPACITY = 256;
  static constexpr size_t MAX_ANSI_NAME = 255;

  // An empty node; the reader that makes it sets what the host sees.
  CNode();
  ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;
  // Nodes come from the tree's pool, see NodePool.cpp.
  static void* operator new(size_t nBytes);
  static void operator delete(void* p) noexcept;
  // Nodes link to one another by their place in the pool, 32 bits where a
  // pointer takes 64: four links in every one of a million nodes. 0 is no
  // node.
  static uint32_t HandleOf(const CNode* pNode);
  static CNode* NodeOf(uint32_t hNode);

  void Reset();

  CNode* GetFirstChild() const { return NodeOf(m_hFirstChild); }
  void SetFirstChild(CNode* pNode) { m_hFirstChild = HandleOf(pNode); }
  CNode* GetNextSibling() const { return NodeOf(m_hNextSibling); }
  void SetNextSibling(CNode* pNode) { m_hNextSibling = HandleOf(pNode); }
  CNode* GetPrev() const { return NodeOf(m_hPrev); }
  void SetPrev(CNode* pNode) { m_hPrev = HandleOf(pNode); }
  // The directory that holds the node, so that a path costs its depth.
  CNode* GetParent() const { return NodeOf(m_hParent); }
  void SetParent(CNode* pNode) { m_hParent = HandleOf(pNode); }
  // Where the reader finds the item again: a directory's extent, a file's
  // first block, or the block of its descriptor.
  uint32_t GetExtent() const { return m_nExtent; }
  void SetExtent(uint32_t nExtent) { m_nExtent = nExtent; }
  // The recorded size; for a file of several pieces their sum, saturating
  // at 0xFFFFFFFF.
  uint32_t GetDataLength() const { return m_item.dwSize; }
  // A file's recorded size; a directory's is raised to whole blocks.
  void SetDataLength(uint32_t nLength);
  int IsExpanded() const { return (m_nState & STATE_EXPANDED) ? 1 : 0; }
  void SetExpanded(int bExpanded);
  // Years since 1900, month, day, hour, minute, second and the offset from
  // Greenwich in 15-minute steps.
  struct CDate {
    unsigned char bytes[7];
  };
  CDate GetDate() const;
  void SetDate(const unsigned char* pDate);
  // The FLAG_ bits: what the record's flag bytes show.
  uint8_t GetFlags() const;
  void SetFlags(uint8_t nFlags);
  int IsDirectory() const { return m_item.bDirectory; }

  // The name in the thread's code page, at most MAX_ANSI_NAME bytes, made
  // once when the reader names the node.
  std::string GetNameAnsi() const { return m_item.szName; }
  // The name as the volume records it, without loss.
  std::u16string GetWideName() const;
  void SetName(const char16_t* pszName);
  void SetName(const char16_t* pName, size_t nChars);
  bool HasSameName(const CNode& other) const;
  // The bytes a volume recorded for a name that is no UTF-8 (an 8-bit Rock
  // Ridge name), kept for systems whose file names are bytes; empty when
  // the name is characters.
  std::string GetNameBytes() const;
  void SetNameBytes(const std::string& bytes);

  // What a Rock Ridge tree records for systems that keep it: the
  // permission bits (set-user-ID, set-group-ID and sticky among them)...
  bool HasMode() const { return (m_nUnix & UNIX_MODE) != 0; }
  uint16_t GetMode() const { return m_nUnix & UNIX_PERMISSIONS; }
  void SetMode(uint16_t nMode);
  // ...a symbolic link, which holds no data and is shown to the host as
  // ITEM_LINK with its target behind its name...
  bool IsLink() const { return (m_nUnix & UNIX_LINK) != 0; }
  std::string GetLinkTarget() const;
  void SetLinkTarget(const std::string& target);
  // ...and a device, FIFO or socket, which holds no data either and is
  // not made on disk.
  bool IsSpecial() const { return (m_nUnix & UNIX_SPECIAL) != 0; }
  void SetSpecial();
  // ITEM_PLAIN, ITEM_LINK or ITEM_SPECIAL, as the record shows it.
  uint8_t GetItemKind() const;

  // Pieces of a file: by default one run of its size from its extent.
  std::vector<CPiece> GetPieces() const;
  // Data that no file system reader describes (boot images): extraction
  // takes the node's own pieces, whatever tree the reader built.
  bool IsOutsideReader() const { return (m_nState & STATE_OUTSIDE_READER) != 0; }
  void SetOutsideReader() { m_nState |= STATE_OUTSIDE_READER; }
  uint64_t GetFullLength() const;
  // Appends the next piece of a multi-extent file recorded by pNext.
  void JoinPiece(const CNode& next);
  // Replaces the pieces and the 64-bit size; the recorded size saturates.
  void SetPieces(std::vector<CPiece> pieces, uint64_t nFullLength);
  // The same with a list that other nodes may hold too: every name of one
  // entry keeps one copy of its pieces.
  void SetPieces(std::shared_ptr<const std::vector<CPiece>> pPieces, uint64_t nFullLength);
  // True when a file's node holds such pieces by itself, keeping no list:
  // one plain run of the whole file.
  static bool HoldsInline(const std::vector<CPiece>& pieces, uint64_t nFullLength);
  // A file whose data is stored compressed in zisofs blocks: its pieces
  // keep the stored bytes, and nSize, what they inflate to, becomes the
  // size the host sees and extraction writes.
  struct CZisofs {
    uint8_t nBlockLog2;
    uint8_t nHeaderWords;
  };
  void SetZisofs(uint32_t nSize, CZisofs zisofs);
  bool IsZisofs() const;
  CZisofs GetZisofs() const;

  ItemRecord* FillItemRecord();
  // The record handed to the extraction callback: as the navigation record,
  // with the offset from Greenwich at offset 262.
  void FillCallbackRecord(ItemRecord* pRecord) const;

  // What only some nodes need: several pieces or a size beyond 32 bits, the
  // name in UTF-8 when the code page could not hold it, the bytes of a name
  // that is no UTF-8, a link's target, and how a compressed file's data is
  // stored. Kept beside the nodes (NodeExtra.cpp), so that the others pay no
  // pointer for it.
  struct CExtra {
    std::shared_ptr<const std::vector<CPiece>> pPieces;
    uint64_t nFullLength = 0;
    bool bPieces = false;
    std::string lossless;
    std::string nameBytes;
    std::string linkTarget;
    CZisofs zisofs{0, 0};
  };

 private:
  static constexpr uint8_t STATE_EXPANDED = 0x01;
  static constexpr uint8_t STATE_EXTRA = 0x02;
  static constexpr uint8_t STATE_OUTSIDE_READER = 0x04;
  // How the record's name was written: in UTF-8, or a byte a character.
  static constexpr uint8_t STATE_NAME_UTF8 = 0x40;
  static constexpr uint8_t STATE_NAME_LATIN1 = 0x80;
  std::u16string AnsiNameAsWide() const;
  CExtra& Extra();
  // The link's target in the record, behind the name's NUL, where it fits.
  void WriteLinkTail();
  const CExtra* FindExtra() const;
  void DropExtra();

  ItemRecord m_item;
  uint32_t m_hFirstChild;
  uint32_t m_hNextSibling;
  uint32_t m_hPrev;
  uint32_t m_hParent;
  uint32_t m_nExtent;
  signed char m_nGmtOffset;
  uint8_t m_nState;
  // The permission bits and, above them, whether they were recorded and
  // the kind of item: what Rock Ridge says, in the node's last two bytes.
  static constexpr uint16_t UNIX_PERMISSIONS = 07777;
  static constexpr uint16_t UNIX_MODE = 0x1000;
  static constexpr uint16_t UNIX_LINK = 0x2000;
  static constexpr uint16_t UNIX_SPECIAL = 0x4000;
  uint16_t m_nUnix;
};
