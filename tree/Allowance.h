// What the readers of one volume may spend on a hostile image. Directories
// whose extents overlap (thousands of path table entries naming one extent
// of 4 GiB) would make nodes without bound from a small image: every block
// a directory or an entry visits is charged to the directory allowance, and
// work that reads no directory block but that an image could multiply
// (steps of an allocation walk, pieces kept, continuation areas) to the
// work allowance. Both are in proportion to the image; once either falls
// short of a charge, readers read no further, as though the directory in
// hand ended there.
#pragma once

#include <algorithm>
#include <cstdint>

class CAllowance {
 public:
  // On a sound volume no two directories, entries or continuation areas
  // share a sector, so reading all of them visits each sector of the image
  // at most once; twice leaves room for extents that claim more than they
  // hold. A step of an allocation walk costs the piece it may keep (12
  // bytes, where a sound volume spends a descriptor of at least 8 inside an
  // entry), a continuation area its length.
  static constexpr uint64_t READINGS = 2;

  CAllowance() = default;
  CAllowance(uint64_t nImageBlocks, uint64_t nImageBytes)
      : m_nBlocksLeft(READINGS * nImageBlocks), m_nWorkLeft(READINGS * nImageBytes) {}

  // Blocks of the nWanted a directory may read: all of them, or what is
  // left once the allowance falls short.
  uint64_t ChargeBlocks(uint64_t nWanted) {
    const uint64_t nGranted = std::min(nWanted, m_nBlocksLeft);
    if (nGranted < nWanted) m_bDirectoriesSpent = true;
    m_nBlocksLeft -= nGranted;
    return nGranted;
  }
  // False, and nothing more granted, once the work allowance is spent.
  bool ChargeWork(uint64_t nUnits) {
    if (nUnits > m_nWorkLeft) {
      m_bWorkSpent = true;
      m_nWorkLeft = 0;
      return false;
    }
    m_nWorkLeft -= nUnits;
    return true;
  }
  uint64_t GetBlocksLeft() const { return m_nBlocksLeft; }
  bool IsSpent() const { return m_bDirectoriesSpent || m_bWorkSpent; }
  bool IsWorkSpent() const { return m_bWorkSpent; }

 private:
  uint64_t m_nBlocksLeft = 0;
  uint64_t m_nWorkLeft = 0;
  bool m_bDirectoriesSpent = false;
  bool m_bWorkSpent = false;
};
