#include "image/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>

namespace {

// How long a worker waits for another run before it ends.
constexpr std::chrono::milliseconds LINGER(200);

}  // namespace

CReadAhead::CReadAhead(const CBlockCodec& codec, uint32_t nBlockSize, unsigned nWorkers, size_t nSlots,
                       uint32_t nRunBlocks)
    : m_codec(codec),
      m_nBlockSize(nBlockSize),
      m_nRunBlocks(std::max<uint32_t>(nRunBlocks, 1)),
      m_slots(nSlots),
      m_workers(nWorkers) {
  m_free.reserve(nSlots);
  for (size_t n = nSlots; n-- > 0;) m_free.push_back(n);
  for (CSlot& slot : m_slots) {
    slot.stored.blocks.resize(m_nRunBlocks);
    slot.stored.status.resize(m_nRunBlocks);
  }
}

CReadAhead::~CReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_work.notify_all();
  for (CWorker& worker : m_workers)
    if (worker.thread.joinable()) worker.thread.join();
}

// Under the lock; false when every worker runs or no thread could start.
bool CReadAhead::StartWorker() {
  for (size_t n = 0; n < m_workers.size(); ++n) {
    CWorker& worker = m_workers[n];
    if (worker.bRunning) continue;
    // A worker that has ended has only to return.
    if (worker.thread.joinable()) worker.thread.join();
    try {
      worker.thread = std::thread(&CReadAhead::Work, this, n);
      worker.bRunning = true;
      return true;
    } catch (const std::system_error&) {
      // The system has no thread to give: the reader expands what no
      // worker does when it reaches it.
      return false;
    }
  }
  return false;
}

// Under the lock: the slot whose run holds nBlock, or NO_SLOT.
size_t CReadAhead::FindSlot(uint64_t nBlock) const {
  for (size_t n = 0; n < m_slots.size(); ++n)
    if (m_slots[n].state != State::free && m_slots[n].Holds(nBlock)) return n;
  return NO_SLOT;
}

bool CReadAhead::Holds(uint64_t nBlock) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FindSlot(nBlock) != NO_SLOT;
}

// Under the lock: a free slot, or one whose run the reader went past or
// jumped away from, which is not wanted now.
size_t CReadAhead::FreeSlot(uint64_t nKeepFrom, uint64_t nKeepTo) {
  if (!m_free.empty()) {
    const size_t nSlot = m_free.back();
    m_free.pop_back();
    return nSlot;
  }
  for (size_t n = 0; n < m_slots.size(); ++n) {
    const CSlot& slot = m_slots[n];
    const bool bIdle = slot.state == State::queued || slot.state == State::done || slot.state == State::failed;
    if (!bIdle || (slot.nFirst + slot.nCount > nKeepFrom && slot.nFirst < nKeepTo)) continue;
    if (slot.state == State::queued) Unqueue(n);
    return n;
  }
  return NO_SLOT;
}

CReadAhead::CReserved CReadAhead::Reserve(uint64_t nFirst, uint64_t nTo, uint64_t nKeepFrom, uint64_t nKeepTo) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint64_t nEnd = std::min(nTo, nFirst + m_nRunBlocks);
  for (const CSlot& slot : m_slots) {
    if (slot.state == State::free) continue;
    if (slot.Holds(nFirst)) return {HELD, slot.nFirst + slot.nCount};
    if (slot.nFirst > nFirst) nEnd = std::min(nEnd, slot.nFirst);
  }
  const size_t nSlot = FreeSlot(nKeepFrom, nKeepTo);
  if (nSlot == NO_SLOT) return {NO_SLOT, nFirst};
  CSlot& slot = m_slots[nSlot];
  slot.state = State::reserved;
  slot.nFirst = nFirst;
  slot.nCount = static_cast<uint32_t>(nEnd - nFirst);
  return {nSlot, nEnd};
}

void CReadAhead::Queue(size_t nSlot, bool bSoon) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_slots[nSlot].state = State::queued;
  if (!bSoon) {
    m_queue.push_back(nSlot);
    return;
  }
  m_queue.insert(m_queue.begin() + static_cast<std::ptrdiff_t>(m_nSoon), nSlot);
  ++m_nSoon;
}

// Under the lock: takes a queued slot out of the queue.
void CReadAhead::Unqueue(size_t nSlot) {
  const auto place = std::find(m_queue.begin(), m_queue.end(), nSlot);
  if (place - m_queue.begin() < static_cast<std::ptrdiff_t>(m_nSoon)) --m_nSoon;
  m_queue.erase(place);
}

// Once for the runs the reader queued in one go, and for one worker: a
// wake-up costs the reader more than expanding a small block does, so a
// worker that finds more runs waiting wakes the next one.
void CReadAhead::Wake() {
  bool bWake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) return;
    for (size_t nStarted = 0; m_queue.size() > m_nIdle + nStarted && StartWorker();) ++nStarted;
    bWake = m_nIdle > 0;
  }
  if (bWake) m_work.notify_one();
}

void CReadAhead::Release(size_t nSlot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Free(nSlot);
}

bool CReadAhead::PopQueued(size_t& nSlot) {
  if (m_queue.empty()) return false;
  nSlot = m_queue.front();
  m_queue.pop_front();
  if (m_nSoon > 0) --m_nSoon;
  m_slots[nSlot].state = State::busy;
  return true;
}

// Runs without the lock, on a busy slot, which only the thread that made it
// busy touches; the state it returns is set under the lock. Blocks whose
// stored form could not be read keep that status.
CReadAhead::State CReadAhead::Expand(CSlot& slot, CBlockDecoder* pDecoder) {
  try {
    slot.data.resize(size_t{m_nRunBlocks} * m_nBlockSize);
    m_codec.ReadShared(slot.nFirst, slot.stored);
    std::vector<SourceStatus>& status = slot.stored.status;
    for (uint32_t n = 0; n < slot.nCount; ++n)
      if (status[n] == SourceStatus::ok)
        status[n] = m_codec.ExpandBlock(slot.nFirst + n, slot.stored.blocks[n], pDecoder,
                                        slot.data.data() + size_t{n} * m_nBlockSize);
    return State::done;
  } catch (const std::exception&) {
    // Out of memory, most likely: the reader decodes the blocks itself and
    // meets the fault where it can report it.
    return State::failed;
  }
}

void CReadAhead::Work(size_t nWorker) {
  std::unique_ptr<CBlockDecoder> pDecoder;
  bool bReady = true;
  try {
    pDecoder = m_codec.MakeDecoder();
  } catch (const std::exception&) {
    // Short of memory: the reader expands what this worker does not.
    bReady = false;
  }
  size_t nSlot = NO_SLOT;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (bReady) {
    ++m_nIdle;
    const bool bWork = m_work.wait_for(lock, LINGER, [&] { return m_bStop || PopQueued(nSlot); });
    --m_nIdle;
    if (m_bStop || !bWork) break;
    const bool bWakeNext = !m_queue.empty() && m_nIdle > 0;
    lock.unlock();
    if (bWakeNext) m_work.notify_one();
    const State expanded = Expand(m_slots[nSlot], pDecoder.get());
    lock.lock();
    m_slots[nSlot].state = expanded;
    if (m_bReaderWaits) m_done.notify_one();
  }
  m_workers[nWorker].bRunning = false;
}

void CReadAhead::Free(size_t nSlot) {
  m_slots[nSlot].state = State::free;
  m_free.push_back(nSlot);
}

bool CReadAhead::Take(uint64_t nBlock, CBlockDecoder* pDecoder, CRun& run) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const size_t nSlot = FindSlot(nBlock);
  if (nSlot == NO_SLOT) return false;
  CSlot& slot = m_slots[nSlot];
  if (slot.state == State::queued) {
    // Sooner than waiting for a worker to come to it.
    Unqueue(nSlot);
    slot.state = State::busy;
    lock.unlock();
    const State expanded = Expand(slot, pDecoder);
    lock.lock();
    slot.state = expanded;
  }
  m_bReaderWaits = true;
  m_done.wait(lock, [&] { return slot.state == State::done || slot.state == State::failed; });
  m_bReaderWaits = false;
  const bool bTaken = slot.state == State::done;
  if (bTaken) {
    run.nFirst = slot.nFirst;
    run.nCount = slot.nCount;
    run.data.swap(slot.data);
    run.status.assign(slot.stored.status.begin(), slot.stored.status.begin() + slot.nCount);
  }
  Free(nSlot);
  return bTaken;
}
