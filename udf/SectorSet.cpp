#include "udf/SectorSet.h"

#include <algorithm>
#include <iterator>

namespace udf {

bool CSectorSet::Contains(uint64_t nSector) const {
  return std::any_of(m_runs.begin(), m_runs.end(), [nSector](const std::vector<uint64_t>& run) {
    return std::binary_search(run.begin(), run.end(), nSector);
  });
}

bool CSectorSet::Insert(uint64_t nSector) {
  if (Contains(nSector)) return false;
  m_runs.push_back({nSector});
  while (m_runs.size() > 1 && m_runs[m_runs.size() - 2].size() == m_runs.back().size()) {
    std::vector<uint64_t>& lower = m_runs[m_runs.size() - 2];
    const std::vector<uint64_t>& upper = m_runs.back();
    const auto nLower = static_cast<std::ptrdiff_t>(lower.size());
    lower.insert(lower.end(), upper.begin(), upper.end());
    std::inplace_merge(lower.begin(), lower.begin() + nLower, lower.end());
    m_runs.pop_back();
  }
  return true;
}

}  // namespace udf
