// A piece of a file as runs of sectors of one form. On a Mode 2 track that
// carries subheaders each sector gives what its own subheader says: 2048
// bytes in Form 1, 2324 in Form 2, so a file's bytes are the user data of
// its sectors in order, up to its size.
#pragma once

#include <cstdint>

#include "tree/Piece.h"

class CDisc;

class CFormRuns {
 public:
  CFormRuns(CDisc& disc, const CPiece& piece);
  // The next run into *pRun; false when the piece is done.
  bool Next(CPiece* pRun);

 private:
  static constexpr uint32_t FORMS_AHEAD = 1024;
  bool Refill();

  CDisc& m_disc;
  CPiece m_piece;
  // Split at all; a piece that is not passes as it is.
  bool m_bSplit;
  bool m_bDone = false;
  // A file CD-XA marks Form 2 spans the blocks its size rule counts; what
  // its Form 1 sectors leave of that size reads as zeros.
  bool m_bBounded = false;
  uint32_t m_nBlocksLeft = 0;
  uint8_t m_forms[FORMS_AHEAD] = {};
  uint32_t m_nForms = 0;
  uint32_t m_nAt = 0;
};
