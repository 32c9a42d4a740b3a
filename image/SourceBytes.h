// A sector source's units as the bytes a disc reads a track from: unit n
// starts at n times the unit size. A unit that does not decode ends a read
// where it begins, as the end of the image would; the units before it are
// read. A failing system read raises as a data file's read does.
#pragma once

#include <memory>
#include <vector>

#include "image/SectorBytes.h"
#include "image/SectorSource.h"

class CSourceBytes : public CSectorBytes {
 public:
  // Several tracks of one image may read the same source.
  explicit CSourceBytes(std::shared_ptr<CSectorSource> pSource);
  uint64_t Size() override { return m_pSource->ByteCount(); }
  uint32_t ReadAt(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) override;
  uint32_t ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) override;
  uint32_t ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                       unsigned char* pOut) override;

 private:
  uint32_t Read(uint64_t nPosition, unsigned char* pOut, uint32_t nCount);
  // Units from nFirst on into pOut: how many decoded.
  uint32_t ReadUnits(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut);

  std::shared_ptr<CSectorSource> m_pSource;
  // One unit, for reads that start or end inside one.
  std::vector<unsigned char> m_unit;
};
