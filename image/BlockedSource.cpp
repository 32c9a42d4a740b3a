#include "image/BlockedSource.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace {

constexpr size_t MIN_CACHED_BLOCKS = 16;
constexpr size_t CACHE_BYTES = 1u << 20;
// The decoding ahead holds up to this much of blocks, or two blocks for
// each worker where that is more.
constexpr size_t AHEAD_BYTES = 1u << 20;
constexpr unsigned MAX_WORKERS = 4;
// Blocks read in a row before the next ones are decoded ahead: one read
// that spans several blocks, or a few reads one after the other. A reader
// that moves between directories sector by sector seldom gets there.
constexpr uint64_t WALK_TO_READ_AHEAD = 2;

// One thread of the machine's is the reader's own.
unsigned DefaultWorkers() {
  const unsigned nThreads = std::thread::hardware_concurrency();
  return nThreads > 1 ? std::min(MAX_WORKERS, nThreads - 1) : 0;
}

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

unsigned char* CBlockCache::Adopt(uint64_t nBlock, std::vector<unsigned char>& data) {
  Claim(nBlock);
  m_slots[m_nClaimed].data.swap(data);
  Keep(nBlock);
  return m_slots[m_nClaimed].data.data();
}

CBlockedSource::CBlockedSource() : m_nWorkers(DefaultWorkers()) {}

// Each derived source has stopped the workers already; this only frees them.
CBlockedSource::~CBlockedSource() = default;

void CBlockedSource::SetShape(uint32_t nBlockSize, uint32_t nUnitSize, uint64_t nByteCount) {
  m_nBlockSize = nBlockSize;
  m_nUnitSize = nUnitSize;
  m_nByteCount = nByteCount;
  m_nUnitCount = (nByteCount + nUnitSize - 1) / nUnitSize;
  m_nBlockCount = (nByteCount + nBlockSize - 1) / nBlockSize;
  m_pCache = std::make_unique<CBlockCache>(nBlockSize);
}

CBlockDecoder* CBlockedSource::ReaderDecoder() {
  if (!m_bDecoderMade) m_pDecoder = MakeDecoder();
  m_bDecoderMade = true;
  return m_pDecoder.get();
}

SourceStatus CBlockedSource::Decode(uint64_t nBlock, unsigned char* pOut) {
  const SourceStatus status = FetchBlock(nBlock, m_stored);
  return status == SourceStatus::ok ? ExpandBlock(nBlock, m_stored, ReaderDecoder(), pOut) : status;
}

// The tail of the last block lies past the content: it reads as zeros
// whatever the container stored there.
void CBlockedSource::ZeroTail(uint64_t nBlock, unsigned char* pBlock) const {
  const uint64_t nStart = nBlock * m_nBlockSize;
  if (m_nByteCount - nStart < m_nBlockSize)
    std::memset(pBlock + (m_nByteCount - nStart), 0, m_nBlockSize - (m_nByteCount - nStart));
}

const unsigned char* CBlockedSource::Block(uint64_t nBlock, SourceStatus& status) {
  if (const unsigned char* pHeld = m_pCache->Find(nBlock)) return pHeld;
  if (m_pAhead) {
    // A block decoded ahead counts as decoded now: a fault it met is
    // reported here, where the reader reaches it, and is not kept.
    const CReadAhead::CTaken taken = m_pAhead->Take(nBlock, ReaderDecoder(), m_taken);
    if (taken.bHeld) {
      status = taken.status;
      if (status != SourceStatus::ok) return nullptr;
      unsigned char* pBlock = m_pCache->Adopt(nBlock, m_taken);
      ZeroTail(nBlock, pBlock);
      return pBlock;
    }
  }
  unsigned char* pBuffer = m_pCache->Claim(nBlock);
  status = Decode(nBlock, pBuffer);
  if (status != SourceStatus::ok) return nullptr;
  ZeroTail(nBlock, pBuffer);
  m_pCache->Keep(nBlock);
  return pBuffer;
}

// Whether the reader walks forward, and then the block before which to
// decode ahead of it.
bool CBlockedSource::FollowWalk(uint64_t nFirstBlock, uint64_t nLastBlock, uint64_t& nAheadTo) {
  // Going on in the block read last, or in the one after it.
  const bool bOnward = nFirstBlock == m_nWalkNext || nFirstBlock + 1 == m_nWalkNext;
  m_nWalkRun = bOnward ? m_nWalkRun + (nLastBlock + 1 - m_nWalkNext) : nLastBlock - nFirstBlock;
  if (!bOnward) BeginWalk(nFirstBlock);
  m_nWalkNext = nLastBlock + 1;
  // A walk that goes on past the end it was expected to have is a walk
  // like any other.
  if (m_nWalkEnd != 0 && m_nWalkNext > m_nWalkEnd) m_nWalkEnd = 0;
  if (m_nWalkRun < WALK_TO_READ_AHEAD || m_nWorkers == 0) return false;
  // The farther the walk has gone, the farther ahead it is worth decoding.
  const uint64_t nDepth = std::min<uint64_t>(2 * m_nWalkRun, AheadSlots());
  nAheadTo = std::min(m_nBlockCount, nLastBlock + 1 + nDepth);
  if (m_nWalkEnd != 0) nAheadTo = std::min(nAheadTo, m_nWalkEnd);
  return true;
}

// A copy that takes the files of a folder from the last to the first walks
// forward through each file and then steps back to the one before it: each
// walk ends where the one before it began. While walks end so, the next is
// expected to as well, and the blocks before it are decoded ahead, as far
// back as the walks have stepped back so far. A look elsewhere of one
// block between two walks (a folder's records) does not break the chain.
void CBlockedSource::BeginWalk(uint64_t nFirstBlock) {
  const uint64_t nLength = m_nWalkNext - m_nWalkStart;
  const bool bAside =
      nLength == 1 && m_nStepRun != 0 && (m_nWalkStart < m_nNextWalkStart || m_nWalkStart > m_nLastWalkStart + 1);
  if (!bAside) {
    // The walk that ended reached the first block of the one before it,
    // or the block after that.
    const bool bSteppedBack =
        m_nWalkStart <= m_nLastWalkStart && m_nWalkNext >= m_nLastWalkStart && m_nWalkNext <= m_nLastWalkStart + 1;
    m_nStepRun = bSteppedBack ? m_nStepRun + nLength : 0;
    m_nLastWalkStart = m_nWalkStart;
    m_nLastWalkLength = nLength;
  }
  m_nWalkStart = nFirstBlock;
  m_nAheadEnd = 0;
  m_nWalkEnd = 0;
  m_bWalkPredicted = false;
  if (m_nStepRun == 0 || m_nWorkers == 0 || nFirstBlock > m_nLastWalkStart) return;
  m_nWalkEnd = m_nLastWalkStart + 1;
  // A step back much longer than the walks have been tells too little of
  // the walk before it.
  if (m_nLastWalkStart - nFirstBlock > 4 * m_nLastWalkLength + 2 * m_nWorkers) return;
  // The walk before is taken to be not much longer than this one.
  const uint64_t nBack = 2 * (m_nLastWalkStart - nFirstBlock) + 2 * m_nWorkers;
  m_nNextWalkStart = nFirstBlock - std::min<uint64_t>({nFirstBlock, m_nStepRun, AheadSlots() / 2, nBack});
  m_bWalkPredicted = true;
}

// After the reader has the first block of a read: the rest of a walk whose
// end is expected and the walk expected after it, or the blocks after this
// read for one that goes on forward.
void CBlockedSource::DecodeAheadOfWalk(uint64_t nBlock, uint64_t nAheadTo, bool bForward) {
  MakeReadAhead();
  if (m_bWalkPredicted) {
    m_bWalkPredicted = false;
    // The rest of this walk first: the reader needs it sooner.
    const uint64_t nRestTo = std::min<uint64_t>(m_nLastWalkStart, m_nWalkStart + 1 + AheadSlots() / 2);
    m_nAheadEnd = DecodeAhead(m_nWalkStart + 1, nRestTo, m_nNextWalkStart, m_nWalkEnd);
    DecodeAhead(m_nNextWalkStart, m_nWalkStart, m_nNextWalkStart, m_nWalkEnd);
  }
  if (bForward) m_nAheadEnd = DecodeAhead(std::max(nBlock + 1, m_nAheadEnd), nAheadTo, nBlock + 1, nAheadTo);
}

size_t CBlockedSource::AheadSlots() const { return std::max<size_t>(2 * m_nWorkers, AHEAD_BYTES / m_nBlockSize); }

void CBlockedSource::MakeReadAhead() {
  if (!m_pAhead)
    m_pAhead =
        std::make_unique<CReadAhead>(static_cast<const CBlockCodec&>(*this), m_nBlockSize, m_nWorkers, AheadSlots());
}

// Queues blocks [nFrom, nTo) that are not held yet, keeping those of
// [nKeepFrom, nKeepTo) that are; returns the block it stopped before.
uint64_t CBlockedSource::DecodeAhead(uint64_t nFrom, uint64_t nTo, uint64_t nKeepFrom, uint64_t nKeepTo) {
  uint64_t nBlock = nFrom;
  for (; nBlock < nTo; ++nBlock) {
    if (m_pCache->Holds(nBlock)) continue;
    const size_t nSlot = m_pAhead->Reserve(nBlock, nKeepFrom, nKeepTo);
    if (nSlot == CReadAhead::HELD) continue;
    if (nSlot == CReadAhead::NO_SLOT) break;
    try {
      m_pAhead->Queue(nSlot, FetchBlock(nBlock, m_pAhead->StoredOf(nSlot)));
    } catch (const std::exception&) {
      // Short of memory: the reader decodes the block when it gets there.
      m_pAhead->Release(nSlot);
      break;
    }
  }
  m_pAhead->Wake();
  return nBlock;
}

CSourceRead CBlockedSource::Read(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) {
  const uint32_t nPerBlock = m_nBlockSize / m_nUnitSize;
  uint64_t nAheadTo = 0;
  bool bAhead = nUnits > 0 && nFirst < m_nUnitCount &&
                FollowWalk(nFirst / nPerBlock, (std::min(nFirst + nUnits, m_nUnitCount) - 1) / nPerBlock, nAheadTo);
  for (uint32_t nDone = 0; nDone < nUnits;) {
    const uint64_t nUnit = nFirst + nDone;
    if (nUnit >= m_nUnitCount) return {SourceStatus::damaged, nDone};
    SourceStatus status = SourceStatus::ok;
    const unsigned char* pBlock = Block(nUnit / nPerBlock, status);
    if (!pBlock) return {status, nDone};
    // The blocks after the first are read from the file after it, as they
    // were before any was decoded ahead, and decoded while the reader
    // copies this one.
    if (bAhead || m_bWalkPredicted) DecodeAheadOfWalk(nUnit / nPerBlock, nAheadTo, bAhead);
    bAhead = false;
    const uint32_t nInBlock = static_cast<uint32_t>(nUnit % nPerBlock);
    const uint32_t nTake =
        static_cast<uint32_t>(std::min<uint64_t>({nPerBlock - nInBlock, nUnits - nDone, m_nUnitCount - nUnit}));
    std::memcpy(pOut + uint64_t{nDone} * m_nUnitSize, pBlock + uint64_t{nInBlock} * m_nUnitSize,
                uint64_t{nTake} * m_nUnitSize);
    nDone += nTake;
  }
  return {SourceStatus::ok, nUnits};
}
