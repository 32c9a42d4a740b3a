#include "image/CsoSource.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "image/Decompress.h"

namespace {

constexpr uint32_t HEADER_SIZE = 24;
constexpr size_t SIZE_OFFSET = 8;
constexpr size_t BLOCK_SIZE_OFFSET = 16;
constexpr size_t VERSION_OFFSET = 20;
constexpr size_t SHIFT_OFFSET = 21;
constexpr uint32_t FLAG = 0x80000000u;
constexpr uint32_t MIN_BLOCK = 512;
// The unit a disc reads: a plain image's sector, or a smaller block.
constexpr uint32_t PLAIN_SECTOR = 2048;
// 512 GiB in 2 KiB blocks, and an index that one read takes.
constexpr uint64_t MAX_BLOCKS = uint64_t{1} << 28;

uint64_t PositionOf(uint32_t nEntry, unsigned nShift) { return uint64_t{nEntry & ~FLAG} << nShift; }

}  // namespace

SourceStatus CCsoSource::Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CCsoSource>& out) {
  std::unique_ptr<CCsoSource> pSource(new CCsoSource);
  pSource->m_pInput = std::move(pInput);
  const SourceStatus status = pSource->ReadStructure();
  if (status == SourceStatus::ok) out = std::move(pSource);
  return status;
}

SourceStatus CCsoSource::ReadStructure() {
  unsigned char head[HEADER_SIZE];
  if (m_pInput->Size() < HEADER_SIZE) return SourceStatus::notFormat;
  const SourceStatus status = m_pInput->ReadAt(0, head, HEADER_SIZE);
  if (status != SourceStatus::ok) return status;
  const bool bCso = std::memcmp(head, "CISO", 4) == 0;
  if (!bCso && std::memcmp(head, "ZISO", 4) != 0) return SourceStatus::notFormat;
  const unsigned nVersion = head[VERSION_OFFSET];
  if (nVersion > (bCso ? 2u : 1u)) return SourceStatus::unsupported;
  m_format = !bCso ? ZSO : nVersion == 2 ? CSO_V2 : CSO_V1;
  m_nShift = head[SHIFT_OFFSET];
  const uint64_t nBytes = ReadLE64(head, SIZE_OFFSET);
  const uint32_t nBlockSize = ReadLE32(head, BLOCK_SIZE_OFFSET);
  if (nBlockSize < MIN_BLOCK || nBlockSize > MAX_BLOCK_SIZE || (nBlockSize & (nBlockSize - 1)) != 0 || m_nShift > 31)
    return SourceStatus::damaged;
  SetShape(nBlockSize, std::min(nBlockSize, PLAIN_SECTOR), nBytes);
  return ReadIndex((nBytes + nBlockSize - 1) / nBlockSize);
}

std::string CCsoSource::Description() const {
  static const char* const NAMES[] = {"CSO version 1", "CSO version 2", "ZSO"};
  // Version 2 blocks are each deflated or LZ4 by their flag.
  static const char* const CODECS[] = {"deflate", "deflate lz4", "lz4"};
  return std::string(NAMES[m_format]) + ", " + std::to_string(BlockSize()) + "-byte blocks, " + CODECS[m_format];
}

SourceStatus CCsoSource::ReadIndex(uint64_t nBlocks) {
  // One entry a block and one for the end of the last; all in the file.
  const uint64_t nFileSize = m_pInput->Size();
  if (nBlocks + 1 > (nFileSize - HEADER_SIZE) / 4 || nBlocks >= MAX_BLOCKS) return SourceStatus::damaged;
  m_index.resize(nBlocks + 1);
  const SourceStatus status = m_pInput->ReadAt(HEADER_SIZE, m_index.data(), static_cast<uint32_t>(m_index.size() * 4));
  if (status != SourceStatus::ok) return status;
  for (uint32_t& nEntry : m_index) nEntry = ReadLE32(reinterpret_cast<const unsigned char*>(&nEntry), 0);
  const uint64_t nDataStart = HEADER_SIZE + m_index.size() * 4;
  if (PositionOf(m_index.front(), m_nShift) < nDataStart || PositionOf(m_index.back(), m_nShift) > nFileSize)
    return SourceStatus::damaged;
  for (size_t i = 0; i + 1 < m_index.size(); ++i)
    if (PositionOf(m_index[i + 1], m_nShift) < PositionOf(m_index[i], m_nShift)) return SourceStatus::damaged;
  return SourceStatus::ok;
}

// The bytes a block's stored form makes, by the format's rule for its
// flag and size; SIZE_MAX when they do not decode.
size_t CCsoSource::Expand(bool bFlagged, const CStoredBlock& stored, CRawInflater* pInflater,
                          unsigned char* pOut) const {
  const size_t nBlock = BlockSize();
  const unsigned char* pStored = stored.Data();
  const size_t nStored = stored.Size();
  bool bPlain = m_format == CSO_V2 ? !bFlagged && nStored >= nBlock : bFlagged;
  if (bPlain) {
    const size_t nTake = std::min(nStored, nBlock);
    std::memcpy(pOut, pStored, nTake);
    return nTake;
  }
  if (m_format == ZSO || (m_format == CSO_V2 && bFlagged)) return DecodeLz4Block(pStored, nStored, pOut, nBlock);
  return pInflater ? pInflater->InflateUpTo(pStored, nStored, pOut, nBlock)
                   : InflateRawUpTo(pStored, nStored, pOut, nBlock);
}

namespace {

// A thread's inflate state, kept from block to block.
class CCsoDecoder : public CBlockDecoder {
 public:
  CRawInflater inflater;
};

}  // namespace

std::unique_ptr<CBlockDecoder> CCsoSource::MakeDecoder() const {
  if (m_format == ZSO) return nullptr;
  return std::make_unique<CCsoDecoder>();
}

// Where block nBlock's stored bytes begin, and how many there are; false
// when more than a stored block and its padding, which is no block of this
// image. Alignment pads a block by less than 2^shift; however large the
// shift, a block costs at most twice the largest block in memory.
bool CCsoSource::StoredSpan(uint64_t nBlock, uint64_t& nStart, uint64_t& nStored) const {
  nStart = PositionOf(m_index[nBlock], m_nShift);
  nStored = PositionOf(m_index[nBlock + 1], m_nShift) - nStart;
  return nStored <= BlockSize() + std::min<uint64_t>(uint64_t{1} << m_nShift, MAX_BLOCK_SIZE);
}

SourceStatus CCsoSource::FetchBlock(uint64_t nBlock, CStoredBlock& stored) {
  uint64_t nStart = 0;
  uint64_t nStored = 0;
  stored.pShared = nullptr;
  if (!StoredSpan(nBlock, nStart, nStored)) return SourceStatus::damaged;
  stored.bytes.resize(nStored);
  return m_pInput->ReadAt(nStart, stored.bytes.data(), static_cast<uint32_t>(nStored));
}

// The blocks lie back to back in the file: one read takes them, up to twice
// what they decode to (padding of a large shift is no reason to hold more),
// and the thread that expands them makes it. Each block counts as a read of
// its own here, as the reader would make it, so that a test's failed read
// strikes the same block either way. A block too large to be one keeps its
// fault; the stretch ends before it, and the blocks after it are read one
// by one.
void CCsoSource::FetchBlocks(uint64_t nFirst, uint32_t nCount, CStoredRun& run) {
  const uint64_t nFrom = PositionOf(m_index[nFirst], m_nShift);
  const uint64_t nLimit = 2 * uint64_t{nCount} * BlockSize();
  uint64_t nStart = 0;
  uint64_t nStored = 0;
  uint32_t nWhole = 0;
  while (nWhole < nCount && StoredSpan(nFirst + nWhole, nStart, nStored) && nStart + nStored - nFrom <= nLimit) {
    run.status[nWhole] = m_pInput->NoteRead();
    ++nWhole;
  }
  run.nShared = nWhole;
  run.nSharedAt = nFrom;
  run.nSharedSize = PositionOf(m_index[nFirst + nWhole], m_nShift) - nFrom;
  for (uint32_t n = nWhole; n < nCount; ++n) run.status[n] = FetchBlock(nFirst + n, run.blocks[n]);
}

void CCsoSource::ReadShared(uint64_t nFirst, CStoredRun& run) const {
  if (run.nShared == 0) return;
  run.shared.resize(run.nSharedSize);
  const SourceStatus status =
      m_pInput->ReadShared(run.nSharedAt, run.shared.data(), static_cast<uint32_t>(run.nSharedSize));
  // A stretch that fails is read again block by block, so that the blocks
  // before the one at fault come whole, as they would one read a block.
  if (status != SourceStatus::ok) return ReadEachAlone(nFirst, run);
  for (uint32_t n = 0; n < run.nShared; ++n) {
    CStoredBlock& stored = run.blocks[n];
    const uint64_t nAt = PositionOf(m_index[nFirst + n], m_nShift) - run.nSharedAt;
    stored.pShared = run.shared.data() + nAt;
    stored.nShared = PositionOf(m_index[nFirst + n + 1], m_nShift) - run.nSharedAt - nAt;
  }
}

void CCsoSource::ReadEachAlone(uint64_t nFirst, CStoredRun& run) const {
  for (uint32_t n = 0; n < run.nShared; ++n) {
    CStoredBlock& stored = run.blocks[n];
    const uint64_t nStart = PositionOf(m_index[nFirst + n], m_nShift);
    stored.pShared = nullptr;
    stored.bytes.resize(PositionOf(m_index[nFirst + n + 1], m_nShift) - nStart);
    if (run.status[n] == SourceStatus::ok)
      run.status[n] = m_pInput->ReadShared(nStart, stored.bytes.data(), static_cast<uint32_t>(stored.bytes.size()));
  }
}

SourceStatus CCsoSource::ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                                     unsigned char* pOut) const {
  CRawInflater* pInflater = pDecoder ? &static_cast<CCsoDecoder*>(pDecoder)->inflater : nullptr;
  const size_t nMade = Expand((m_index[nBlock] & FLAG) != 0, stored, pInflater, pOut);
  // Every block is whole but the last, which may stop where the image does.
  const uint64_t nWanted = std::min<uint64_t>(BlockSize(), ByteCount() - nBlock * BlockSize());
  if (nMade == SIZE_MAX || nMade < nWanted) return SourceStatus::damaged;
  return SourceStatus::ok;
}
