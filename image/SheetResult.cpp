/*
 * The switch has no default, so a value outside the enum also ends as RESULT_BAD_IMAGE.
 */
#include "image/SheetResult.h"

#include "torva.h"

int ResultOfSheet(SheetResult nSheet) {
  switch (nSheet) {
    case SHEET_OK: return RESULT_OK;
    case SHEET_OPEN_FAILED: return RESULT_OPEN_FAILED;
    case SHEET_NONE:
    case SHEET_BROKEN: break;
  }
  return RESULT_BAD_IMAGE;
}
