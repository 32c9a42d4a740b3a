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

// FORM_TRACK reads blocks as their track holds them: Mode 2 sectors that
// carry subheaders each by its own. FORM_1 and FORM_2 are runs of Mode 2
// sectors of one form, 2048 and 2324 bytes a block; a reader marks a file
// that CD-XA records as Form 2 with FORM_2.
enum PieceForm : uint8_t {
  FORM_TRACK = 0,
  FORM_1 = 1,
  FORM_2 = 2,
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
