// How the exports tell a host what reading a sheet came to: the one place a
// SheetResult becomes an export's code, where the opening of a path hands
// its result to them (image/OpenLayout.cpp).
#pragma once

#include "image/SheetFiles.h"

// RESULT_OK, RESULT_OPEN_FAILED or RESULT_BAD_IMAGE; SHEET_NONE, which
// leaves the image to be read by its content, has no code of its own and
// gives RESULT_BAD_IMAGE.
int ResultOfSheet(SheetResult nSheet);
