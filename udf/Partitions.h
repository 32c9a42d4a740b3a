// The partitions of a UDF volume as its partition maps describe them:
// where a logical block of each map lies among the image's sectors.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tree/Piece.h"
#include "udf/BlockRuns.h"

class CAllowance;
class CDisc;

namespace udf {

// A logical block of one partition map (the partition reference of lb_addr).
struct CLocation {
  uint32_t nBlock;
  uint16_t nPartition;
};

enum MapKind : uint8_t {
  // A map this reader cannot follow; blocks in it are never found.
  MAP_UNUSABLE,
  MAP_PHYSICAL,
  // Packets of a rewritable disc moved elsewhere by its sparing table.
  MAP_SPARABLE,
  // Blocks of a disc written in packets, found through the allocation table.
  MAP_VIRTUAL,
  // Blocks of the metadata file, which lies in a physical partition.
  MAP_METADATA,
};

// What a directory or an entry of nLength bytes from the image's user-data
// byte nByte on may read: no more than the image holds, and what the whole
// blocks it touches leave of the tree's allowance.
uint64_t ChargeDirectoryBytes(CDisc& disc, CAllowance& allowance, uint64_t nByte, uint64_t nLength);

class CPartitions {
 public:
  CPartitions(CDisc& disc, CAllowance& allowance, uint32_t nBlockSize);

  uint32_t GetBlockSize() const { return m_nBlockSize; }
  // Logical sectors up to the end of the volume's track, the last one cut
  // short included; the first of the track (its session's start).
  uint64_t GetSectorCount() const { return m_nSectorCount; }
  uint64_t GetFirstSector() const { return m_nFirstSector; }
  // One logical sector by its absolute number; false when the image holds less.
  bool ReadSector(uint64_t nSector, unsigned char* pOut);
  // Reads the blocks of the sectors given ahead, where they lie side by
  // side, for the reads of blocks that follow; no more of them than the
  // tree's allowance has left, which each block still pays as it is read.
  // Until DropReadAhead, which leaves what FetchBlock gave no longer valid.
  // bAlone: a block that has no other beside it as well (see CBlockRuns).
  void ReadAhead(std::vector<uint64_t>& sectors, bool bAlone);
  void DropReadAhead() { m_ahead.Clear(); }
  // Bytes at an absolute byte address; returns how many the image held.
  uint32_t ReadBytes(uint64_t nByte, unsigned char* pOut, uint32_t nCount);
  // The same for a run read whole at once: nothing is read ahead of it.
  uint32_t ReadBytesExact(uint64_t nByte, unsigned char* pOut, uint32_t nCount);

  // A partition descriptor: number, first sector and length in sectors. The
  // sequence read keeps one descriptor of each number, the prevailing one.
  void AddPartition(uint16_t nNumber, uint32_t nStart, uint32_t nLength);
  // The next partition map, of the partition with number nNumber; returns
  // its index, or -1 when no such partition was described.
  int AddMap(MapKind nKind, uint16_t nNumber);
  uint32_t GetPartitionStart(uint16_t nMap) const;
  // The map that reaches the physical sectors of map nMap's partition.
  int FindUnderlying(uint16_t nMap) const;

  void SetSparing(uint16_t nMap, uint32_t nPacketLength, std::vector<std::pair<uint32_t, uint32_t>> entries);
  void SetVirtual(uint16_t nMap, uint16_t nUnderlying, std::vector<uint32_t> table);
  void SetMetadata(uint16_t nMap, std::vector<CPiece> pieces);
  // A map that could not be set up is left unusable.
  void Disable(uint16_t nMap);

  // The absolute sector of a logical block and how many blocks from it on
  // lie in a row; 0 when the block is nowhere.
  uint32_t Resolve(CLocation location, uint64_t* pnSector) const;
  // Reads the block at location; its absolute sector in *pnSector. Every
  // read is paid from the tree's directory allowance: entries, indirect
  // entries and continuation extents, which identifiers by the thousand
  // would otherwise make the reader go over again and again.
  bool ReadBlock(CLocation location, unsigned char* pOut, uint64_t* pnSector);
  // The same without a copy: the block where it was read ahead, else read
  // into pBuffer; null when ReadBlock would be false.
  const unsigned char* FetchBlock(CLocation location, unsigned char* pBuffer, uint64_t* pnSector);
  // Appends the pieces of nBytes from location on; returns how many of
  // them lie somewhere, each step of the walk paid from the tree's work
  // allowance.
  uint32_t AppendExtent(std::vector<CPiece>& pieces, CLocation location, uint32_t nBytes);
  // One step of an allocation walk that makes no read: false once the
  // tree's work allowance is spent.
  bool ChargeStep();

 private:
  struct CPartition {
    uint16_t nNumber;
    uint32_t nStart;
    uint32_t nLength;
  };
  struct CMap {
    MapKind nKind;
    uint16_t nPartition;
    uint16_t nUnderlying;
    uint32_t nPacketLength;
    // Sparing: packets by original location; virtual: the table itself.
    std::vector<std::pair<uint32_t, uint32_t>> sparing;
    std::vector<uint32_t> table;
    // Metadata: the file's pieces and the file offset each begins at.
    std::vector<CPiece> pieces;
    std::vector<uint64_t> offsets;
  };

  bool Charge(uint64_t nSector);
  uint32_t ReadBytesBy(uint64_t nByte, unsigned char* pOut, uint32_t nCount, bool bExact);
  uint32_t ResolvePhysical(const CMap& map, uint32_t nBlock, uint64_t* pnSector) const;
  uint32_t ResolveMetadata(const CMap& map, uint32_t nBlock, uint64_t* pnSector) const;

  CDisc& m_disc;
  CAllowance& m_allowance;
  uint32_t m_nBlockSize;
  uint64_t m_nSectorCount;
  uint64_t m_nFirstSector;
  std::vector<CPartition> m_partitions;
  std::vector<CMap> m_maps;
  CBlockRuns m_ahead;
};

// Appends a run of image bytes from an absolute byte address, joined to the
// last piece when it goes on where that one ends; false when the address
// lies beyond what a piece can name.
bool AppendImageBytes(std::vector<CPiece>& pieces, uint64_t nByte, uint32_t nLength);
// Appends a run of zeros, or of another kind of piece that holds no bytes
// of the image (PIECE_UNREADABLE).
void AppendZeros(std::vector<CPiece>& pieces, uint64_t nLength, uint8_t nKind = PIECE_ZEROS);

}  // namespace udf
