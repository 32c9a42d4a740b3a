// CSO (version 1 and 2) and ZSO images: an index of block positions, then
// each block deflated without a header, compressed as an LZ4 block, or
// stored as it is. The index is read at opening; each read decodes only
// the blocks it touches.
#pragma once

#include <memory>
#include <vector>

#include "image/BlockedSource.h"

class CRawInflater;

class CCsoSource : public CBlockedSource {
 public:
  enum Format { CSO_V1, CSO_V2, ZSO };

  // notFormat without either signature; unsupported for another version;
  // damaged for a block size that is no power of two from 512 bytes to
  // 1 MiB, an index outside the file or one that goes backwards.
  static SourceStatus Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CCsoSource>& out);
  ~CCsoSource() override { StopReadAhead(); }

  Format GetFormat() const { return m_format; }
  // "CSO version 1, 2048-byte blocks, deflate", "ZSO, 2048-byte blocks, lz4".
  std::string Description() const override;

 protected:
  SourceStatus FetchBlock(uint64_t nBlock, CStoredBlock& stored) override;
  void FetchBlocks(uint64_t nFirst, uint32_t nCount, CStoredRun& run) override;
  void ReadShared(uint64_t nFirst, CStoredRun& run) const override;
  SourceStatus ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                           unsigned char* pOut) const override;
  std::unique_ptr<CBlockDecoder> MakeDecoder() const override;

 private:
  void ReadEachAlone(uint64_t nFirst, CStoredRun& run) const;
  CCsoSource() = default;
  SourceStatus ReadStructure();
  SourceStatus ReadIndex(uint64_t nBlocks);
  size_t Expand(bool bFlagged, const CStoredBlock& stored, CRawInflater* pInflater, unsigned char* pOut) const;
  bool StoredSpan(uint64_t nBlock, uint64_t& nStart, uint64_t& nStored) const;

  std::unique_ptr<CByteInput> m_pInput;
  Format m_format = CSO_V1;
  unsigned m_nShift = 0;
  std::vector<uint32_t> m_index;
};
