// Blocks decoded ahead of a reader that walks forward through a blocked
// source, as a file's copy does: the reader reads what the file stores of
// the blocks to come, a few threads of the source's own expand them while
// the reader copies the blocks before, and the reader takes each block
// when it reaches it. The workers never touch the file, nor anything the
// reader's caller gave; they start as blocks are queued, end when none has
// come for a while (a module unloaded after a copy keeps no thread of
// its), and end with this object at the latest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "image/BlockCodec.h"

class CReadAhead {
 public:
  // Runs up to nWorkers threads; at most nSlots blocks are held at once,
  // whether waiting, being expanded or expanded and not yet taken.
  CReadAhead(const CBlockCodec& codec, uint32_t nBlockSize, unsigned nWorkers, size_t nSlots);
  // Stops the workers and waits for them: a block being expanded is
  // finished first.
  ~CReadAhead();
  CReadAhead(const CReadAhead&) = delete;
  CReadAhead& operator=(const CReadAhead&) = delete;

  size_t SlotCount() const { return m_slots.size(); }
  // Whether nBlock is held, in whatever state.
  bool Holds(uint64_t nBlock) const;

  // A slot whose stored block the reader fills for nBlock and then gives
  // to Queue; a slot holding a block outside [nKeepFrom, nKeepTo) is taken
  // back for it. HELD when nBlock is held already, NO_SLOT when every slot
  // is in use.
  size_t Reserve(uint64_t nBlock, uint64_t nKeepFrom, uint64_t nKeepTo);
  CStoredBlock& StoredOf(size_t nSlot) { return m_slots[nSlot].stored; }
  // Hands the filled slot to the workers, once Wake is called; with a
  // status other than ok (the stored block could not be read), keeps that
  // status for the reader.
  void Queue(size_t nSlot, SourceStatus fetched);
  // Sets workers on the blocks queued.
  void Wake();
  // Gives back a reserved slot the reader could not fill.
  void Release(size_t nSlot);

  struct CTaken {
    // Whether the block was read ahead; when not, the reader decodes it.
    bool bHeld;
    // ok with the block in data, or the fault its reading or expanding met.
    SourceStatus status;
  };
  // Gives up nBlock, swapping its bytes into data when they were expanded
  // without a fault. Expands it on the caller's thread with pDecoder when
  // no worker has begun it, and waits for the worker that has.
  CTaken Take(uint64_t nBlock, CBlockDecoder* pDecoder, std::vector<unsigned char>& data);

  static constexpr size_t NO_SLOT = SIZE_MAX;
  static constexpr size_t HELD = SIZE_MAX - 1;

 private:
  enum class State { free, reserved, queued, busy, done, failed };
  struct CSlot {
    State state = State::free;
    uint64_t nBlock = 0;
    // Counts the slot's queuings, so that a slot queued again is not taken
    // twice from the queue.
    uint64_t nQueuing = 0;
    SourceStatus status = SourceStatus::ok;
    CStoredBlock stored;
    std::vector<unsigned char> data;
  };

  struct CWorker {
    std::thread thread;
    bool bRunning = false;
  };

  bool StartWorker();
  void Work(size_t nWorker);
  bool PopQueued(size_t& nSlot);
  bool TakeBatch(std::vector<size_t>& batch);
  State Expand(CSlot& slot, CBlockDecoder* pDecoder);
  void Free(size_t nSlot);

  const CBlockCodec& m_codec;
  const uint32_t m_nBlockSize;
  mutable std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  bool m_bStop = false;
  std::vector<CSlot> m_slots;
  std::vector<size_t> m_free;
  std::unordered_map<uint64_t, size_t> m_held;
  // Slots and the queuing each was queued by, in the order queued.
  std::deque<std::pair<size_t, uint64_t>> m_queue;
  std::vector<CWorker> m_workers;
  // Workers waiting for a block.
  size_t m_nIdle = 0;
  // Whether the reader waits for a worker to finish a block.
  bool m_bReaderWaits = false;
};
