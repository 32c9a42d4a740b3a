// How the exports tell a host what reading a sheet came to.
#pragma once

#include "image/SheetFiles.h"

// RESULT_OK, RESULT_OPEN_FAILED or RESULT_BAD_IMAGE; SHEET_NONE, which
// leaves the image to be read by its content, has no code of its own and
// gives RESULT_BAD_IMAGE.
int ResultOfSheet(SheetResult nSheet);
