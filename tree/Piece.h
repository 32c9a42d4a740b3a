// A run of a file's bytes in the image. Extraction copies runs and knows
// nothing of the file system that described them.
#pragma once

#include <cstdint>

enum PieceKind : uint8_t {
  // Bytes of the image, from nOffset bytes into block nBlock's user data on.
  PIECE_DATA = 0,
  // Bytes that are allocated or sparse but never recorded: they read as zeros.
  PIECE_ZEROS = 1,
  // Bytes the volume gives the file that no descriptor places where the
  // image can be read: extraction reports them as lying past its end.
  PIECE_UNREADABLE = 2,
};

struct CPiece {
  uint32_t nBlock;
  uint32_t nLength;
  // Into the block's user data: data held inside a descriptor, or logical
  // blocks smaller than the container's.
  uint16_t nOffset;
  uint8_t nKind;
  // 2 for a run of Mode 2 Form 2 sectors, read 2324 bytes a block; 0 otherwise.
  uint8_t nForm;
};
static_assert(sizeof(CPiece) == 12, "pieces stay small: a file may have very many");
