/*
 * Serves byte ranges from a source that reads only whole units. The public reads all go through
 * Read, which returns fewer bytes than asked at the source's end or at a unit that does not
 * decode. Partial units pass through the shared m_unit, so calls on one object must not overlap.
 */
#include "image/SourceBytes.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

// m_unit is sized through m_pSource, which is declared and so set first; pSource is already moved
// from.
CSourceBytes::CSourceBytes(std::shared_ptr<CSectorSource> pSource)
    : m_pSource(std::move(pSource)), m_unit(m_pSource->UnitSize()) {}

uint32_t CSourceBytes::ReadUnits(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) {
  const CSourceRead read = m_pSource->Read(nFirst, nUnits, pOut);
  if (read.status == SourceStatus::readFailed) throw CFileException(CFileException::generic, 0);
  return read.nUnits;
}

uint32_t CSourceBytes::Read(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  const uint64_t nSize = m_pSource->ByteCount();
  if (nPosition >= nSize) return 0;
  nCount = static_cast<uint32_t>(std::min<uint64_t>(nCount, nSize - nPosition));
  const uint32_t nUnitSize = m_pSource->UnitSize();
  uint32_t nDone = 0;
  // With 2048-byte units, 5000 bytes from 3000 take 1096 from unit 1 through m_unit, unit 2
  // directly, then 1856 from unit 3.
  while (nDone < nCount) {
    const uint64_t nUnit = (nPosition + nDone) / nUnitSize;
    const uint32_t nSkip = static_cast<uint32_t>((nPosition + nDone) % nUnitSize);
    const uint32_t nLeft = nCount - nDone;
    if (nSkip == 0 && nLeft >= nUnitSize) {
      // Whole units go straight to the caller.
      const uint32_t nUnits = nLeft / nUnitSize;
      const uint32_t nRead = ReadUnits(nUnit, nUnits, pOut + nDone);
      nDone += nRead * nUnitSize;
      if (nRead < nUnits) break;
      continue;
    }
    if (ReadUnits(nUnit, 1, m_unit.data()) == 0) break;
    const uint32_t nTake = std::min(nLeft, nUnitSize - nSkip);
    std::memcpy(pOut + nDone, m_unit.data() + nSkip, nTake);
    nDone += nTake;
  }
  return nDone;
}

uint32_t CSourceBytes::ReadAt(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  return Read(nPosition, pOut, nCount);
}

uint32_t CSourceBytes::ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  return Read(nPosition, pOut, nCount);
}

uint32_t CSourceBytes::ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                                   unsigned char* pOut) {
  uint32_t nDone = 0;
  for (uint32_t n = 0; n < nCount; ++n) {
    // Widened before multiplying, as the offset of a late record can pass 32 bits.
    const uint32_t nRead = Read(nPosition + uint64_t{n} * nStride, pOut + nDone, nSize);
    nDone += nRead;
    // Going on after a short record would misplace the following ones in pOut.
    if (nRead < nSize) break;
  }
  return nDone;
}
