#include "image/ReadAhead.h"

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>

namespace {

// How long a worker waits for another block before it ends.
constexpr std::chrono::milliseconds LINGER(200);
// What a worker takes at once of small blocks.
constexpr uint64_t BATCH_BYTES = 32u << 10;

}  // namespace

CReadAhead::CReadAhead(const CBlockCodec& codec, uint32_t nBlockSize, unsigned nWorkers, size_t nSlots)
    : m_codec(codec), m_nBlockSize(nBlockSize), m_slots(nSlots), m_workers(nWorkers) {
  m_free.reserve(nSlots);
  for (size_t n = nSlots; n-- > 0;) m_free.push_back(n);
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

bool CReadAhead::Holds(uint64_t nBlock) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held.count(nBlock) != 0;
}

size_t CReadAhead::Reserve(uint64_t nBlock, uint64_t nKeepFrom, uint64_t nKeepTo) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_held.count(nBlock) != 0) return HELD;
  size_t nSlot = NO_SLOT;
  if (!m_free.empty()) {
    nSlot = m_free.back();
    m_free.pop_back();
  } else {
    // A block the reader went past or jumped away from is not wanted now.
    for (size_t n = 0; n < m_slots.size() && nSlot == NO_SLOT; ++n) {
      const CSlot& slot = m_slots[n];
      const bool bIdle = slot.state == State::queued || slot.state == State::done || slot.state == State::failed;
      if (bIdle && (slot.nBlock < nKeepFrom || slot.nBlock >= nKeepTo)) nSlot = n;
    }
    if (nSlot == NO_SLOT) return NO_SLOT;
    m_held.erase(m_slots[nSlot].nBlock);
  }
  CSlot& slot = m_slots[nSlot];
  slot.state = State::reserved;
  slot.nBlock = nBlock;
  m_held[nBlock] = nSlot;
  return nSlot;
}

void CReadAhead::Queue(size_t nSlot, SourceStatus fetched) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CSlot& slot = m_slots[nSlot];
  if (fetched != SourceStatus::ok) {
    slot.state = State::done;
    slot.status = fetched;
    return;
  }
  slot.state = State::queued;
  m_queue.emplace_back(nSlot, ++slot.nQueuing);
}

// Once for the blocks the reader queued in one go: a wake-up costs the
// system more than expanding a small block does.
void CReadAhead::Wake() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) return;
    for (size_t nStarted = 0; m_queue.size() > m_nIdle + nStarted && StartWorker();) ++nStarted;
    if (m_nIdle == 0) return;
  }
  m_work.notify_all();
}

void CReadAhead::Release(size_t nSlot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Free(nSlot);
}

bool CReadAhead::PopQueued(size_t& nSlot) {
  while (!m_queue.empty()) {
    const auto entry = m_queue.front();
    m_queue.pop_front();
    const CSlot& slot = m_slots[entry.first];
    if (slot.state == State::queued && slot.nQueuing == entry.second) {
      nSlot = entry.first;
      return true;
    }
  }
  return false;
}

// Runs without the lock, on a busy slot, which only the thread that made it
// busy touches; the state it returns is set under the lock.
CReadAhead::State CReadAhead::Expand(CSlot& slot, CBlockDecoder* pDecoder) {
  try {
    slot.data.resize(m_nBlockSize);
    slot.status = m_codec.ExpandBlock(slot.nBlock, slot.stored, pDecoder, slot.data.data());
    return State::done;
  } catch (const std::exception&) {
    // Out of memory, most likely: the reader decodes the block itself and
    // meets the fault where it can report it.
    return State::failed;
  }
}

// Takes the blocks queued first, as many as make BATCH_BYTES or one: a
// worker that takes small blocks one by one spends more time waiting for
// the lock than expanding them.
bool CReadAhead::TakeBatch(std::vector<size_t>& batch) {
  batch.clear();
  size_t nSlot = NO_SLOT;
  while (uint64_t{batch.size()} * m_nBlockSize < BATCH_BYTES && PopQueued(nSlot)) {
    m_slots[nSlot].state = State::busy;
    batch.push_back(nSlot);
  }
  return !batch.empty();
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
  std::vector<size_t> batch;
  std::vector<State> expanded;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (bReady) {
    ++m_nIdle;
    const bool bWork = m_work.wait_for(lock, LINGER, [&] { return m_bStop || TakeBatch(batch); });
    --m_nIdle;
    if (m_bStop || !bWork) break;
    lock.unlock();
    expanded.resize(batch.size());
    for (size_t n = 0; n < batch.size(); ++n) expanded[n] = Expand(m_slots[batch[n]], pDecoder.get());
    lock.lock();
    for (size_t n = 0; n < batch.size(); ++n) m_slots[batch[n]].state = expanded[n];
    if (m_bReaderWaits) m_done.notify_one();
  }
  m_workers[nWorker].bRunning = false;
}

void CReadAhead::Free(size_t nSlot) {
  m_held.erase(m_slots[nSlot].nBlock);
  m_slots[nSlot].state = State::free;
  m_free.push_back(nSlot);
}

CReadAhead::CTaken CReadAhead::Take(uint64_t nBlock, CBlockDecoder* pDecoder, std::vector<unsigned char>& data) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto found = m_held.find(nBlock);
  if (found == m_held.end()) return {false, SourceStatus::ok};
  const size_t nSlot = found->second;
  CSlot& slot = m_slots[nSlot];
  if (slot.state == State::queued) {
    // Sooner than waiting for a worker to come to it.
    slot.state = State::busy;
    lock.unlock();
    const State expanded = Expand(slot, pDecoder);
    lock.lock();
    slot.state = expanded;
  }
  m_bReaderWaits = true;
  m_done.wait(lock, [&] { return slot.state == State::done || slot.state == State::failed; });
  m_bReaderWaits = false;
  const CTaken taken{slot.state == State::done, slot.status};
  if (taken.bHeld && taken.status == SourceStatus::ok) data.swap(slot.data);
  Free(nSlot);
  return taken;
}
