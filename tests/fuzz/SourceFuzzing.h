// What the sector sources' fuzz targets share: the input opened as a
// source, and reads that must keep the interface's promises.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteInputs.h"
#include "image/SectorSource.h"

namespace source_fuzzing {

// Units read from each end of an opened source: what an image claims to
// hold costs a run no more than this.
constexpr uint64_t UNITS_READ = 96;

template <typename Source>
std::unique_ptr<Source> Open(const uint8_t* pData, size_t nSize) {
  std::unique_ptr<Source> pSource;
  const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
  if (Source::Open(std::make_unique<CMemoryInput>(bytes), pSource) != SourceStatus::ok) return nullptr;
  return pSource;
}

// A read reports how many units it filled, never more than asked, and
// fails past the end.
inline void ReadRange(CSectorSource& source, uint64_t nFirst, uint64_t nLast) {
  std::vector<unsigned char> buffer(3 * size_t{source.UnitSize()});
  for (uint64_t n = nFirst; n < nLast; n += 3) {
    const CSourceRead read = source.Read(n, 3, buffer.data());
    if (read.nUnits > 3 || (read.status == SourceStatus::ok) != (read.nUnits == 3)) std::abort();
    if (n + 3 > source.UnitCount() && read.status == SourceStatus::ok) std::abort();
  }
}

inline void ReadEnds(CSectorSource& source) {
  if (source.UnitSize() == 0 || source.UnitCount() * source.UnitSize() < source.ByteCount()) std::abort();
  const uint64_t nCount = source.UnitCount();
  ReadRange(source, 0, std::min(nCount, UNITS_READ));
  if (nCount > UNITS_READ) ReadRange(source, nCount - UNITS_READ, nCount + 2);
}

}  // namespace source_fuzzing
