#include "udf/Identifiers.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "udf/Layout.h"
#include "udf/Names.h"
#include "udf/Tag.h"

namespace udf {

CIdentifierReader::CIdentifierReader(CPartitions& partitions, const std::vector<CPiece>& pieces,
                                     std::vector<unsigned char>& blocks)
    : m_partitions(partitions),
      m_pieces(pieces),
      m_nPiece(0),
      m_nInPiece(0),
      m_bEnded(false),
      m_nBlocksPiece(0),
      m_nBlocksFrom(0),
      m_nBlocksFill(0),
      m_blocks(blocks) {
  m_blocks.resize(READ_BLOCKS * CONTAINER_BLOCK);
}

// A read is cut at the piece's end, so that nothing outside what the
// directory was granted is read; and at a block's end, so that the next
// read starts at a whole block.
bool CIdentifierReader::FillBlocks(const CPiece& piece) {
  const uint64_t nByte = uint64_t{piece.nBlock} * CONTAINER_BLOCK + piece.nOffset + m_nInPiece;
  const auto nToBlockEnd = static_cast<uint32_t>(m_blocks.size() - nByte % CONTAINER_BLOCK);
  const uint32_t nWanted = std::min(piece.nLength - m_nInPiece, nToBlockEnd);
  m_nBlocksPiece = m_nPiece;
  m_nBlocksFrom = m_nInPiece;
  m_nBlocksFill = m_partitions.ReadBytesExact(nByte, m_blocks.data(), nWanted);
  return m_nBlocksFill > 0;
}

bool CIdentifierReader::ReadStream(unsigned char* pOut, uint32_t nCount) {
  uint32_t nDone = 0;
  while (nDone < nCount) {
    if (m_nPiece >= m_pieces.size()) return false;
    const CPiece& piece = m_pieces[m_nPiece];
    // Identifiers are never in unrecorded space.
    if (piece.nKind != PIECE_DATA) return false;
    const bool bHeld =
        m_nBlocksPiece == m_nPiece && m_nInPiece >= m_nBlocksFrom && m_nInPiece - m_nBlocksFrom < m_nBlocksFill;
    if (!bHeld && !FillBlocks(piece)) return false;
    const uint32_t nAt = m_nInPiece - m_nBlocksFrom;
    const uint32_t nTake = std::min(nCount - nDone, m_nBlocksFill - nAt);
    std::memcpy(pOut + nDone, m_blocks.data() + nAt, nTake);
    nDone += nTake;
    m_nInPiece += nTake;
    if (m_nInPiece == piece.nLength) {
      ++m_nPiece;
      m_nInPiece = 0;
    }
  }
  return true;
}

bool CIdentifierReader::ReadOne(CIdentifier& identifier, bool* pbListed) {
  // The buffer only grows: an identifier is read over the one before.
  std::vector<unsigned char>& buffer = m_buffer;
  if (buffer.size() < FID_FIXED_SIZE) buffer.resize(FID_FIXED_SIZE);
  if (!ReadStream(buffer.data(), FID_FIXED_SIZE)) return false;
  if (!IsValidTag(buffer.data(), TAG_SIZE, TAG_FILE_IDENTIFIER)) return false;
  const uint16_t nIuLength = ReadLE16(buffer.data(), FID_IU_LENGTH);
  const uint8_t nNameLength = buffer[FID_NAME_LENGTH];
  // Each identifier is padded to a multiple of four bytes.
  const uint32_t nSize = (FID_FIXED_SIZE + nIuLength + nNameLength + 3u) & ~3u;
  if (buffer.size() < nSize) buffer.resize(nSize);
  if (!ReadStream(buffer.data() + FID_FIXED_SIZE, nSize - FID_FIXED_SIZE)) return false;
  if (!IsValidTag(buffer.data(), nSize, TAG_FILE_IDENTIFIER)) return false;
  identifier.nCharacteristics = buffer[FID_CHARACTERISTICS];
  identifier.icb =
      CLocation{ReadLE32(buffer.data(), FID_ICB + AD_POSITION), ReadLE16(buffer.data(), FID_ICB + LONG_AD_PARTITION)};
  identifier.nNameLength = DecodeOstaName(buffer.data() + FID_FIXED_SIZE + nIuLength, nNameLength, identifier.name,
                                          CNode::NAME_CAPACITY - 1);
  identifier.name[identifier.nNameLength] = 0;
  *pbListed = !(identifier.nCharacteristics & (FID_DELETED | FID_PARENT | FID_METADATA)) && identifier.nNameLength > 0;
  return true;
}

bool CIdentifierReader::Next(CIdentifier& identifier) {
  while (!m_bEnded) {
    bool bListed = false;
    if (!ReadOne(identifier, &bListed)) {
      m_bEnded = true;
      break;
    }
    if (bListed) return true;
  }
  return false;
}

}  // namespace udf
