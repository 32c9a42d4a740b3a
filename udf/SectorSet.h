// A set of sector numbers that costs eight bytes a member: sorted runs
// whose sizes are powers of two, two runs of one size merged into one, so
// that adding n members moves each of them log n times and a look-up
// searches at most one run per bit of n.
#pragma once

#include <cstdint>
#include <vector>

namespace udf {

class CSectorSet {
 public:
  // True when nSector was not a member before.
  bool Insert(uint64_t nSector);
  bool Contains(uint64_t nSector) const;

 private:
  // Largest first; each run sorted.
  std::vector<std::vector<uint64_t>> m_runs;
};

}  // namespace udf
