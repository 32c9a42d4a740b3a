// The course of a file copy, the same whichever way the bytes travel. The
// copy through memory goes a step at a time, each step the user data of one
// block or the part of it that the piece and the file hold; the host hears
// of the progress after steps 1, 6, 11, ... and once more after the last.
// Where a piece's bytes lie one after another in the image file the system
// may copy a run of steps by itself; the steps are then counted off after
// the run, in the same order, with the same calls.
#pragma once

#include <cstdint>

#include "image/Track.h"
#include "tree/Piece.h"

class CCopyCourse {
 public:
  enum Call { NO_CALL, PROGRESS_CALL, END_CALL };

  explicit CCopyCourse(uint64_t nTotal) : m_nTotal(nTotal) {}

  // A piece begins; its blocks hold nDataSize bytes of user data each.
  void BeginPiece(const CPiece& piece, uint32_t nDataSize);
  // Whether the piece has bytes of the file left to copy.
  bool InPiece() const { return m_nPieceLeft > 0 && m_nDone < m_nTotal; }
  uint32_t GetBlock() const { return m_nBlock; }
  uint32_t GetOffset() const { return m_nOffset; }
  uint32_t StepLength() const;
  // The next step is done; what the host is to hear of it. nCopied short of
  // the step's length means that the image ended inside it.
  Call Step(uint32_t nCopied);
  uint64_t GetDone() const { return m_nDone; }
  uint64_t GetReported() const { return m_nReported; }
  uint64_t GetTotal() const { return m_nTotal; }

  // Bytes from the next step on that one run of the system's copy takes:
  // whole steps, no more than nLimit unless the first step is longer, and
  // no further than the piece.
  uint64_t RunLength(uint64_t nLimit) const;
  // Steps that a run of nCopied bytes from the next step on covers, the
  // last perhaps in part.
  uint64_t StepsIn(uint64_t nCopied) const;

 private:
  uint64_t PieceBytesLeft() const;

  uint64_t m_nTotal;
  uint32_t m_nDataSize = 0;
  uint64_t m_nDone = 0;
  uint64_t m_nReported = 0;
  uint32_t m_nSteps = 0;
  uint32_t m_nBlock = 0;
  uint32_t m_nOffset = 0;
  uint64_t m_nPieceLeft = 0;
};

// Whether the user data of consecutive blocks, nDataSize bytes each, lies
// in one stretch of a file whose sectors have this layout: each sector is
// its user data and nothing else (plain images).
bool IsContiguous(const CSectorLayout& layout, uint32_t nDataSize);
// Whether it lies in every sector between a header and a tail that one
// scattered read can step over (raw and headered images).
bool IsScattered(const CSectorLayout& layout, uint32_t nDataSize);
