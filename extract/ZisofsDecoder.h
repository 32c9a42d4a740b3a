// The inflation of a file stored in zisofs blocks: a 16-byte header with
// the magic, a table of block pointers (offsets into the stored bytes, one
// more than there are blocks), then each block deflated on its own by zlib,
// a block of zeros stored as nothing at all. Blocks come out one at a time,
// so that a file costs one block of memory whatever size it claims.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "iso9660/ZisofsEntry.h"

// Where the decoder finds the stored bytes.
class CStoredBytes {
 public:
  virtual ~CStoredBytes() = default;
  // Up to nCount bytes from nOffset on; fewer where the stored bytes end.
  virtual uint32_t ReadStored(uint64_t nOffset, unsigned char* pOut, uint32_t nCount) = 0;
};

struct CZisofsParameters {
  // What the file inflates to, as its directory record gives it.
  uint32_t nSize;
  uint8_t nBlockLog2;
  // The header's size in 4-byte words: the pointer table lies behind it.
  uint8_t nHeaderWords;
  // How many bytes are stored; no pointer may lead beyond them.
  uint64_t nStoredLength;
};

class CZisofsDecoder {
 public:
  CZisofsDecoder(CStoredBytes& stored, const CZisofsParameters& parameters);
  ~CZisofsDecoder();
  CZisofsDecoder(const CZisofsDecoder&) = delete;
  CZisofsDecoder& operator=(const CZisofsDecoder&) = delete;

  // Whether blocks are left to inflate.
  bool HasBlock() const { return m_nNext < m_nBlocks; }
  // The next block, its whole length inflated (the last one holds what is
  // left of the size); false when its pointers, its compressed data or the
  // header before the first one are damaged, or the stored bytes end
  // inside them. Nothing is left to inflate after that.
  bool NextBlock(const unsigned char** ppData, uint32_t* pnLength);

 private:
  bool HasMagic();
  bool ReadPointers(uint32_t nIndex, uint64_t* pnStart, uint64_t* pnEnd);
  bool Inflate(uint64_t nStart, uint64_t nEnd, uint32_t nLength);

  struct CStream;

  CStoredBytes& m_stored;
  CZisofsParameters m_parameters;
  uint32_t m_nBlocks;
  uint32_t m_nNext;
  std::vector<unsigned char> m_block;
  std::vector<unsigned char> m_input;
  std::unique_ptr<CStream> m_pStream;
};
