// A small writer of plain ISO 9660 images (2048-byte blocks) in memory, with
// exact control over the bytes, for layouts that real tools never produce.
//
//   IsoImage image;
//   image.root.children = {IsoDir("DOCS", {IsoFile("A.TXT;1", "hello")}), IsoFile("B;1", "")};
//   image.bJoliet = true;                       // adds a Joliet tree
//   std::string plain = WriteImage(image);      // then Wrap(plain, kind)
//
// Layout: blocks 0..15 hold `systemArea`, the descriptors follow from block
// 16 in the order of `descriptors`, then the path tables (type L, then M, of
// the primary tree, then of the Joliet tree), the directories of the primary
// tree in path table order, those of the Joliet tree, and the file data.
// Anything given an explicit block is written there instead and may overlap.
// Records are written in the order of `children`; nothing is sorted, so the
// caller decides the order (sorted by identifier on a well-formed volume).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torva_test {

// The 7-byte recording date of a directory record.
struct IsoDate {
  int nYear = 2021, nMonth = 6, nDay = 15, nHour = 12, nMinute = 30, nSecond = 45;
  int nGmtOffset = 0;  // in quarter hours, -48..52
};

struct IsoNode {
  bool bDirectory = false;
  // Identifier of the primary tree's record, bytes as stored (";1" included
  // or not). Also the default of the Joliet identifier, see below.
  std::string name;
  // Identifier of the Joliet tree's record, bytes as stored (UCS-2
  // big-endian, see Ucs2Be). Empty: Ucs2Be(name without a ";1" suffix).
  std::string jolietName;
  // Stored flags, exactly (IsoDir sets 0x02; 0x01 hidden, 0x80 multi-extent).
  uint8_t nFlags = 0;
  IsoDate date;
  // A file's data, written at its extent.
  std::string contents;
  // Recorded data length instead of the real one (contents.size(), or the
  // directory's blocks × 2048); for a directory in every record of it.
  std::optional<uint32_t> dataLength;
  // Block of the extent instead of the next free one (for a directory, in
  // the primary tree only).
  std::optional<uint32_t> extent;
  // Used instead of a generated record when not empty, in both trees: any
  // bytes at all (a lone "\0" is a zero length byte inside a block).
  std::string raw;
  // The record starts in the next block of the directory's extent; the rest
  // of the current block stays zero.
  bool bNewBlock = false;
  // Bytes of the system use area behind the identifier (and its padding
  // byte) of this node's record in its parent, in both trees; for a
  // directory, of its own "." record in the primary tree (the root's
  // carries the SP entry).
  std::string systemUse;
  std::string selfSystemUse;

  // Directories only.
  std::vector<IsoNode> children;
  uint32_t nMinBlocks = 1;  // extent at least this many blocks
};

IsoNode IsoFile(const std::string& name, const std::string& contents, uint8_t nFlags = 0);
IsoNode IsoDir(const std::string& name, std::vector<IsoNode> children = {});
// The node with a Joliet identifier of its own, given in UTF-8.
IsoNode WithJolietName(IsoNode node, const std::string& utf8);
// The records of a file kept in several extents: one per piece, all but the
// last with the multi-extent flag.
std::vector<IsoNode> IsoMultiExtentFile(const std::string& name, const std::vector<std::string>& pieces);

struct IsoDescriptor {
  enum Tree { PRIMARY_TREE, JOLIET_TREE, NO_TREE };
  int nType = 1;  // 0 boot, 1 primary, 2 supplementary, 3 partition, 255 terminator, any other
  // Which tree's root record and path tables a descriptor of type 1 or 2
  // carries; descriptors of other types carry nothing but their type.
  Tree tree = PRIMARY_TREE;
  bool bEscapes = true;  // "%/E" in a supplementary descriptor
  // Written instead, padded with zeros to a block, when not empty.
  std::string raw;
};

// Raw replacements for one tree's type L path table.
struct IsoPathTable {
  std::optional<std::string> bytes;    // written instead of the generated table
  std::optional<uint32_t> block;       // location recorded and written to
  std::optional<uint32_t> recordSize;  // size recorded in the descriptor
};

struct IsoImage {
  IsoNode root = IsoDir("");
  bool bJoliet = false;
  // Empty: primary, then supplementary when bJoliet, then a terminator.
  std::vector<IsoDescriptor> descriptors;
  IsoPathTable primaryTable, jolietTable;
  std::string systemArea;  // bytes at the start of block 0
  uint32_t nMinBlocks = 0;
};

// Where things landed, by path ("" for the root, "DIR/SUB" below it; in the
// primary tree's names).
struct IsoPlacement {
  std::map<std::string, uint32_t> dirExtents, jolietDirExtents, fileExtents;
  uint32_t nPathTable = 0, nJolietPathTable = 0, nPathTableSize = 0, nJolietPathTableSize = 0;
  uint32_t nBlocks = 0;
};

std::string WriteImage(const IsoImage& image, IsoPlacement* pPlacement = nullptr);

// The directory record of a node under identifier id (bytes as stored),
// with systemUse after the identifier.
std::string DirectoryRecord(const IsoNode& node, const std::string& id, uint32_t nExtent, uint32_t nLength,
                            const std::string& systemUse = "");
// UTF-8 text as UCS-2 big-endian bytes (surrogate pairs beyond U+FFFF).
std::string Ucs2Be(const std::string& utf8);
// One type L path table record, with a padding byte after an odd identifier
// when bPad.
std::string PathTableRecord(const std::string& identifier, uint32_t nExtent, uint16_t nParent, bool bPad = true);

}  // namespace torva_test

namespace torva_test {

// System Use entries for IsoNode::systemUse and selfSystemUse.
std::string SuspEntry(const std::string& signature, const std::string& data, uint8_t nVersion = 1);
// The root's own record: SP with its skip length, and ER naming Rock Ridge.
std::string RockRidgeRootEntries(uint8_t nSkip = 0);
std::string NmEntry(const std::string& name, uint8_t nFlags = 0);
std::string CeEntry(uint32_t nBlock, uint32_t nOffset, uint32_t nLength);
std::string ClEntry(uint32_t nBlock);
// Both byte orders of a 32-bit field, as the entries hold them.
std::string Both32(uint32_t nValue);
// The 14-byte CD-XA entry that opens a record's system use area: owner and
// group, attributes (big-endian), "XA", the file number, five reserved bytes.
std::string XaEntry(uint16_t nAttributes, uint8_t nFileNumber);

}  // namespace torva_test
