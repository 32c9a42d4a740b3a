#include "extract/FormRuns.h"

#include <algorithm>

#include "image/Disc.h"
#include "image/Track.h"

CFormRuns::CFormRuns(CDisc& disc, const CPiece& piece) : m_disc(disc), m_piece(piece) {
  const bool bTrackForm = piece.nForm == FORM_TRACK || piece.nForm == FORM_2;
  m_bSplit = disc.IsBySubheader() && piece.nKind == PIECE_DATA && piece.nOffset == 0 && bTrackForm;
  if (m_bSplit && piece.nForm == FORM_2) {
    m_bBounded = true;
    m_nBlocksLeft = (piece.nLength + FORM2_DATA_SIZE - 1) / FORM2_DATA_SIZE;
  }
}

bool CFormRuns::Refill() {
  // No more blocks than what is left of the piece could fill, each giving
  // at least a Form 1 block's bytes.
  const uint64_t nFillable = (uint64_t{m_piece.nLength} + BLOCK_DATA_SIZE - 1) / BLOCK_DATA_SIZE;
  uint32_t nWanted = static_cast<uint32_t>(std::min<uint64_t>(FORMS_AHEAD, nFillable));
  if (m_bBounded) nWanted = std::min(nWanted, m_nBlocksLeft);
  m_nAt = 0;
  m_nForms = nWanted;
  const uint32_t nRead = m_disc.ReadForms(m_piece.nBlock, nWanted, m_forms);
  // Past the end of the image the copy meets the end itself.
  std::fill(m_forms + nRead, m_forms + nWanted, uint8_t{FORM_1});
  return nWanted > 0;
}

bool CFormRuns::Next(CPiece* pRun) {
  if (m_bDone || m_piece.nLength == 0) return false;
  if (!m_bSplit) {
    *pRun = m_piece;
    m_bDone = true;
    return true;
  }
  if (m_nAt == m_nForms && !Refill()) {
    *pRun = CPiece{0, m_piece.nLength, 0, PIECE_ZEROS, FORM_TRACK};
    m_bDone = true;
    return true;
  }
  const uint8_t nForm = m_forms[m_nAt] == FORM_2 ? FORM_2 : FORM_1;
  uint32_t nBlocks = 0;
  while (m_nAt < m_nForms && (m_forms[m_nAt] == FORM_2 ? FORM_2 : FORM_1) == nForm) {
    ++m_nAt;
    ++nBlocks;
  }
  const uint64_t nBytes = uint64_t{nBlocks} * m_disc.PieceDataSize(nForm);
  *pRun =
      CPiece{m_piece.nBlock, static_cast<uint32_t>(std::min<uint64_t>(nBytes, m_piece.nLength)), 0, PIECE_DATA, nForm};
  m_piece.nBlock += nBlocks;
  m_piece.nLength -= pRun->nLength;
  if (m_bBounded) m_nBlocksLeft -= nBlocks;
  return true;
}
