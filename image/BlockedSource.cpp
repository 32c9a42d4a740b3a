#include "image/BlockedSource.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t MIN_CACHED_BLOCKS = 16;
constexpr size_t CACHE_BYTES = 1u << 20;

}  // namespace

CBlockCache::CBlockCache(uint32_t nBlockSize) : m_nBlockSize(nBlockSize) {
  const size_t nSlots = std::max(MIN_CACHED_BLOCKS, CACHE_BYTES / std::max<uint32_t>(nBlockSize, 1));
  m_slots.resize(nSlots);
  for (size_t n = 0; n < nSlots; ++n) m_slots[n].place = m_recency.insert(m_recency.end(), n);
}

void CBlockCache::Touch(size_t nSlot) { m_recency.splice(m_recency.begin(), m_recency, m_slots[nSlot].place); }

const unsigned char* CBlockCache::Find(uint64_t nBlock) {
  const auto found = m_index.find(nBlock);
  if (found == m_index.end()) return nullptr;
  Touch(found->second);
  return m_slots[found->second].data.data();
}

unsigned char* CBlockCache::Claim(uint64_t nBlock) {
  m_nClaimed = m_recency.back();
  CSlot& slot = m_slots[m_nClaimed];
  if (slot.bHeld) m_index.erase(slot.nBlock);
  slot.bHeld = false;
  slot.nBlock = nBlock;
  // Slots are filled as they are first needed: a small image costs little.
  slot.data.resize(m_nBlockSize);
  return slot.data.data();
}

void CBlockCache::Keep(uint64_t nBlock) {
  CSlot& slot = m_slots[m_nClaimed];
  if (slot.nBlock != nBlock) return;
  slot.bHeld = true;
  Touch(m_nClaimed);
  m_index[nBlock] = m_nClaimed;
}

void CBlockedSource::SetShape(uint32_t nBlockSize, uint32_t nUnitSize, uint64_t nByteCount) {
  m_nBlockSize = nBlockSize;
  m_nUnitSize = nUnitSize;
  m_nByteCount = nByteCount;
  m_nUnitCount = (nByteCount + nUnitSize - 1) / nUnitSize;
  m_pCache = std::make_unique<CBlockCache>(nBlockSize);
}

const unsigned char* CBlockedSource::Block(uint64_t nBlock, SourceStatus& status) {
  if (const unsigned char* pHeld = m_pCache->Find(nBlock)) return pHeld;
  unsigned char* pBuffer = m_pCache->Claim(nBlock);
  status = DecodeBlock(nBlock, pBuffer);
  if (status != SourceStatus::ok) return nullptr;
  // The tail of the last block lies past the content: it reads as zeros
  // whatever the container stored there.
  const uint64_t nStart = nBlock * m_nBlockSize;
  if (m_nByteCount - nStart < m_nBlockSize)
    std::memset(pBuffer + (m_nByteCount - nStart), 0, m_nBlockSize - (m_nByteCount - nStart));
  m_pCache->Keep(nBlock);
  return pBuffer;
}

CSourceRead CBlockedSource::Read(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) {
  const uint32_t nPerBlock = m_nBlockSize / m_nUnitSize;
  for (uint32_t nDone = 0; nDone < nUnits;) {
    const uint64_t nUnit = nFirst + nDone;
    if (nUnit >= m_nUnitCount) return {SourceStatus::damaged, nDone};
    SourceStatus status = SourceStatus::ok;
    const unsigned char* pBlock = Block(nUnit / nPerBlock, status);
    if (!pBlock) return {status, nDone};
    const uint32_t nInBlock = static_cast<uint32_t>(nUnit % nPerBlock);
    const uint32_t nTake =
        static_cast<uint32_t>(std::min<uint64_t>({nPerBlock - nInBlock, nUnits - nDone, m_nUnitCount - nUnit}));
    std::memcpy(pOut + uint64_t{nDone} * m_nUnitSize, pBlock + uint64_t{nInBlock} * m_nUnitSize,
                uint64_t{nTake} * m_nUnitSize);
    nDone += nTake;
  }
  return {SourceStatus::ok, nUnits};
}
