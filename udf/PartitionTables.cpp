#include "udf/PartitionTables.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "udf/FileEntry.h"
#include "udf/Layout.h"
#include "udf/Tag.h"

namespace udf {

namespace {

// A sparing table is a few blocks (4096 entries at most, as written); more
// than this is no table.
constexpr uint32_t MAX_SPARING_TABLE_BYTES = 64u << 10;

bool ReadPieces(CPartitions& partitions, const std::vector<CPiece>& pieces, std::vector<unsigned char>& out) {
  for (const CPiece& piece : pieces) {
    const size_t nAt = out.size();
    out.resize(nAt + piece.nLength);
    if (piece.nKind == PIECE_DATA && partitions.ReadBytes(uint64_t{piece.nBlock} * CONTAINER_BLOCK + piece.nOffset,
                                                          out.data() + nAt, piece.nLength) != piece.nLength)
      return false;
  }
  return true;
}

bool ReadSparingTable(CPartitions& partitions, const CMapTables& tables, uint32_t nLocation) {
  const uint32_t nSize = std::clamp<uint32_t>(tables.nTableSize, ST_ENTRIES, MAX_SPARING_TABLE_BYTES);
  std::vector<unsigned char> table(nSize);
  if (partitions.ReadBytes(uint64_t{nLocation} * partitions.GetBlockSize(), table.data(), nSize) != nSize) return false;
  // A blank block passes as a tag of identifier 0: the table's own
  // identifier tells them apart.
  static const char IDENTIFIER[] = "*UDF Sparing Table";
  if (!IsValidTag(table.data(), nSize, TAG_SPARING_TABLE, nLocation) ||
      std::memcmp(table.data() + ST_IDENTIFIER, IDENTIFIER, sizeof IDENTIFIER - 1) != 0)
    return false;
  const uint32_t nCount =
      std::min<uint32_t>(ReadLE16(table.data(), ST_ENTRY_COUNT), (nSize - ST_ENTRIES) / ST_ENTRY_SIZE);
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (uint32_t i = 0; i < nCount; ++i) {
    const uint32_t nOriginal = ReadLE32(table.data(), ST_ENTRIES + i * ST_ENTRY_SIZE);
    if (nOriginal < ST_UNUSED_FROM)
      entries.emplace_back(nOriginal, ReadLE32(table.data(), ST_ENTRIES + i * ST_ENTRY_SIZE + ST_MAPPED));
  }
  partitions.SetSparing(tables.nMap, tables.nPacketLength, std::move(entries));
  return true;
}

// Without a readable table the partition is read where its packets were
// first written: on a disc that never had to spare a packet that is all of
// it, and otherwise all but the spared packets.
bool LoadSparing(CPartitions& partitions, const CMapTables& tables) {
  if (tables.nPacketLength == 0) return false;
  for (uint32_t nLocation : tables.tables)
    if (ReadSparingTable(partitions, tables, nLocation)) return true;
  partitions.SetSparing(tables.nMap, tables.nPacketLength, {});
  return true;
}

// The table's entries, from a 2.00 table (file type 248, a header first)
// or a 1.50 one (file type 0, an identifier at the end).
bool TakeVirtualTable(CPartitions& partitions, const CEntry& entry, uint16_t nMap, uint16_t nUnderlying) {
  // Each virtual block lies in a sector of its own: a table longer than
  // the image's sectors and the longest header is no table.
  if (entry.nLength > VAT_MAX_BYTES || entry.nLength > 4 * partitions.GetSectorCount() + VAT_MAX_HEADER) return false;
  std::vector<unsigned char> bytes;
  if (!ReadPieces(partitions, entry.pieces, bytes)) return false;
  size_t nFirst = 0;
  size_t nEnd = bytes.size();
  if (entry.nFileType == FILE_TYPE_VAT) {
    if (bytes.size() < 2) return false;
    nFirst = ReadLE16(bytes.data(), VAT_HEADER_LENGTH);
  } else {
    static const char IDENTIFIER[] = "*UDF Virtual Alloc Tbl";
    if (bytes.size() < VAT150_TRAILER ||
        std::memcmp(bytes.data() + bytes.size() - VAT150_TRAILER + 1, IDENTIFIER, sizeof IDENTIFIER - 1) != 0)
      return false;
    nEnd -= VAT150_TRAILER;
  }
  if (nFirst > nEnd) return false;
  if ((nEnd - nFirst) / 4 > partitions.GetSectorCount()) return false;
  std::vector<uint32_t> table;
  for (size_t nAt = nFirst; nAt + 4 <= nEnd; nAt += 4) table.push_back(ReadLE32(bytes.data(), nAt));
  partitions.SetVirtual(nMap, nUnderlying, std::move(table));
  return true;
}

// The table's entry is among the last blocks written, the very last one on
// a disc that was closed.
bool LoadVirtual(CPartitions& partitions, const CMapTables& tables) {
  const int nUnderlying = partitions.FindUnderlying(tables.nMap);
  if (nUnderlying < 0) return false;
  const uint32_t nSize = partitions.GetBlockSize();
  const uint32_t nStart = partitions.GetPartitionStart(static_cast<uint16_t>(nUnderlying));
  unsigned char block[MAX_BLOCK_SIZE];
  const uint64_t nCount = partitions.GetSectorCount();
  for (uint64_t i = 0; i < VAT_SEARCH_BLOCKS && i < nCount; ++i) {
    const uint64_t nSector = nCount - 1 - i;
    if (nSector < nStart || nSector - nStart > 0xFFFFFFFFu || !partitions.ReadSector(nSector, block)) continue;
    const auto nBlock = static_cast<uint32_t>(nSector - nStart);
    const bool bEntry =
        IsValidTag(block, nSize, TAG_FILE_ENTRY, nBlock) || IsValidTag(block, nSize, TAG_EXTENDED_FILE_ENTRY, nBlock);
    if (!bEntry || (block[ICB_FILE_TYPE] != FILE_TYPE_VAT && block[ICB_FILE_TYPE] != FILE_TYPE_VAT150)) continue;
    CEntry entry;
    if (ReadEntry(partitions, CLocation{nBlock, static_cast<uint16_t>(nUnderlying)}, entry) && !entry.bNowhere &&
        TakeVirtualTable(partitions, entry, tables.nMap, static_cast<uint16_t>(nUnderlying)))
      return true;
  }
  return false;
}

// The metadata file, else its mirror. Its extents lie in the physical
// partition: one that names the metadata partition itself finds nothing,
// since that partition is not usable yet.
bool LoadMetadata(CPartitions& partitions, const CMapTables& tables) {
  const int nUnderlying = partitions.FindUnderlying(tables.nMap);
  if (nUnderlying < 0) return false;
  for (uint32_t nBlock : {tables.nMetadataFile, tables.nMetadataMirror}) {
    CEntry entry;
    if (ReadEntry(partitions, CLocation{nBlock, static_cast<uint16_t>(nUnderlying)}, entry) && !entry.bNowhere &&
        !entry.pieces.empty()) {
      partitions.SetMetadata(tables.nMap, std::move(entry.pieces));
      return true;
    }
  }
  return false;
}

}  // namespace

void LoadPartitionTables(CPartitions& partitions, const CLogicalVolume& volume) {
  for (const CMapTables& tables : volume.tables) {
    bool bLoaded = false;
    // Until its table is read a map finds no block, so that no table can
    // be looked up through itself.
    const MapKind nKind = tables.nKind;
    if (nKind == MAP_SPARABLE) bLoaded = LoadSparing(partitions, tables);
    if (nKind == MAP_VIRTUAL) bLoaded = LoadVirtual(partitions, tables);
    if (nKind == MAP_METADATA) bLoaded = LoadMetadata(partitions, tables);
    if (!bLoaded) partitions.Disable(tables.nMap);
  }
}

}  // namespace udf
