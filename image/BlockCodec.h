// How a blocked source turns a block into bytes, in the two steps that let
// it decode ahead of a copy: reading what the container file stores of the
// block, which only the reader's thread does, and expanding that into the
// block, which any thread may do for any number of blocks at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/SectorSource.h"

// A block as the container file stores it.
struct CStoredBlock {
  // A stretch of the block stored in one form of the container's (ECM keeps
  // a block in several records): its form, and the bytes [nFrom, nTo) of
  // what that form makes.
  struct CPiece {
    uint8_t nForm;
    uint64_t nFrom;
    uint64_t nTo;
  };
  std::vector<unsigned char> bytes;
  std::vector<CPiece> pieces;
  // A block read in one read with the blocks beside it lies in their
  // shared buffer (CStoredRun), not in bytes.
  const unsigned char* pShared = nullptr;
  size_t nShared = 0;
  const unsigned char* Data() const { return pShared ? pShared : bytes.data(); }
  size_t Size() const { return pShared ? nShared : bytes.size(); }
};

// What the file stores of a run of consecutive blocks: each block's stored
// form and what reading it gave, and the buffer of those read in one read.
struct CStoredRun {
  std::vector<unsigned char> shared;
  std::vector<CStoredBlock> blocks;
  std::vector<SourceStatus> status;
  // The first nShared blocks lie in one stretch of the file, from nSharedAt
  // on, to be read into shared by the thread that expands them.
  uint32_t nShared = 0;
  uint64_t nSharedAt = 0;
  uint64_t nSharedSize = 0;
};

// What one thread needs to expand blocks beside their stored bytes: the
// state of its decompressors.
class CBlockDecoder {
 public:
  virtual ~CBlockDecoder() = default;
};

class CBlockCodec {
 public:
  // Reads what the file stores of block nBlock. Reader's thread only.
  virtual SourceStatus FetchBlock(uint64_t nBlock, CStoredBlock& stored) = 0;
  // Reads what the file stores of blocks [nFirst, nFirst + nCount) into the
  // run's first nCount blocks: one read a block, unless the container keeps
  // them back to back. Reader's thread only.
  virtual void FetchBlocks(uint64_t nFirst, uint32_t nCount, CStoredRun& run) {
    run.nShared = 0;
    for (uint32_t n = 0; n < nCount; ++n) run.status[n] = FetchBlock(nFirst + n, run.blocks[n]);
  }
  // Reads the stretch FetchBlocks left to the thread that expands the run,
  // which may be any; a read that fails is the fault of each block in it.
  virtual void ReadShared(uint64_t /*nFirst*/, CStoredRun& /*run*/) const {}
  // Makes block nBlock, of its full size, from what FetchBlock read; uses
  // nothing of the source that changes after opening, so several threads
  // may expand blocks at once, each with a decoder of its own.
  virtual SourceStatus ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                                   unsigned char* pOut) const = 0;
  // A decoder for one thread; null where expanding needs none.
  virtual std::unique_ptr<CBlockDecoder> MakeDecoder() const { return nullptr; }

 protected:
  ~CBlockCodec() = default;
};
