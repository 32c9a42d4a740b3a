// The runs of a file's copy through memory read ahead: while the caller's
// thread writes one run, a thread of this object's own reads the next ones
// from the image file, so that a copy takes about the longer of its reads
// and its writes rather than both. The thread touches nothing but its own
// buffers and the image file's handle; it starts with the first run it is
// given, ends when none has come for a while (a module unloaded after a
// copy keeps no thread of its), and ends with this object at the latest. A
// read that fails ahead raises when its run is taken, as the caller's own
// read would have raised there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/AlignedBuffer.h"

class CFile;

// User data of a file: nLength bytes from nFrom on in records of nDataSize
// bytes, one every nStride bytes (nStride == nDataSize: one stretch), read
// in runs of nEach bytes (whole records) after the first.
struct CRunStream {
  const CFile* pFile;
  uint64_t nFrom;
  uint32_t nStride;
  uint32_t nDataSize;
  uint64_t nLength;
  uint32_t nEach;
};

// What one read of nCount bytes of user data in records takes: the bytes
// from the page that holds the first record (nLead bytes before it) to the
// end of the last, so that the system copies whole pages into a buffer that
// starts on one rather than pieces that lie askew of them.
uint32_t RecordSpan(uint32_t nLead, uint32_t nStride, uint32_t nDataSize, uint32_t nCount);
// The records of such a read, nRead bytes of the span, packed into pOut
// (which may be the span itself): the bytes of them that arrived, whole
// records up to where the file ended, then what it held of the last.
uint32_t PackRecords(const unsigned char* pSpan, uint32_t nLead, uint32_t nRead, uint32_t nStride, uint32_t nDataSize,
                     uint32_t nCount, unsigned char* pOut);

class CRunReadAhead {
 public:
  CRunReadAhead() = default;
  CRunReadAhead(const CRunReadAhead&) = delete;
  CRunReadAhead& operator=(const CRunReadAhead&) = delete;
  // Stops the thread and waits for it: a run being read is read first.
  ~CRunReadAhead();

  // Whether the stream's first nCount bytes are read ahead, or being read.
  bool Holds(const CRunStream& stream, uint32_t nCount);
  // The stream's first nCount bytes (no more than a run), read ahead or
  // read now; in *pnGot the bytes that came: whole records up to where the
  // file ends, then what it holds of the record there. The runs after them
  // are read ahead. The bytes stay until the next Take.
  const unsigned char* Take(const CRunStream& stream, uint32_t nCount, uint32_t* pnGot);

  // Runs held at once: the one taken and those read ahead.
  static constexpr unsigned RUNS = 4;

 private:
  enum class State { free, queued, busy, ready, taken };
  // Where a run's bytes lie: its first byte, its length and its records.
  struct CRunKey {
    const CFile* pFile = nullptr;
    uint64_t nFrom = 0;
    uint32_t nCount = 0;
    uint32_t nStride = 0;
    uint32_t nDataSize = 0;
    bool operator==(const CRunKey& other) const;
  };
  struct CSlot {
    State state = State::free;
    CRunKey key;
    // The order of queuing, so that runs are read in the order wanted.
    uint64_t nOrder = 0;
    CAlignedBuffer data;
    uint32_t nGot = 0;
    std::exception_ptr error;
  };

  CSlot* Find(const CRunKey& key);
  CSlot* Claim();
  void QueueAfter(const CRunStream& stream, uint32_t nCount);
  void StartWorker();
  void Work();
  CSlot* NextQueued();
  static void Fill(CSlot& slot);

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  bool m_bStop = false;
  bool m_bRunning = false;
  uint64_t m_nQueued = 0;
  CSlot m_slots[RUNS];
  std::thread m_worker;
};
