#include "image/ReadAhead.h"

#include <exception>
#include <memory>
#include <system_error>

CReadAhead::CReadAhead(const CBlockCodec& codec, uint32_t nBlockSize, unsigned nWorkers, size_t nSlots)
    : m_codec(codec), m_nBlockSize(nBlockSize), m_slots(nSlots) {
  m_free.reserve(nSlots);
  for (size_t n = nSlots; n-- > 0;) m_free.push_back(n);
  try {
    for (unsigned n = 0; n < nWorkers; ++n) m_workers.emplace_back(&CReadAhead::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads, or none, where the system has no more to give: the
    // reader then decodes what none decodes ahead.
  }
}

CReadAhead::~CReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_work.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

bool CReadAhead::Holds(uint64_t nBlock) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held.count(nBlock) != 0;
}

size_t CReadAhead::Reserve(uint64_t nBlock, uint64_t nKeepFrom, uint64_t nKeepTo) {
  std::lock_guard<std::mutex> lock(m_mutex);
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
  {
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
  m_work.notify_one();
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

void CReadAhead::Work() {
  std::unique_ptr<CBlockDecoder> pDecoder;
  try {
    pDecoder = m_codec.MakeDecoder();
  } catch (const std::exception&) {
    return;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    size_t nSlot = NO_SLOT;
    m_work.wait(lock, [&] { return m_bStop || PopQueued(nSlot); });
    if (m_bStop) return;
    CSlot& slot = m_slots[nSlot];
    slot.state = State::busy;
    lock.unlock();
    const State expanded = Expand(slot, pDecoder.get());
    lock.lock();
    slot.state = expanded;
    m_done.notify_all();
  }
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
  m_done.wait(lock, [&] { return slot.state == State::done || slot.state == State::failed; });
  const CTaken taken{slot.state == State::done, slot.status};
  if (taken.bHeld && taken.status == SourceStatus::ok) data.swap(slot.data);
  Free(nSlot);
  return taken;
}
