#include "image/BlockedSource.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace {

constexpr size_t MIN_CACHED_BLOCKS = 16;
constexpr size_t CACHE_BYTES = 1u << 20;
// The decoding ahead holds up to this much of blocks, or two runs for each
// worker where that is more.
constexpr size_t AHEAD_BYTES = 1u << 20;
// Small blocks go to the workers in runs of about this much: a lock and a
// wake-up cost more than expanding one.
constexpr uint32_t RUN_BYTES = 16u << 10;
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
  if (CReadAhead::CRun* pRun = RunHolding(nBlock)) return FromRun(*pRun, nBlock, status);
  if (CReadAhead::CRun* pRun = TakeRun(nBlock)) return FromRun(*pRun, nBlock, status);
  unsigned char* pBuffer = m_pCache->Claim(nBlock);
  status = Decode(nBlock, pBuffer);
  if (status != SourceStatus::ok) return nullptr;
  ZeroTail(nBlock, pBuffer);
  m_pCache->Keep(nBlock);
  return pBuffer;
}

// The run read from last is the likeliest.
CReadAhead::CRun* CBlockedSource::RunHolding(uint64_t nBlock) {
  if (m_runs[m_nLastRun].Holds(nBlock)) return &m_runs[m_nLastRun];
  for (size_t n = 0; n < m_runs.size(); ++n) {
    if (!m_runs[n].Holds(nBlock)) continue;
    m_nLastRun = n;
    return &m_runs[n];
  }
  return nullptr;
}

// Into the place of the run taken longest ago.
CReadAhead::CRun* CBlockedSource::TakeRun(uint64_t nBlock) {
  CReadAhead::CRun& run = m_runs[m_nNextRun];
  const uint64_t nLeftFrom = run.nReadFrom;
  const uint64_t nLeftTo = run.nReadTo;
  if (!m_pAhead || !m_pAhead->Take(nBlock, ReaderDecoder(), run)) return nullptr;
  if (nLeftTo > nLeftFrom) NoteTaken(nLeftFrom, nLeftTo);
  m_nLastRun = m_nNextRun;
  m_nNextRun = (m_nNextRun + 1) % m_runs.size();
  run.nReadFrom = run.nReadTo = 0;
  const uint64_t nLast = run.nFirst + run.nCount - 1;
  if (nLast + 1 == m_nBlockCount) ZeroTail(nLast, run.data.data() + (nLast - run.nFirst) * m_nBlockSize);
  return &run;
}

// What the reader read of the runs it gave up last, as many as would fill
// the cache: a walk that runs on into blocks the reader has just been
// through does not have them read and expanded ahead again, as it would
// not were they in the cache.
void CBlockedSource::NoteTaken(uint64_t nFrom, uint64_t nTo) {
  m_takenRuns[nFrom] = nTo;
  m_takenOrder.emplace_back(nFrom, nTo);
  if (m_takenOrder.size() <= std::max<size_t>(1, CACHE_BYTES / (uint64_t{RunBlocks()} * m_nBlockSize))) return;
  const auto oldest = m_takenOrder.front();
  m_takenOrder.pop_front();
  const auto found = m_takenRuns.find(oldest.first);
  if (found != m_takenRuns.end() && found->second == oldest.second) m_takenRuns.erase(found);
}

bool CBlockedSource::TakenLately(uint64_t nBlock) const {
  auto after = m_takenRuns.upper_bound(nBlock);
  return after != m_takenRuns.begin() && nBlock < (--after)->second;
}

// A block decoded ahead counts as decoded now: a fault it met is reported
// here, where the reader reaches it, and is not kept; nor are the blocks
// after it, which the reader decodes again as it needs them.
const unsigned char* CBlockedSource::FromRun(CReadAhead::CRun& run, uint64_t nBlock, SourceStatus& status) {
  const auto nIndex = static_cast<uint32_t>(nBlock - run.nFirst);
  status = run.status[nIndex];
  if (status == SourceStatus::ok) {
    run.nReadFrom = run.nReadTo > run.nReadFrom ? std::min(run.nReadFrom, nBlock) : nBlock;
    run.nReadTo = std::max(run.nReadTo, nBlock + 1);
    return run.data.data() + uint64_t{nIndex} * m_nBlockSize;
  }
  run.nCount = nIndex;
  return nullptr;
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
  const uint64_t nDepth = std::min<uint64_t>(2 * m_nWalkRun, AheadBlocks());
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
  // The walk before is taken to be not much longer than this one, but the
  // blocks before it are wanted a good way ahead: a worker takes a while to
  // wake and to expand a run, in which the reader goes through many small
  // walks.
  const uint64_t nBack = std::max<uint64_t>(2 * (m_nLastWalkStart - nFirstBlock) + 2 * m_nWorkers, AheadBlocks() / 4);
  m_nNextWalkStart = nFirstBlock - std::min<uint64_t>({nFirstBlock, AheadBlocks() / 2, nBack});
  m_bWalkPredicted = true;
}

// After the reader has the first block of a read: the rest of a walk whose
// end is expected and the walk expected after it, or the blocks after this
// read for one that goes on forward.
void CBlockedSource::DecodeAheadOfWalk(uint64_t nBlock, uint64_t nAheadTo, bool bForward) {
  MakeReadAhead();
  const unsigned nShare = std::max(m_nWorkers, 1u);
  if (m_bWalkPredicted) {
    m_bWalkPredicted = false;
    // The rest of this walk first: the reader needs it sooner.
    const uint64_t nRestTo = std::min<uint64_t>(m_nLastWalkStart, m_nWalkStart + 1 + AheadBlocks() / 2);
    const uint64_t nRestFrom = m_nWalkStart + 1;
    m_nAheadEnd = DecodeAhead(nRestFrom, nRestTo, SharedRun(nRestFrom, nRestTo, nShare), m_nNextWalkStart, m_nWalkEnd);
    DecodeBack(m_nNextWalkStart, m_nWalkStart);
  }
  if (bForward) {
    const uint64_t nFrom = std::max(nBlock + 1, m_nAheadEnd);
    m_nAheadEnd = DecodeAhead(nFrom, nAheadTo, SharedRun(nFrom, nAheadTo, nShare), nBlock + 1, nAheadTo);
  }
  m_pAhead->Wake();
}

// Runs that give each of nShare workers a part of [nFrom, nTo).
uint64_t CBlockedSource::SharedRun(uint64_t nFrom, uint64_t nTo, unsigned nShare) const {
  return std::min<uint64_t>(RunBlocks(), std::max<uint64_t>(1, (nTo > nFrom ? nTo - nFrom : 0) / nShare + 1));
}

// The blocks [nFrom, nTo) before a walk that steps back, the runs nearest
// it first: the reader comes to them in that order. Those the walks before
// had queued are not looked at again.
void CBlockedSource::DecodeBack(uint64_t nFrom, uint64_t nTo) {
  if (nTo >= m_nBackFrom && nTo <= m_nBackTo) {
    nTo = m_nBackFrom;
  } else {
    m_nBackTo = nTo;
  }
  uint64_t nEnd = nTo;
  while (nEnd > nFrom) {
    const uint64_t nBegin = nEnd - std::min<uint64_t>(nEnd - nFrom, RunBlocks());
    if (DecodeAhead(nBegin, nEnd, RunBlocks(), m_nNextWalkStart, m_nWalkEnd, false) < nEnd) break;
    nEnd = nBegin;
  }
  m_nBackFrom = nEnd;
}

uint32_t CBlockedSource::RunBlocks() const { return std::max<uint32_t>(1, RUN_BYTES / m_nBlockSize); }

size_t CBlockedSource::AheadSlots() const {
  return std::max<size_t>(2 * m_nWorkers, AHEAD_BYTES / (uint64_t{RunBlocks()} * m_nBlockSize));
}

uint64_t CBlockedSource::AheadBlocks() const { return uint64_t{AheadSlots()} * RunBlocks(); }

void CBlockedSource::MakeReadAhead() {
  if (!m_pAhead)
    m_pAhead = std::make_unique<CReadAhead>(static_cast<const CBlockCodec&>(*this), m_nBlockSize, m_nWorkers,
                                            AheadSlots(), RunBlocks());
}

// Whether the reader has nBlock at hand, or has just been through it.
bool CBlockedSource::AtHand(uint64_t nBlock) const {
  const auto holds = [nBlock](const CReadAhead::CRun& run) { return run.Holds(nBlock); };
  return m_pCache->Holds(nBlock) || std::any_of(m_runs.begin(), m_runs.end(), holds) || TakenLately(nBlock);
}

// Queues the blocks of [nFrom, nTo) that are not held yet, in runs of at
// most nRun, keeping those of [nKeepFrom, nKeepTo) that are; returns the
// block it stopped before.
uint64_t CBlockedSource::DecodeAhead(uint64_t nFrom, uint64_t nTo, uint64_t nRun, uint64_t nKeepFrom, uint64_t nKeepTo,
                                     bool bSoon) {
  uint64_t nBlock = nFrom;
  while (nBlock < nTo) {
    if (AtHand(nBlock)) {
      ++nBlock;
      continue;
    }
    uint64_t nEnd = nBlock + 1;
    while (nEnd < std::min(nTo, nBlock + nRun) && !AtHand(nEnd)) ++nEnd;
    const CReadAhead::CReserved reserved = m_pAhead->Reserve(nBlock, nEnd, nKeepFrom, nKeepTo);
    if (reserved.nSlot == CReadAhead::NO_SLOT) break;
    if (reserved.nSlot != CReadAhead::HELD && !FetchRun(reserved.nSlot, nBlock, reserved.nEnd, bSoon)) break;
    nBlock = reserved.nEnd;
  }
  return nBlock;
}

// Reads what the file stores of the reserved run [nFrom, nTo) and queues it.
bool CBlockedSource::FetchRun(size_t nSlot, uint64_t nFrom, uint64_t nTo, bool bSoon) {
  try {
    FetchBlocks(nFrom, static_cast<uint32_t>(nTo - nFrom), m_pAhead->StoredOf(nSlot));
  } catch (const std::exception&) {
    // Short of memory: the reader decodes the blocks when it gets there.
    m_pAhead->Release(nSlot);
    return false;
  }
  m_pAhead->Queue(nSlot, bSoon);
  return true;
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
