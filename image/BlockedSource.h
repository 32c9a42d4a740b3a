// A sector source whose file stores blocks of a fixed size, each decoded on
// its own (a CHD hunk, a CSO block, a stretch of ECM records). Reads go
// through a small cache of decoded blocks, so a reader that walks a
// directory sector by sector decodes each block once; a reader that walks
// forward through many blocks, as a file's copy does, has the blocks after
// them decoded ahead on a few threads while it copies.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "image/BlockCodec.h"
#include "image/ReadAhead.h"
#include "image/SectorSource.h"

class CBlockCache {
 public:
  // Holds at most 16 blocks, or 1 MiB of them where that is more.
  explicit CBlockCache(uint32_t nBlockSize);
  // The decoded block, or null when it is not held.
  const unsigned char* Find(uint64_t nBlock);
  bool Holds(uint64_t nBlock) const { return m_index.count(nBlock) != 0; }
  // The buffer that is to hold nBlock, taken from the block used longest
  // ago; it counts as held only after Keep(nBlock).
  unsigned char* Claim(uint64_t nBlock);
  void Keep(uint64_t nBlock);

 private:
  struct CSlot {
    uint64_t nBlock = 0;
    bool bHeld = false;
    std::vector<unsigned char> data;
    // This slot's place in m_recency.
    std::list<size_t>::iterator place;
  };
  void Touch(size_t nSlot);

  uint32_t m_nBlockSize;
  std::vector<CSlot> m_slots;
  // Slot numbers, the one used last first.
  std::list<size_t> m_recency;
  std::unordered_map<uint64_t, size_t> m_index;
  size_t m_nClaimed = 0;
};

class CBlockedSource : public CSectorSource, protected CBlockCodec {
 public:
  CBlockedSource();
  ~CBlockedSource() override;
  uint32_t UnitSize() const override { return m_nUnitSize; }
  uint64_t UnitCount() const override { return m_nUnitCount; }
  uint64_t ByteCount() const override { return m_nByteCount; }
  CSourceRead Read(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) override;
  // The threads that decode ahead: by default a few, fewer than the
  // machine has; 0 decodes every block on the reader's thread.
  void SetReadAheadWorkers(unsigned nWorkers) { m_nWorkers = nWorkers; }

 protected:
  // nBlockSize is a multiple of nUnitSize.
  void SetShape(uint32_t nBlockSize, uint32_t nUnitSize, uint64_t nByteCount);
  uint32_t BlockSize() const { return m_nBlockSize; }
  // Ends the decoding ahead. The destructor of each source derived from
  // this one calls it first: no worker may expand a block of a source
  // whose members are going.
  void StopReadAhead() { m_pAhead.reset(); }

 private:
  const unsigned char* Block(uint64_t nBlock, SourceStatus& status);
  CReadAhead::CRun* RunHolding(uint64_t nBlock);
  CReadAhead::CRun* TakeRun(uint64_t nBlock);
  void NoteTaken(uint64_t nFrom, uint64_t nTo);
  bool TakenLately(uint64_t nBlock) const;
  const unsigned char* FromRun(CReadAhead::CRun& run, uint64_t nBlock, SourceStatus& status);
  SourceStatus Decode(uint64_t nBlock, unsigned char* pOut);
  CBlockDecoder* ReaderDecoder();
  void ZeroTail(uint64_t nBlock, unsigned char* pBlock) const;
  bool FollowWalk(uint64_t nFirstBlock, uint64_t nLastBlock, uint64_t& nAheadTo);
  void BeginWalk(uint64_t nFirstBlock);
  uint32_t RunBlocks() const;
  size_t AheadSlots() const;
  uint64_t AheadBlocks() const;
  void MakeReadAhead();
  void DecodeAheadOfWalk(uint64_t nBlock, uint64_t nAheadTo, bool bForward);
  bool AtHand(uint64_t nBlock) const;
  uint64_t SharedRun(uint64_t nFrom, uint64_t nTo, unsigned nShare) const;
  void DecodeBack(uint64_t nFrom, uint64_t nTo);
  uint64_t DecodeAhead(uint64_t nFrom, uint64_t nTo, uint64_t nRun, uint64_t nKeepFrom, uint64_t nKeepTo,
                       bool bSoon = true);
  bool FetchRun(size_t nSlot, uint64_t nFrom, uint64_t nTo, bool bSoon);

  uint32_t m_nBlockSize = 0;
  uint32_t m_nUnitSize = 0;
  uint64_t m_nUnitCount = 0;
  uint64_t m_nByteCount = 0;
  uint64_t m_nBlockCount = 0;
  std::unique_ptr<CBlockCache> m_pCache;
  // What the reader's thread decodes with.
  std::unique_ptr<CBlockDecoder> m_pDecoder;
  bool m_bDecoderMade = false;
  CStoredBlock m_stored;
  // The reader's walk: the block after the last one it read, and how many
  // blocks it has read in a row, each the one after the one before.
  uint64_t m_nWalkNext = 0;
  uint64_t m_nWalkRun = 0;
  // Where this walk and the one before it began, and the block before
  // which this one is expected to end (0 when no end is expected).
  uint64_t m_nWalkStart = 0;
  uint64_t m_nLastWalkStart = 0;
  uint64_t m_nWalkEnd = 0;
  // Whether the blocks of a walk whose end is expected, and those of the
  // walk expected after it, from m_nNextWalkStart, are yet to be queued.
  bool m_bWalkPredicted = false;
  uint64_t m_nNextWalkStart = 0;
  // The blocks the walks have stepped back through so far, each ending
  // where the one before it began.
  uint64_t m_nStepRun = 0;
  uint64_t m_nLastWalkLength = 0;
  // Blocks before this one were given to the read-ahead already.
  uint64_t m_nAheadEnd = 0;
  // The blocks before walks that step back, which they have queued.
  uint64_t m_nBackFrom = 0;
  uint64_t m_nBackTo = 0;
  unsigned m_nWorkers;
  std::unique_ptr<CReadAhead> m_pAhead;
  // The runs taken from the read-ahead last: the reader reads their blocks
  // from there, and the cache keeps those it decoded itself. A walk that
  // steps back ends in a run that the walks after it began in.
  std::array<CReadAhead::CRun, 16> m_runs;
  size_t m_nNextRun = 0;
  size_t m_nLastRun = 0;
  // The runs taken lately, by their first block and in the order taken.
  std::map<uint64_t, uint64_t> m_takenRuns;
  std::deque<std::pair<uint64_t, uint64_t>> m_takenOrder;
};

// The largest block any source decodes: what one damaged or hostile block
// can cost in memory and time.
constexpr uint32_t MAX_BLOCK_SIZE = 1u << 20;
