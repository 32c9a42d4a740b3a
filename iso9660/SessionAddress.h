// The disc address of a track whose sheet may not say where its session
// begins on the disc.
#pragma once

#include <cstdint>

class CDisc;

// The address among the sheet's, that plus the gap between sessions, and
// those that put the root directory in one of the 64 blocks after the
// descriptor set, that makes the root's own "." record name the block it is
// read from; the sheet's when none does. Leaves the image's disc address
// at the sheet's. *pbFound, when given, tells whether one did.
uint32_t FindSessionAddress(CDisc& disc, uint32_t nSheetAddress, bool* pbFound = nullptr);
