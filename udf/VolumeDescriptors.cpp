#include "udf/VolumeDescriptors.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/ByteOrder.h"
#include "udf/Layout.h"
#include "udf/Tag.h"

namespace udf {

namespace {

struct CPartitionDescriptor {
  uint32_t nSequence;
  uint16_t nNumber;
  uint32_t nStart;
  uint32_t nLength;
};

struct CSequence {
  std::vector<CPartitionDescriptor> partitions;
  bool bLogicalVolume = false;
  uint32_t nLogicalSequence = 0;
  unsigned char logical[MAX_BLOCK_SIZE] = {};
};

void TakePartition(const unsigned char* p, CSequence& sequence) {
  const CPartitionDescriptor partition{ReadLE32(p, VD_SEQUENCE_NUMBER), ReadLE16(p, PD_NUMBER), ReadLE32(p, PD_START),
                                       ReadLE32(p, PD_LENGTH)};
  // Of two descriptors of one partition the higher sequence number prevails.
  for (CPartitionDescriptor& known : sequence.partitions)
    if (known.nNumber == partition.nNumber) {
      if (partition.nSequence >= known.nSequence) known = partition;
      return;
    }
  sequence.partitions.push_back(partition);
}

void TakeLogicalVolume(const unsigned char* p, uint32_t nSize, CSequence& sequence) {
  const uint32_t nNumber = ReadLE32(p, VD_SEQUENCE_NUMBER);
  if (sequence.bLogicalVolume && nNumber < sequence.nLogicalSequence) return;
  sequence.bLogicalVolume = true;
  sequence.nLogicalSequence = nNumber;
  std::memcpy(sequence.logical, p, nSize);
}

// Reads descriptors up to a terminator, the end of the extents or a bad tag.
void ReadDescriptors(CPartitions& partitions, uint32_t nLocation, uint32_t nLength, CSequence& sequence) {
  const uint32_t nSize = partitions.GetBlockSize();
  unsigned char block[MAX_BLOCK_SIZE];
  uint32_t nBlocks = std::min(nLength / nSize, VDS_MAX_BLOCKS);
  uint32_t nPointers = 0;
  uint32_t i = 0;
  while (i < nBlocks) {
    const uint64_t nSector = uint64_t{nLocation} + i++;
    if (nSector > 0xFFFFFFFFu || !partitions.ReadSector(nSector, block)) return;
    const uint16_t nIdentifier = ReadLE16(block, TAG_IDENTIFIER);
    if (!IsValidTag(block, nSize, nIdentifier, static_cast<uint32_t>(nSector)) || nIdentifier == TAG_TERMINATING)
      return;
    if (nIdentifier == TAG_PARTITION) TakePartition(block, sequence);
    if (nIdentifier == TAG_LOGICAL_VOLUME) TakeLogicalVolume(block, nSize, sequence);
    // A pointer names the extent the sequence goes on in.
    if (nIdentifier == TAG_POINTER) {
      if (++nPointers > VDS_MAX_POINTERS) return;
      nLocation = ReadLE32(block, VDP_NEXT_EXTENT + EXTENT_LOCATION);
      nBlocks = std::min(ReadLE32(block, VDP_NEXT_EXTENT + EXTENT_LENGTH) / nSize, VDS_MAX_BLOCKS);
      i = 0;
    }
  }
}

bool HasIdentifier(const unsigned char* pMap, const char* pszIdentifier) {
  return std::memcmp(pMap + MAP2_IDENTIFIER, pszIdentifier, std::strlen(pszIdentifier)) == 0;
}

// A type 2 map: which kind, and what must be read before it can be used.
void TakeTypeTwoMap(CPartitions& partitions, const unsigned char* pMap, CLogicalVolume& volume) {
  MapKind nKind = MAP_UNUSABLE;
  if (HasIdentifier(pMap, "*UDF Sparable Partition")) nKind = MAP_SPARABLE;
  if (HasIdentifier(pMap, "*UDF Virtual Partition")) nKind = MAP_VIRTUAL;
  if (HasIdentifier(pMap, "*UDF Metadata Partition")) nKind = MAP_METADATA;
  const int nMap = partitions.AddMap(nKind, ReadLE16(pMap, MAP2_PARTITION));
  if (nMap < 0) return;
  CMapTables tables{static_cast<uint16_t>(nMap), nKind, 0, 0, {}, 0, 0};
  if (nKind == MAP_SPARABLE) {
    tables.nPacketLength = ReadLE16(pMap, SPARABLE_PACKET_LENGTH);
    tables.nTableSize = ReadLE32(pMap, SPARABLE_TABLE_SIZE);
    const uint32_t nCount = std::min<uint32_t>(pMap[SPARABLE_TABLE_COUNT], SPARABLE_MAX_TABLES);
    for (uint32_t i = 0; i < nCount; ++i) tables.tables.push_back(ReadLE32(pMap, SPARABLE_TABLES + 4 * i));
  }
  if (nKind == MAP_METADATA) {
    tables.nMetadataFile = ReadLE32(pMap, METADATA_FILE);
    tables.nMetadataMirror = ReadLE32(pMap, METADATA_MIRROR);
  }
  volume.tables.push_back(std::move(tables));
}

bool TakeMaps(CPartitions& partitions, const unsigned char* p, uint32_t nSize, CLogicalVolume& volume) {
  const uint32_t nTableLength = ReadLE32(p, LVD_MAP_TABLE_LENGTH);
  const uint32_t nCount = ReadLE32(p, LVD_MAP_COUNT);
  if (nTableLength > nSize - LVD_MAPS) return false;
  const unsigned char* pMap = p + LVD_MAPS;
  const unsigned char* pEnd = pMap + nTableLength;
  for (uint32_t i = 0; i < std::min(nCount, MAX_PARTITION_MAPS); ++i) {
    if (pEnd - pMap < 2 || pMap[MAP_LENGTH] < 2 || pEnd - pMap < pMap[MAP_LENGTH]) return false;
    if (pMap[MAP_TYPE] == 1 && pMap[MAP_LENGTH] >= 6)
      partitions.AddMap(MAP_PHYSICAL, ReadLE16(pMap, MAP1_PARTITION));
    else if (pMap[MAP_TYPE] == 2 && pMap[MAP_LENGTH] >= MAP2_SIZE)
      TakeTypeTwoMap(partitions, pMap, volume);
    else
      partitions.AddMap(MAP_UNUSABLE, 0);
    pMap += pMap[MAP_LENGTH];
  }
  return nCount > 0;
}

}  // namespace

bool ReadVolumeSequence(CPartitions& partitions, uint32_t nLocation, uint32_t nLength, CLogicalVolume& volume) {
  auto pSequence = std::make_unique<CSequence>();
  ReadDescriptors(partitions, nLocation, nLength, *pSequence);
  if (!pSequence->bLogicalVolume || pSequence->partitions.empty()) return false;
  const uint32_t nSize = partitions.GetBlockSize();
  if (ReadLE32(pSequence->logical, LVD_BLOCK_SIZE) != nSize) return false;
  for (const CPartitionDescriptor& partition : pSequence->partitions)
    partitions.AddPartition(partition.nNumber, partition.nStart, partition.nLength);
  volume.fileSet = CLocation{ReadLE32(pSequence->logical, LVD_FILE_SET + AD_POSITION),
                             ReadLE16(pSequence->logical, LVD_FILE_SET + LONG_AD_PARTITION)};
  return TakeMaps(partitions, pSequence->logical, nSize, volume);
}

}  // namespace udf
