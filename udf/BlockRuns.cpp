#include "udf/BlockRuns.h"

#include <algorithm>

#include "udf/Partitions.h"

namespace udf {

void CBlockRuns::Fill(CPartitions& partitions, std::vector<uint64_t>& sectors, uint64_t nMaxSectors, bool bAlone) {
  m_runs.clear();
  m_nBlockSize = partitions.GetBlockSize();
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  const uint64_t nLimit = std::min<uint64_t>(nMaxSectors, MAX_BYTES / m_nBlockSize);
  uint64_t nTaken = 0;
  for (size_t nFrom = 0; nFrom < sectors.size() && nTaken < nLimit;) {
    size_t nTo = nFrom + 1;
    while (nTo < sectors.size() && sectors[nTo] == sectors[nTo - 1] + 1) ++nTo;
    const auto nCount = static_cast<uint32_t>(std::min<uint64_t>(nTo - nFrom, nLimit - nTaken));
    if (nCount > 1 || (bAlone && nCount == 1)) {
      ReadRun(partitions, sectors[nFrom], nCount);
      nTaken += nCount;
    }
    nFrom = nTo;
  }
}

void CBlockRuns::ReadRun(CPartitions& partitions, uint64_t nFirst, uint32_t nCount) {
  const uint32_t nAt = m_runs.empty() ? 0 : m_runs.back().nAt + m_runs.back().nCount * m_nBlockSize;
  if (m_bytes.empty()) m_bytes.resize(MAX_BYTES);
  const uint32_t nRead = partitions.ReadBytesExact(nFirst * m_nBlockSize, m_bytes.data() + nAt, nCount * m_nBlockSize);
  // Where the image ends inside the run, the block it cuts short is read
  // by itself, as it would have been.
  const uint32_t nWhole = nRead / m_nBlockSize;
  if (nWhole > 0) m_runs.push_back(CRun{nFirst, nWhole, nAt});
}

const unsigned char* CBlockRuns::Find(uint64_t nSector) const {
  for (const CRun& run : m_runs)
    if (nSector >= run.nFirst && nSector - run.nFirst < run.nCount)
      return m_bytes.data() + run.nAt + (nSector - run.nFirst) * m_nBlockSize;
  return nullptr;
}

}  // namespace udf
