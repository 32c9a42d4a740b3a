// A sector source whose file stores blocks of a fixed size, each decoded on
// its own (a CHD hunk, a CSO block, a stretch of ECM records). Reads go
// through a small cache of decoded blocks, so a reader that walks a
// directory sector by sector decodes each block once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "image/SectorSource.h"

class CBlockCache {
 public:
  // Holds at most 16 blocks, or 1 MiB of them where that is more.
  explicit CBlockCache(uint32_t nBlockSize);
  // The decoded block, or null when it is not held.
  const unsigned char* Find(uint64_t nBlock);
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

class CBlockedSource : public CSectorSource {
 public:
  uint32_t UnitSize() const override { return m_nUnitSize; }
  uint64_t UnitCount() const override { return m_nUnitCount; }
  uint64_t ByteCount() const override { return m_nByteCount; }
  CSourceRead Read(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) override;

 protected:
  // nBlockSize is a multiple of nUnitSize.
  void SetShape(uint32_t nBlockSize, uint32_t nUnitSize, uint64_t nByteCount);
  uint32_t BlockSize() const { return m_nBlockSize; }
  // Decodes block nBlock, of BlockSize() bytes, into pOut.
  virtual SourceStatus DecodeBlock(uint64_t nBlock, unsigned char* pOut) = 0;

 private:
  const unsigned char* Block(uint64_t nBlock, SourceStatus& status);

  uint32_t m_nBlockSize = 0;
  uint32_t m_nUnitSize = 0;
  uint64_t m_nUnitCount = 0;
  uint64_t m_nByteCount = 0;
  std::unique_ptr<CBlockCache> m_pCache;
};

// The largest block any source decodes: what one damaged or hostile block
// can cost in memory and time.
constexpr uint32_t MAX_BLOCK_SIZE = 1u << 20;
