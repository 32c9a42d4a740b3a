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
