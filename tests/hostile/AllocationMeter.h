// What the process takes from operator new, counted by a replacement of the
// global operators linked into one suite: the bytes asked for in all and
// the most that were live at once, for checks that memory stays in
// proportion to the input without timing anything.
#pragma once

#include <cstdint>

namespace torva_test {

struct AllocationCount {
  uint64_t nAllocated = 0;  // bytes asked for since the last reset
  uint64_t nPeak = 0;       // most bytes live at once since then, above the live bytes at the reset
};

void ResetAllocationCount();
AllocationCount CountedAllocations();

}  // namespace torva_test
