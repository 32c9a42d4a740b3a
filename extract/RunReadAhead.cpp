#include "extract/RunReadAhead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/File.h"

namespace {

// How long the thread waits for another run before it ends.
constexpr std::chrono::milliseconds LINGER(200);

}  // namespace

uint32_t RecordSpan(uint32_t nLead, uint32_t nStride, uint32_t nDataSize, uint32_t nCount) {
  const uint32_t nWhole = nCount / nDataSize;
  const uint32_t nRest = nCount % nDataSize;
  return nLead + (nRest > 0 ? nWhole * nStride + nRest : (nWhole - 1) * nStride + nDataSize);
}

uint32_t PackRecords(const unsigned char* pSpan, uint32_t nLead, uint32_t nRead, uint32_t nStride, uint32_t nDataSize,
                     uint32_t nCount, unsigned char* pOut) {
  uint32_t nGot = 0;
  for (uint32_t nAt = nLead; nGot < nCount && nAt < nRead; nAt += nStride) {
    const uint32_t nTake = std::min({nDataSize, nCount - nGot, nRead - nAt});
    // Each record moves towards the front, by its place in the span.
    std::memmove(pOut + nGot, pSpan + nAt, nTake);
    nGot += nTake;
    if (nTake < nDataSize) break;
  }
  return nGot;
}

bool CRunReadAhead::CRunKey::operator==(const CRunKey& other) const {
  return pFile == other.pFile && nFrom == other.nFrom && nCount == other.nCount && nStride == other.nStride &&
         nDataSize == other.nDataSize;
}

CRunReadAhead::~CRunReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_work.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

// Runs without the lock, on a slot that only this thread touches until it
// is ready.
void CRunReadAhead::Fill(CSlot& slot) {
  const CRunKey& key = slot.key;
  slot.nGot = 0;
  slot.error = nullptr;
  try {
    if (key.nStride == key.nDataSize) {
      if (slot.data.Size() < key.nCount) slot.data.Allocate(key.nCount);
      slot.nGot = key.pFile->ReadShared(key.nFrom, slot.data.Data(), key.nCount);
      return;
    }
    const auto nLead = static_cast<uint32_t>(key.nFrom % CAlignedBuffer::PAGE);
    const uint32_t nSpan = RecordSpan(nLead, key.nStride, key.nDataSize, key.nCount);
    if (slot.data.Size() < nSpan) slot.data.Allocate(nSpan);
    const uint32_t nRead = key.pFile->ReadShared(key.nFrom - nLead, slot.data.Data(), nSpan);
    slot.nGot = PackRecords(slot.data.Data(), nLead, nRead, key.nStride, key.nDataSize, key.nCount, slot.data.Data());
  } catch (...) {
    // The caller raises it when it takes the run, where its own read would
    // have raised.
    slot.error = std::current_exception();
  }
}

CRunReadAhead::CSlot* CRunReadAhead::Find(const CRunKey& key) {
  for (CSlot& slot : m_slots)
    if (slot.state != State::free && slot.key == key) return &slot;
  return nullptr;
}

// A free slot, else one whose run is not being read; null when none is.
CRunReadAhead::CSlot* CRunReadAhead::Claim() {
  CSlot* pIdle = nullptr;
  for (CSlot& slot : m_slots) {
    if (slot.state == State::free) return &slot;
    if (slot.state == State::queued || slot.state == State::ready) pIdle = &slot;
  }
  return pIdle;
}

bool CRunReadAhead::Holds(const CRunStream& stream, uint32_t nCount) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Find({stream.pFile, stream.nFrom, nCount, stream.nStride, stream.nDataSize}) != nullptr;
}

const unsigned char* CRunReadAhead::Take(const CRunStream& stream, uint32_t nCount, uint32_t* pnGot) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The caller is done with the run it took last.
  for (CSlot& slot : m_slots)
    if (slot.state == State::taken) slot.state = State::free;
  const CRunKey key{stream.pFile, stream.nFrom, nCount, stream.nStride, stream.nDataSize};
  CSlot* pSlot = Find(key);
  if (!pSlot || pSlot->state == State::queued) {
    // Sooner than waiting for the thread to come to it. Of RUNS slots the
    // thread reads one at a time, so one is always to be had.
    if (!pSlot) pSlot = Claim();
    pSlot->key = key;
    pSlot->state = State::busy;
    lock.unlock();
    Fill(*pSlot);
    lock.lock();
    pSlot->state = State::ready;
  }
  m_done.wait(lock, [&] { return pSlot->state == State::ready; });
  pSlot->state = State::taken;
  QueueAfter(stream, nCount);
  if (pSlot->error) {
    const std::exception_ptr error = pSlot->error;
    pSlot->error = nullptr;
    pSlot->state = State::free;
    lock.unlock();
    std::rethrow_exception(error);
  }
  *pnGot = pSlot->nGot;
  return pSlot->data.Data();
}

// Under the lock. The runs after the first nCount bytes of the stream are
// queued, and whatever else is held but not being read let go: the copy
// has gone elsewhere.
void CRunReadAhead::QueueAfter(const CRunStream& stream, uint32_t nCount) {
  CRunKey wanted[RUNS - 1];
  unsigned nWanted = 0;
  uint64_t nDone = nCount;
  uint64_t nFrom = stream.nFrom;
  uint32_t nLast = nCount;
  // A run that ends inside a record is the stream's last.
  while (nWanted < RUNS - 1 && nDone < stream.nLength && nLast % stream.nDataSize == 0) {
    nFrom += uint64_t{nLast / stream.nDataSize} * stream.nStride;
    nLast = static_cast<uint32_t>(std::min<uint64_t>(stream.nEach, stream.nLength - nDone));
    wanted[nWanted++] = {stream.pFile, nFrom, nLast, stream.nStride, stream.nDataSize};
    nDone += nLast;
  }
  for (CSlot& slot : m_slots) {
    const bool bIdle = slot.state == State::queued || slot.state == State::ready;
    if (bIdle && std::find(wanted, wanted + nWanted, slot.key) == wanted + nWanted) slot.state = State::free;
  }
  bool bQueued = false;
  for (unsigned n = 0; n < nWanted; ++n) {
    if (Find(wanted[n])) continue;
    CSlot* pSlot = Claim();
    if (!pSlot) break;
    pSlot->key = wanted[n];
    pSlot->state = State::queued;
    pSlot->nOrder = ++m_nQueued;
    bQueued = true;
  }
  if (!bQueued) return;
  StartWorker();
  m_work.notify_one();
}

// Under the lock.
void CRunReadAhead::StartWorker() {
  if (m_bRunning) return;
  // A thread that has ended has only to return.
  if (m_worker.joinable()) m_worker.join();
  try {
    m_worker = std::thread(&CRunReadAhead::Work, this);
    m_bRunning = true;
  } catch (const std::system_error&) {
    // The system has no thread to give: the caller reads each run as it
    // takes it.
  }
}

// Under the lock: the run queued first.
CRunReadAhead::CSlot* CRunReadAhead::NextQueued() {
  CSlot* pFirst = nullptr;
  for (CSlot& slot : m_slots)
    if (slot.state == State::queued && (!pFirst || slot.nOrder < pFirst->nOrder)) pFirst = &slot;
  return pFirst;
}

void CRunReadAhead::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    CSlot* pSlot = nullptr;
    const bool bWork = m_work.wait_for(lock, LINGER, [&] { return m_bStop || (pSlot = NextQueued()) != nullptr; });
    if (m_bStop || !bWork) break;
    pSlot->state = State::busy;
    lock.unlock();
    Fill(*pSlot);
    lock.lock();
    pSlot->state = State::ready;
    m_done.notify_one();
  }
  m_bRunning = false;
}
