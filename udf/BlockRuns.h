// Blocks read ahead in runs of adjacent sectors. A directory's files often
// have their entries side by side, a block each: read one by one, each
// costs a call to the system of its own, where one read takes the run.
#pragma once

#include <cstdint>
#include <vector>

namespace udf {

class CPartitions;

class CBlockRuns {
 public:
  // What one read ahead may hold in all.
  static constexpr uint32_t MAX_BYTES = 64u << 10;

  // Reads the runs of adjacent sectors among those given, no more than
  // nMaxSectors of them and MAX_BYTES in all, in place of what was held; a
  // sector that stands alone is left to be read by itself, through the
  // file's read windows, unless bAlone.
  void Fill(CPartitions& partitions, std::vector<uint64_t>& sectors, uint64_t nMaxSectors, bool bAlone);
  void Clear() { m_runs.clear(); }
  // The block of sector nSector when a run holds all of it, else null.
  const unsigned char* Find(uint64_t nSector) const;

 private:
  struct CRun {
    uint64_t nFirst;
    // Whole sectors read.
    uint32_t nCount;
    uint32_t nAt;
  };

  // Reads nCount sectors from nFirst on behind what is held.
  void ReadRun(CPartitions& partitions, uint64_t nFirst, uint32_t nCount);

  uint32_t m_nBlockSize = 0;
  std::vector<CRun> m_runs;
  std::vector<unsigned char> m_bytes;
};

}  // namespace udf
