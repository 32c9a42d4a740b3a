#include "extract/ZisofsDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"

namespace {

constexpr uint32_t POINTER_SIZE = 4;
// Compressed bytes go to zlib in pieces of this size: a pointer that claims
// gigabytes costs reads, never memory.
constexpr uint32_t INPUT_CHUNK = 16u << 10;

}  // namespace

struct CZisofsDecoder::CStream {
  z_stream z{};
  bool bReady = false;
  ~CStream() {
    if (bReady) inflateEnd(&z);
  }
};

CZisofsDecoder::CZisofsDecoder(CStoredBytes& stored, const CZisofsParameters& parameters)
    : m_stored(stored), m_parameters(parameters), m_nBlocks(0), m_nNext(0), m_pStream(std::make_unique<CStream>()) {
  const uint64_t nBlockSize = uint64_t{1} << parameters.nBlockLog2;
  m_nBlocks = static_cast<uint32_t>((uint64_t{parameters.nSize} + nBlockSize - 1) / nBlockSize);
  if (m_nBlocks > 0) m_block.resize(std::min<uint64_t>(nBlockSize, parameters.nSize));
}

CZisofsDecoder::~CZisofsDecoder() = default;

bool CZisofsDecoder::NextBlock(const unsigned char** ppData, uint32_t* pnLength) {
  const uint32_t nIndex = m_nNext;
  const uint64_t nBlockSize = uint64_t{1} << m_parameters.nBlockLog2;
  const auto nLength = static_cast<uint32_t>(std::min<uint64_t>(nBlockSize, m_parameters.nSize - nIndex * nBlockSize));
  // Whatever goes wrong, no later block is tried: the file ends here.
  m_nNext = m_nBlocks;
  uint64_t nStart = 0, nEnd = 0;
  if ((nIndex == 0 && !HasMagic()) || !ReadPointers(nIndex, &nStart, &nEnd)) return false;
  // A block stored as nothing is a block of zeros.
  if (nStart == nEnd)
    std::memset(m_block.data(), 0, nLength);
  else if (!Inflate(nStart, nEnd, nLength))
    return false;
  m_nNext = nIndex + 1;
  *ppData = m_block.data();
  *pnLength = nLength;
  return true;
}

bool CZisofsDecoder::HasMagic() {
  unsigned char magic[ZISOFS_MAGIC_SIZE];
  return m_stored.ReadStored(0, magic, sizeof magic) == sizeof magic && HasZisofsMagic(magic);
}

// The block's compressed bytes lie between its pointer and the next, behind
// the table and within the stored bytes.
bool CZisofsDecoder::ReadPointers(uint32_t nIndex, uint64_t* pnStart, uint64_t* pnEnd) {
  const uint64_t nTable = uint64_t{m_parameters.nHeaderWords} * POINTER_SIZE;
  const uint64_t nTableEnd = nTable + (uint64_t{m_nBlocks} + 1) * POINTER_SIZE;
  unsigned char pointers[2 * POINTER_SIZE];
  if (m_stored.ReadStored(nTable + uint64_t{nIndex} * POINTER_SIZE, pointers, sizeof pointers) != sizeof pointers)
    return false;
  *pnStart = ReadLE32(pointers, 0);
  *pnEnd = ReadLE32(pointers, POINTER_SIZE);
  return *pnStart >= nTableEnd && *pnStart <= *pnEnd && *pnEnd <= m_parameters.nStoredLength;
}

// One zlib stream that gives exactly nLength bytes. Bytes behind its end,
// up to the next block, are passed over.
bool CZisofsDecoder::Inflate(uint64_t nStart, uint64_t nEnd, uint32_t nLength) {
  CStream& stream = *m_pStream;
  if (!stream.bReady) {
    if (inflateInit(&stream.z) != Z_OK) return false;
    stream.bReady = true;
  } else if (inflateReset(&stream.z) != Z_OK) {
    return false;
  }
  if (m_input.empty()) m_input.resize(INPUT_CHUNK);
  stream.z.next_out = m_block.data();
  stream.z.avail_out = nLength;
  for (uint64_t nAt = nStart; nAt < nEnd;) {
    const auto nWant = static_cast<uint32_t>(std::min<uint64_t>(INPUT_CHUNK, nEnd - nAt));
    const uint32_t nGot = m_stored.ReadStored(nAt, m_input.data(), nWant);
    if (nGot < nWant) return false;
    nAt += nGot;
    stream.z.next_in = m_input.data();
    stream.z.avail_in = nGot;
    const int nStatus = inflate(&stream.z, Z_NO_FLUSH);
    if (nStatus == Z_STREAM_END) return stream.z.avail_out == 0;
    // Input left over with the block full: the stream holds more than one
    // block.
    if (nStatus != Z_OK || stream.z.avail_in != 0) return false;
  }
  return false;
}
