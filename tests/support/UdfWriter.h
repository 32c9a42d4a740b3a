// A small writer of UDF volumes, with exact control over the bytes, for
// layouts that real tools never produce: inline data, files in several
// extents, unrecorded extents, files beyond 4 GiB, hidden and deleted
// identifiers, and damaged or hostile structures one field at a time.
//
//   UdfImage image;
//   image.root.children = {UdfDir("Docs", {UdfFile("a.txt", "hello")}), UdfFile("b", "")};
//   image.bMetadata = true;                      // metadata partition (2.50 and later)
//   std::string plain = WriteUdfImage(image);    // then Wrap(plain, kind)
//   WriteUdfFile(image, path);                   // or a sparse file, for huge extents
//
// Layout in blocks of nBlockSize: the volume recognition sequence from byte
// 32768 (after the ISO 9660 descriptors of a bridge image, whose tree lies
// below block 256), the anchor at 256, the main descriptor sequence at 257,
// the reserve one at 273, the integrity sequence at 289, the partition from
// 300 to the end, the last block a second anchor. In the partition: the
// metadata file's entry, its mirror's, a spare block, the metadata and its
// mirror copy (with a metadata partition), then file data; without one the
// metadata (file set descriptor, entries, directories) lies at the start of
// the partition. Directories are listed in the order of `children`, each
// after a parent identifier; nothing is sorted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ImageWriter.h"

namespace torva_test {

// One way to spoil a descriptor; the others keep it consistent.
enum class UdfBreak {
  NONE,
  CHECKSUM,  // tag checksum wrong
  CRC,       // descriptor CRC wrong, tag checksum right
  TAG_ID,    // another tag identifier, checksum and CRC right
  LOCATION,  // wrong tag location, checksum and CRC right
};

// A timestamp: local time with its zone in minutes east of Greenwich.
struct UdfTime {
  int nYear = 2021, nMonth = 6, nDay = 15, nHour = 12, nMinute = 30, nSecond = 45;
  int nZoneMinutes = 0;
  bool bZoneUnspecified = false;  // stores -2047
  int nType = 1;                  // 1: local time
};

// How an entry records its allocation descriptors.
enum class UdfAd { SHORT, LONG, EXTENDED, INLINE };

// One extent of a file's data.
struct UdfExtent {
  enum Kind { RECORDED = 0, ALLOCATED = 1, UNALLOCATED = 2 };
  Kind kind = RECORDED;
  uint64_t nLength = 0;  // recorded in the descriptor (30 bits)
  // RECORDED: bytes written at the start and at the end of the extent; what
  // lies between is never written (zeros, or a hole in a sparse file).
  std::string head, tail;
  // Logical block in the data partition instead of the next free one (any
  // value, also beyond the image). ALLOCATED extents get blocks too.
  std::optional<uint32_t> block;
};
UdfExtent UdfRecorded(const std::string& bytes);
UdfExtent UdfZeros(uint64_t nLength, UdfExtent::Kind kind = UdfExtent::ALLOCATED);

struct UdfNode {
  bool bDirectory = false;
  std::string name;              // UTF-8
  int nCompression = 8;          // 8: one byte a character (below U+0100), 16: UCS-2 big-endian
  std::string rawName;           // stored identifier (compression ID first) instead, when not empty
  bool bHidden = false;          // characteristics bit 0
  bool bDeleted = false;         // bit 2
  uint8_t nCharacteristics = 0;  // or'ed into the generated bits
  UdfTime date;                  // modification time (also access and attribute time)
  bool bExtendedEntry = false;   // tag 266 instead of 261
  std::optional<UdfAd> ad;       // default: SHORT, LONG for files of a metadata volume
  // A file's data: one recorded extent (or the entry's own bytes with
  // INLINE) of `contents` when `extents` is empty.
  std::string contents;
  std::vector<UdfExtent> extents;
  std::optional<uint64_t> informationLength;  // recorded instead of the real one
  // More than this many descriptors go on in continuation extents (tag 258)
  // of this many each; 0: all in the entry.
  size_t nAdsPerBlock = 0;
  // Strategy 4096: this many indirect entries (tag 259), one after another,
  // lead from the identifier to the entry.
  int nIndirect = 0;
  // Strategy 4096 as rewritten in place: the identifier names an older entry
  // (size 0, year 1999) whose next block is an indirect entry to the
  // current one.
  bool bStaleEntry = false;

  // Hostile shapes.
  // The identifier names the entry of the node at this path ("" is the root,
  // "A/B" below it) instead of one of its own; the node has no entry.
  std::optional<std::string> linkTo;
  // The last indirect entry leads to what the identifier of the node at this
  // path names (its own path: a cycle) instead of the entry.
  std::optional<std::string> indirectTo;
  // The last continuation extent continues with the first one again.
  bool bContinuationLoop = false;
  std::optional<uint32_t> icbBlock;         // logical block the identifier names instead
  std::optional<uint8_t> nameLength;        // L_FI recorded (the bytes stored stay)
  std::optional<uint16_t> iuLength;         // L_IU recorded (nothing stored)
  std::optional<uint32_t> adLength;         // L_AD recorded in the entry
  std::optional<uint32_t> dirExtentLength;  // a directory extent's length recorded
  UdfBreak entryBreak = UdfBreak::NONE;     // the entry (every copy)
  UdfBreak fidBreak = UdfBreak::NONE;       // its identifier in the parent

  // Directories only.
  std::vector<UdfNode> children;
};

UdfNode UdfFile(const std::string& name, const std::string& contents);
UdfNode UdfDir(const std::string& name, std::vector<UdfNode> children = {});
// A file whose data is the given extents.
UdfNode UdfExtentsFile(const std::string& name, std::vector<UdfExtent> extents);

// The metadata file's ways of pointing into itself.
enum class UdfMetadataLoop {
  NONE,
  CONTINUATION,  // both files' descriptors continue in a block that continues with itself
  OVER_ENTRIES,  // both files' data start at their own entries
};

struct UdfImage {
  UdfNode root = UdfDir("");
  uint16_t nRevision = 0x0201;  // 0x0102 to 0x0260; below 0x0200 writes NSR02
  uint32_t nBlockSize = 2048;
  bool bMetadata = false;  // type 2 metadata partition map with file and mirror
  // Without a metadata partition: a sparable map of packets of this many
  // blocks, with no sparing table, instead of the physical one.
  uint16_t nSparablePacket = 0;
  UdfBreak metadataBreak = UdfBreak::NONE, mirrorBreak = UdfBreak::NONE;  // their entries
  UdfMetadataLoop metadataLoop = UdfMetadataLoop::NONE;
  // Volume descriptors spoilt by tag identifier (1 primary, 4 implementation
  // use, 5 partition, 6 logical volume, 7 unallocated space, 8 terminator),
  // in the main and in the reserve sequence.
  std::map<int, UdfBreak> mainBreaks, reserveBreaks;
  UdfBreak anchorBreak = UdfBreak::NONE, fileSetBreak = UdfBreak::NONE;
  bool bLastAnchor = true;         // an anchor in the last block
  bool bAnchorBeforeLast = false;  // one at the last block minus 256 as well
  bool bRecognition = true;        // BEA01, NSR0x, TEA01
  std::string volumeId = "TORVA_UDF";
  // A bridge image: this ISO 9660 (and Joliet) tree as well, in blocks 0 to
  // 255 (2048-byte blocks only). Its descriptors, when given, come before
  // the recognition sequence as they are.
  std::optional<IsoImage> iso;
  uint32_t nMinBlocks = 0;
};

// Where things landed, by path as in UdfNode::linkTo; image byte offsets.
struct UdfPlacement {
  std::map<std::string, uint64_t> entries;      // the current entry (main copy)
  std::map<std::string, uint64_t> identifiers;  // the identifier in the parent (main copy)
  std::map<std::string, uint64_t> data;         // the first extent of a file
  uint32_t nPartitionStart = 0;                 // block
  uint64_t nMetadata = 0, nMirror = 0;          // the two copies of the metadata, in a metadata volume
  uint64_t nSize = 0;
};

// An image as pieces at positions over a size; unwritten bytes are zero.
struct UdfBytes {
  uint64_t nSize = 0;
  std::vector<std::pair<uint64_t, std::string>> pieces;  // in order, later ones win
  std::string Flat() const;
  // Writes only the pieces: the rest stays a hole.
  void WriteSparse(const std::string& path) const;
};

UdfBytes WriteUdf(const UdfImage& image, UdfPlacement* pPlacement = nullptr);
std::string WriteUdfImage(const UdfImage& image, UdfPlacement* pPlacement = nullptr);
void WriteUdfFile(const UdfImage& image, const std::string& path, UdfPlacement* pPlacement = nullptr);

// The descriptor CRC (CRC-ITU, polynomial 0x1021, initial 0).
uint16_t UdfCrc(const std::string& bytes, size_t nFrom, size_t nLength);
// Rewrites the tag checksum and the CRC of the descriptor at nOffset of an
// image, after a test changed its bytes.
void UdfReseal(std::string& image, size_t nOffset);

}  // namespace torva_test
