#include "extract/CopyPlan.h"

#include <algorithm>

#include "platform/FileIo.h"

namespace {

constexpr uint32_t PROGRESS_EVERY = 5;

}  // namespace

void CCopyCourse::BeginPiece(const CPiece& piece, uint32_t nDataSize) {
  m_nDataSize = nDataSize;
  m_nBlock = piece.nBlock + piece.nOffset / m_nDataSize;
  m_nOffset = piece.nOffset % m_nDataSize;
  m_nPieceLeft = piece.nLength;
}

uint64_t CCopyCourse::PieceBytesLeft() const { return std::min(m_nPieceLeft, m_nTotal - m_nDone); }

uint32_t CCopyCourse::StepLength() const {
  return static_cast<uint32_t>(std::min<uint64_t>(m_nDataSize - m_nOffset, PieceBytesLeft()));
}

CCopyCourse::Call CCopyCourse::Step(uint32_t nCopied) {
  const uint32_t nLength = StepLength();
  m_nDone += nCopied;
  if (m_nDone == m_nTotal) return END_CALL;
  if (nCopied < nLength) return NO_CALL;
  m_nPieceLeft -= nLength;
  m_nBlock += (m_nOffset + nLength) / m_nDataSize;
  m_nOffset = (m_nOffset + nLength) % m_nDataSize;
  if (m_nSteps++ % PROGRESS_EVERY != 0) return NO_CALL;
  m_nReported = m_nDone;
  return PROGRESS_CALL;
}

uint64_t CCopyCourse::RunLength(uint64_t nLimit) const {
  const uint64_t nLeft = PieceBytesLeft();
  const uint32_t nFirst = StepLength();
  if (nLeft <= std::max<uint64_t>(nLimit, nFirst)) return nLeft;
  return nFirst + (std::max<uint64_t>(nLimit, nFirst) - nFirst) / m_nDataSize * m_nDataSize;
}

uint64_t CCopyCourse::StepsIn(uint64_t nCopied) const {
  const uint32_t nFirst = StepLength();
  if (nCopied == 0) return 0;
  if (nCopied <= nFirst) return 1;
  return 1 + (nCopied - nFirst + m_nDataSize - 1) / m_nDataSize;
}

bool IsScattered(const CSectorLayout& layout, uint32_t nDataSize) {
  return layout.nHeaderSize + nDataSize <= layout.nSectorSize &&
         layout.nSectorSize - nDataSize <= platform::os::MAX_GAP;
}

bool IsContiguous(const CSectorLayout& layout, uint32_t nDataSize) {
  return layout.nHeaderSize == 0 && layout.nSectorSize == nDataSize && layout.nDataSize == nDataSize;
}
