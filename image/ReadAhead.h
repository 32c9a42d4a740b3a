// Blocks decoded ahead of a reader that walks forward through a blocked
// source, as a file's copy does: the reader reads what the file stores of
// the blocks to come, a few threads of the source's own expand them while
// the reader copies the blocks before, and the reader takes them when it
// reaches them. Blocks go in runs of consecutive ones, each queued, expanded
// and taken as one, so that small blocks cost a lock and a wake-up a run
// rather than a block. The workers never touch the file, nor anything the
// reader's caller gave; they start as runs are queued, end when none has
// come for a while (a module unloaded after a copy keeps no thread of its),
// and end with this object at the latest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "image/BlockCodec.h"

class CReadAhead {
 public:
  // Runs up to nWorkers threads; at most nSlots runs of at most nRunBlocks
  // blocks each are held at once, whether waiting, being expanded or
  // expanded and not yet taken.
  CReadAhead(const CBlockCodec& codec, uint32_t nBlockSize, unsigned nWorkers, size_t nSlots, uint32_t nRunBlocks);
  // Stops the workers and waits for them: a run being expanded is
  // finished first.
  ~CReadAhead();
  CReadAhead(const CReadAhead&) = delete;
  CReadAhead& operator=(const CReadAhead&) = delete;

  size_t SlotCount() const { return m_slots.size(); }
  uint32_t RunBlocks() const { return m_nRunBlocks; }
  // Whether nBlock is held, in whatever state.
  bool Holds(uint64_t nBlock) const;

  static constexpr size_t NO_SLOT = SIZE_MAX;
  static constexpr size_t HELD = SIZE_MAX - 1;
  struct CReserved {
    // The slot whose stored blocks the reader fills for the run [nFirst,
    // nEnd) and then gives to Queue; HELD when [nFirst, nEnd) is held
    // already, NO_SLOT when every slot is in use.
    size_t nSlot;
    uint64_t nEnd;
  };
  // A slot for a run from nFirst, before nTo and at most RunBlocks long,
  // cut where a held run begins; a slot whose run lies outside [nKeepFrom,
  // nKeepTo) and that no worker expands is taken back for it.
  CReserved Reserve(uint64_t nFirst, uint64_t nTo, uint64_t nKeepFrom, uint64_t nKeepTo);
  // The stored form of the reserved run, for the reader to fill: a block
  // that could not be read keeps that status for the reader.
  CStoredRun& StoredOf(size_t nSlot) { return m_slots[nSlot].stored; }
  // Hands the filled slot to the workers, once Wake is called; one the
  // reader wants soon before those it wants later, after those it wanted
  // soon before.
  void Queue(size_t nSlot, bool bSoon = true);
  // Sets workers on the runs queued.
  void Wake();
  // Gives back a reserved slot the reader could not fill.
  void Release(size_t nSlot);

  // A run the reader took: its blocks back to back, and for each ok or the
  // fault its reading or expanding met.
  struct CRun {
    uint64_t nFirst = 0;
    uint32_t nCount = 0;
    std::vector<unsigned char> data;
    std::vector<SourceStatus> status;
    // The blocks of it the reader has read, from the first to the last.
    uint64_t nReadFrom = 0;
    uint64_t nReadTo = 0;
    bool Holds(uint64_t nBlock) const { return nBlock >= nFirst && nBlock - nFirst < nCount; }
  };
  // Gives up the run that holds nBlock, swapping its bytes into run. Expands
  // it on the caller's thread with pDecoder when no worker has begun it, and
  // waits for the worker that has. False when nBlock is not held, or a
  // worker could not expand its run: the reader then decodes it itself.
  bool Take(uint64_t nBlock, CBlockDecoder* pDecoder, CRun& run);

 private:
  enum class State { free, reserved, queued, busy, done, failed };
  struct CSlot {
    State state = State::free;
    uint64_t nFirst = 0;
    uint32_t nCount = 0;
    CStoredRun stored;
    std::vector<unsigned char> data;
    bool Holds(uint64_t nBlock) const { return nBlock >= nFirst && nBlock - nFirst < nCount; }
  };

  struct CWorker {
    std::thread thread;
    bool bRunning = false;
  };

  bool StartWorker();
  void Work(size_t nWorker);
  size_t FindSlot(uint64_t nBlock) const;
  size_t FreeSlot(uint64_t nKeepFrom, uint64_t nKeepTo);
  bool PopQueued(size_t& nSlot);
  void Unqueue(size_t nSlot);
  State Expand(CSlot& slot, CBlockDecoder* pDecoder);
  void Free(size_t nSlot);

  const CBlockCodec& m_codec;
  const uint32_t m_nBlockSize;
  const uint32_t m_nRunBlocks;
  mutable std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  bool m_bStop = false;
  std::vector<CSlot> m_slots;
  std::vector<size_t> m_free;
  // Slots in the order queued; a slot leaves it when a worker takes it, or
  // when the reader takes or reuses it first.
  std::deque<size_t> m_queue;
  // How many of the first in m_queue were wanted soon.
  size_t m_nSoon = 0;
  std::vector<CWorker> m_workers;
  // Workers waiting for a run.
  size_t m_nIdle = 0;
  // Whether the reader waits for a worker to finish a run.
  bool m_bReaderWaits = false;
};
