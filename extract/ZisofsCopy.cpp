// The copy of a file stored compressed in zisofs blocks: each block is
// inflated in memory and written out. Never by the system's own copy, which
// would write the stored bytes. The host hears the same calls as for a
// stored file of the inflated size; a block that cannot be inflated is
// told like the end of the image inside the file, with the blocks before
// it on disk.
#include <algorithm>
#include <cstring>
#include <vector>

#include "extract/CopyPlan.h"
#include "extract/FileCopy.h"
#include "extract/ZisofsDecoder.h"
#include "image/Disc.h"
#include "platform/File.h"
#include "tree/Node.h"

namespace {

// Progress is counted in steps of this size, as for a stored file.
constexpr uint32_t STEP_SIZE = 2048;

// The stored bytes of a file, read across its pieces by their offset.
class CPieceBytes : public CStoredBytes {
 public:
  CPieceBytes(CDisc& disc, const std::vector<CPiece>& pieces) : m_disc(disc), m_pieces(pieces) {}

  uint64_t GetLength() const {
    uint64_t nLength = 0;
    for (const CPiece& piece : m_pieces) nLength += piece.nLength;
    return nLength;
  }

  uint32_t ReadStored(uint64_t nOffset, unsigned char* pOut, uint32_t nCount) override {
    uint32_t nDone = 0;
    uint64_t nPieceStart = 0;
    for (const CPiece& piece : m_pieces) {
      const uint64_t nPieceEnd = nPieceStart + piece.nLength;
      if (nDone < nCount && nOffset + nDone < nPieceEnd) {
        const uint64_t nInto = nOffset + nDone - nPieceStart;
        const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nCount - nDone, nPieceEnd - nOffset - nDone));
        const uint32_t nGot = ReadPiece(piece, nInto, pOut + nDone, nTake);
        nDone += nGot;
        if (nGot < nTake) break;
      }
      nPieceStart = nPieceEnd;
    }
    return nDone;
  }

 private:
  uint32_t ReadPiece(const CPiece& piece, uint64_t nInto, unsigned char* pOut, uint32_t nCount) {
    // Bytes that cannot be read end the stored data, as they end a copy.
    if (piece.nKind == PIECE_UNREADABLE) return 0;
    if (piece.nKind != PIECE_DATA) {
      std::memset(pOut, 0, nCount);
      return nCount;
    }
    const uint32_t nDataSize = m_disc.PieceDataSize(piece.nForm);
    const uint64_t nAt = piece.nOffset + nInto;
    return m_disc.ReadUserData(static_cast<uint32_t>(piece.nBlock + nAt / nDataSize),
                               static_cast<uint32_t>(nAt % nDataSize), pOut, nCount, piece.nForm);
  }

  CDisc& m_disc;
  const std::vector<CPiece>& m_pieces;
};

}  // namespace

void CFileCopy::CopyZisofs(CCopyCourse& course, const std::vector<CPiece>& pieces, const CNode& node) {
  CPieceBytes stored(m_disc, pieces);
  const CNode::CZisofs zisofs = node.GetZisofs();
  const auto nSize = static_cast<uint32_t>(course.GetTotal());
  CZisofsDecoder decoder(stored, CZisofsParameters{nSize, zisofs.nBlockLog2, zisofs.nHeaderWords, stored.GetLength()});
  course.BeginPiece(CPiece{0, nSize, 0, PIECE_DATA, 0}, STEP_SIZE);
  while (decoder.HasBlock()) {
    const unsigned char* pBlock = nullptr;
    uint32_t nBlock = 0;
    // A damaged block ends the file as a step that the image ended in, the
    // blocks before it handed to the system first.
    if (!decoder.NextBlock(&pBlock, &nBlock)) {
      m_bWriting = true;
      m_out.Flush();
      m_bWriting = false;
      CountStep(course, 0);
      return;
    }
    for (uint32_t nAt = 0; nAt < nBlock;) {
      const uint32_t nLength = course.StepLength();
      m_bWriting = true;
      std::memcpy(m_out.ReserveWrite(nLength), pBlock + nAt, nLength);
      m_out.CommitWrite(nLength);
      if (course.GetDone() + nLength == course.GetTotal()) m_out.Flush();
      m_bWriting = false;
      nAt += nLength;
      if (CountStep(course, nLength)) return;
    }
  }
}
