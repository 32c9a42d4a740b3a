// A run of a file's bytes in the image. Extraction copies runs and knows
// nothing of the file system that described them.
#pragma once

#include <cstdint>

#include "image/Track.h"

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
  // How many bytes of user data each block gives, see PieceForm.
  uint8_t nForm;
};
static_assert(sizeof(CPiece) == 12, "pieces stay small: a file may have very many");
