// File identifier descriptors: the entries of a directory, read in order
// from the directory's pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/Node.h"
#include "tree/Piece.h"
#include "udf/Layout.h"
#include "udf/Partitions.h"

namespace udf {

struct CIdentifier {
  uint8_t nCharacteristics;
  CLocation icb;
  size_t nNameLength;
  char16_t name[CNode::NAME_CAPACITY];
};

class CIdentifierReader {
 public:
  // blocks is where the directory's bytes are read to, kept by the caller
  // from one directory to the next.
  CIdentifierReader(CPartitions& partitions, const std::vector<CPiece>& pieces, std::vector<unsigned char>& blocks);

  // The next identifier that names a file or directory of its own: deleted
  // ones, the parent's, stream entries and those without a name are passed
  // over. False at the directory's end and at a damaged identifier, which
  // ends the directory.
  bool Next(CIdentifier& identifier);

 private:
  // Directory bytes are fetched this many image blocks at a time, each
  // fetch read whole: most directories take one.
  static constexpr uint32_t READ_BLOCKS = 32;

  // Reads the next nCount bytes of the directory; false when it holds fewer.
  bool ReadStream(unsigned char* pOut, uint32_t nCount);
  // Fills the block buffer from the position in the piece in hand on, up to
  // the end of a block and no further than the piece; false when the image
  // holds nothing there.
  bool FillBlocks(const CPiece& piece);
  bool ReadOne(CIdentifier& identifier, bool* pbListed);

  CPartitions& m_partitions;
  const std::vector<CPiece>& m_pieces;
  size_t m_nPiece;
  uint32_t m_nInPiece;
  bool m_bEnded;
  std::vector<unsigned char> m_buffer;
  // Bytes of the piece in hand read ahead: [m_nBlocksFrom, + m_nBlocksFill)
  // of the piece m_nBlocksPiece.
  size_t m_nBlocksPiece;
  uint32_t m_nBlocksFrom;
  uint32_t m_nBlocksFill;
  std::vector<unsigned char>& m_blocks;
};

}  // namespace udf
