#include "udf/Partitions.h"

#include <algorithm>
#include <cstring>

#include "image/Disc.h"
#include "tree/Allowance.h"
#include "udf/Layout.h"

namespace udf {

namespace {
constexpr uint64_t MAX_PIECE_LENGTH = 0xFFFFFFFFu;
}  // namespace

uint64_t ChargeDirectoryBytes(CDisc& disc, CAllowance& allowance, uint64_t nByte, uint64_t nLength) {
  const uint64_t nBlock = nByte / CONTAINER_BLOCK;
  const uint64_t nOffset = nByte % CONTAINER_BLOCK;
  if (nBlock > 0xFFFFFFFFu) return 0;
  const uint64_t nStored = disc.StoredBlocksFrom(static_cast<uint32_t>(nBlock)) * CONTAINER_BLOCK;
  const uint64_t nHeld = nStored > nOffset ? std::min(nLength, nStored - nOffset) : 0;
  const uint64_t nBlocks = (nOffset + nHeld + CONTAINER_BLOCK - 1) / CONTAINER_BLOCK;
  const uint64_t nGranted = allowance.ChargeBlocks(nHeld == 0 ? 0 : nBlocks) * CONTAINER_BLOCK;
  return nGranted > nOffset ? std::min(nHeld, nGranted - nOffset) : 0;
}

bool AppendImageBytes(std::vector<CPiece>& pieces, uint64_t nByte, uint32_t nLength) {
  if (nLength == 0) return true;
  const uint64_t nBlock = nByte / CONTAINER_BLOCK;
  if (nBlock > 0xFFFFFFFFu) return false;
  if (!pieces.empty()) {
    CPiece& last = pieces.back();
    const uint64_t nEnd = uint64_t{last.nBlock} * CONTAINER_BLOCK + last.nOffset + last.nLength;
    if (last.nKind == PIECE_DATA && nEnd == nByte && last.nLength + uint64_t{nLength} <= MAX_PIECE_LENGTH) {
      last.nLength += nLength;
      return true;
    }
  }
  pieces.push_back(
      CPiece{static_cast<uint32_t>(nBlock), nLength, static_cast<uint16_t>(nByte % CONTAINER_BLOCK), PIECE_DATA, 0});
  return true;
}

void AppendZeros(std::vector<CPiece>& pieces, uint64_t nLength, uint8_t nKind) {
  while (nLength > 0) {
    if (!pieces.empty() && pieces.back().nKind == nKind && pieces.back().nLength < MAX_PIECE_LENGTH) {
      const uint64_t nJoined = std::min<uint64_t>(nLength, MAX_PIECE_LENGTH - pieces.back().nLength);
      pieces.back().nLength += static_cast<uint32_t>(nJoined);
      nLength -= nJoined;
      continue;
    }
    const auto nTake = static_cast<uint32_t>(std::min(nLength, MAX_PIECE_LENGTH));
    pieces.push_back(CPiece{0, nTake, 0, nKind, 0});
    nLength -= nTake;
  }
}

CPartitions::CPartitions(CDisc& disc, CAllowance& allowance, uint32_t nBlockSize)
    : m_disc(disc), m_allowance(allowance), m_nBlockSize(nBlockSize), m_nSectorCount(0), m_nFirstSector(0) {
  // Sector numbers are disc addresses, as the image object's blocks are:
  // a volume in a later track or session counts from the disc's start.
  m_nSectorCount = (disc.GetVolumeEnd() * CONTAINER_BLOCK + nBlockSize - 1) / nBlockSize;
  m_nFirstSector = uint64_t{disc.GetDiscAddress()} * CONTAINER_BLOCK / nBlockSize;
}

uint32_t CPartitions::ReadBytes(uint64_t nByte, unsigned char* pOut, uint32_t nCount) {
  return ReadBytesBy(nByte, pOut, nCount, false);
}

uint32_t CPartitions::ReadBytesExact(uint64_t nByte, unsigned char* pOut, uint32_t nCount) {
  return ReadBytesBy(nByte, pOut, nCount, true);
}

uint32_t CPartitions::ReadBytesBy(uint64_t nByte, unsigned char* pOut, uint32_t nCount, bool bExact) {
  const uint64_t nBlock = nByte / CONTAINER_BLOCK;
  if (nBlock > 0xFFFFFFFFu) return 0;
  const auto nFrom = static_cast<uint32_t>(nBlock);
  const auto nOffset = static_cast<uint32_t>(nByte % CONTAINER_BLOCK);
  return bExact ? m_disc.ReadUserDataExact(nFrom, nOffset, pOut, nCount)
                : m_disc.ReadUserData(nFrom, nOffset, pOut, nCount);
}

bool CPartitions::ReadSector(uint64_t nSector, unsigned char* pOut) {
  const uint32_t nRead = ReadBytes(nSector * m_nBlockSize, pOut, m_nBlockSize);
  std::memset(pOut + nRead, 0, m_nBlockSize - nRead);
  return nRead == m_nBlockSize;
}

void CPartitions::ReadAhead(std::vector<uint64_t>& sectors, bool bAlone) {
  // A block of the image is charged for each container block it touches.
  const uint64_t nPerSector = (m_nBlockSize + CONTAINER_BLOCK - 1) / CONTAINER_BLOCK;
  m_ahead.Fill(*this, sectors, m_allowance.GetBlocksLeft() / nPerSector, bAlone);
}

void CPartitions::AddPartition(uint16_t nNumber, uint32_t nStart, uint32_t nLength) {
  m_partitions.push_back(CPartition{nNumber, nStart, nLength});
}

int CPartitions::AddMap(MapKind nKind, uint16_t nNumber) {
  CMap map{};
  map.nKind = MAP_UNUSABLE;
  for (size_t i = 0; i < m_partitions.size(); ++i)
    if (m_partitions[i].nNumber == nNumber) {
      map.nKind = nKind;
      map.nPartition = static_cast<uint16_t>(i);
    }
  m_maps.push_back(std::move(map));
  return m_maps.back().nKind == MAP_UNUSABLE ? -1 : static_cast<int>(m_maps.size() - 1);
}

uint32_t CPartitions::GetPartitionStart(uint16_t nMap) const {
  return nMap < m_maps.size() && m_maps[nMap].nKind != MAP_UNUSABLE ? m_partitions[m_maps[nMap].nPartition].nStart : 0;
}

int CPartitions::FindUnderlying(uint16_t nMap) const {
  if (nMap >= m_maps.size()) return -1;
  for (size_t i = 0; i < m_maps.size(); ++i)
    if ((m_maps[i].nKind == MAP_PHYSICAL || m_maps[i].nKind == MAP_SPARABLE) &&
        m_maps[i].nPartition == m_maps[nMap].nPartition)
      return static_cast<int>(i);
  return -1;
}

void CPartitions::SetSparing(uint16_t nMap, uint32_t nPacketLength,
                             std::vector<std::pair<uint32_t, uint32_t>> entries) {
  std::sort(entries.begin(), entries.end());
  m_maps[nMap].nPacketLength = std::max<uint32_t>(nPacketLength, 1);
  m_maps[nMap].sparing = std::move(entries);
}

void CPartitions::SetVirtual(uint16_t nMap, uint16_t nUnderlying, std::vector<uint32_t> table) {
  m_maps[nMap].nUnderlying = nUnderlying;
  m_maps[nMap].table = std::move(table);
}

void CPartitions::SetMetadata(uint16_t nMap, std::vector<CPiece> pieces) {
  CMap& map = m_maps[nMap];
  map.offsets.clear();
  uint64_t nOffset = 0;
  for (const CPiece& piece : pieces) {
    map.offsets.push_back(nOffset);
    nOffset += piece.nLength;
  }
  map.pieces = std::move(pieces);
}

void CPartitions::Disable(uint16_t nMap) {
  if (nMap < m_maps.size()) m_maps[nMap].nKind = MAP_UNUSABLE;
}

uint32_t CPartitions::ResolvePhysical(const CMap& map, uint32_t nBlock, uint64_t* pnSector) const {
  const CPartition& partition = m_partitions[map.nPartition];
  *pnSector = uint64_t{partition.nStart} + nBlock;
  // Blocks past the partition's end are still looked for where they would
  // lie, all the way to the end of the image in one run; beyond the image
  // they are nowhere, so that an extent there ends its walk at once.
  if (*pnSector >= m_nSectorCount) return 0;
  uint32_t nRun = nBlock < partition.nLength
                      ? partition.nLength - nBlock
                      : static_cast<uint32_t>(std::min<uint64_t>(m_nSectorCount - *pnSector, 0xFFFFFFFFu));
  // Until its table is read (or when the map comes before the table's
  // own), a sparable partition is read as a physical one.
  if (map.nKind != MAP_SPARABLE || map.nPacketLength == 0) return nRun;
  const uint32_t nPacket = nBlock - nBlock % map.nPacketLength;
  const uint32_t nInPacket = nBlock - nPacket;
  nRun = std::min(nRun, map.nPacketLength - nInPacket);
  const auto it = std::lower_bound(map.sparing.begin(), map.sparing.end(), std::make_pair(nPacket, uint32_t{0}));
  // A moved packet lies at its mapped (absolute) sector.
  if (it != map.sparing.end() && it->first == nPacket) *pnSector = uint64_t{it->second} + nInPacket;
  return nRun;
}

uint32_t CPartitions::ResolveMetadata(const CMap& map, uint32_t nBlock, uint64_t* pnSector) const {
  const uint64_t nByte = uint64_t{nBlock} * m_nBlockSize;
  const auto it = std::upper_bound(map.offsets.begin(), map.offsets.end(), nByte);
  if (it == map.offsets.begin()) return 0;
  const size_t nIndex = static_cast<size_t>(it - map.offsets.begin()) - 1;
  const CPiece& piece = map.pieces[nIndex];
  const uint64_t nInto = nByte - map.offsets[nIndex];
  if (piece.nKind != PIECE_DATA || nInto >= piece.nLength) return 0;
  const uint64_t nAt = uint64_t{piece.nBlock} * CONTAINER_BLOCK + piece.nOffset + nInto;
  if (nAt % m_nBlockSize != 0) return 0;
  *pnSector = nAt / m_nBlockSize;
  // A piece that ends inside a block still holds that block's start.
  return static_cast<uint32_t>((piece.nLength - nInto + m_nBlockSize - 1) / m_nBlockSize);
}

uint32_t CPartitions::Resolve(CLocation location, uint64_t* pnSector) const {
  if (location.nPartition >= m_maps.size()) return 0;
  const CMap& map = m_maps[location.nPartition];
  switch (map.nKind) {
    case MAP_PHYSICAL:
    case MAP_SPARABLE: return ResolvePhysical(map, location.nBlock, pnSector);
    case MAP_METADATA: return ResolveMetadata(map, location.nBlock, pnSector);
    case MAP_VIRTUAL: {
      if (location.nBlock >= map.table.size() || map.table[location.nBlock] == VAT_UNUSED) return 0;
      // The underlying map is physical or sparable: no chain of lookups.
      return ResolvePhysical(m_maps[map.nUnderlying], map.table[location.nBlock], pnSector) ? 1 : 0;
    }
    case MAP_UNUSABLE: break;
  }
  return 0;
}

const unsigned char* CPartitions::FetchBlock(CLocation location, unsigned char* pBuffer, uint64_t* pnSector) {
  if (Resolve(location, pnSector) == 0 || !Charge(*pnSector)) return nullptr;
  if (const unsigned char* pHeld = m_ahead.Find(*pnSector)) return pHeld;
  return ReadSector(*pnSector, pBuffer) ? pBuffer : nullptr;
}

bool CPartitions::ReadBlock(CLocation location, unsigned char* pOut, uint64_t* pnSector) {
  const unsigned char* pBlock = FetchBlock(location, pOut, pnSector);
  if (pBlock && pBlock != pOut) std::memcpy(pOut, pBlock, m_nBlockSize);
  return pBlock != nullptr;
}

bool CPartitions::Charge(uint64_t nSector) {
  const uint64_t nByte = nSector * m_nBlockSize;
  if (nByte / CONTAINER_BLOCK > 0xFFFFFFFFu) return false;
  return ChargeDirectoryBytes(m_disc, m_allowance, nByte, m_nBlockSize) == m_nBlockSize;
}

bool CPartitions::ChargeStep() { return m_allowance.ChargeWork(sizeof(CPiece)); }

uint32_t CPartitions::AppendExtent(std::vector<CPiece>& pieces, CLocation location, uint32_t nBytes) {
  uint32_t nPlaced = 0;
  while (nPlaced < nBytes) {
    uint64_t nSector = 0;
    const uint32_t nRun = Resolve(location, &nSector);
    if (nRun == 0 || !ChargeStep()) break;
    const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nBytes - nPlaced, uint64_t{nRun} * m_nBlockSize));
    if (!AppendImageBytes(pieces, nSector * m_nBlockSize, nTake)) break;
    nPlaced += nTake;
    location.nBlock += nRun;
  }
  return nPlaced;
}

}  // namespace udf
