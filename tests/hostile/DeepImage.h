// An image of a chain of folders deeper than any real volume, for the
// hostile tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace torva_test {

// An image nDepth directories "D" deep, beyond what the 16-bit parent
// numbers of a path table can chain: its table is empty, so the records give
// the skeleton. Each directory holds a 4-byte file LEAF.TXT (all share one
// extent); the chain lies behind what the writer makes of the root.
std::string DeepImage(uint32_t nDepth);

}  // namespace torva_test
