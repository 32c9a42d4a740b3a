/*
 * Builds volume images in memory as strings. Offsets come from UserDataOffset and the sector,
 * header and data sizes of the container kind, so these have to agree with the layout Wrap
 * produces. PutStream overwrites user data in an already wrapped image, while WriteWithPathTable
 * makes a plain one whose table depends on its own layout.
 */
#include "VolumeImages.h"

#include <gtest/gtest.h>

namespace torva_test {

uint32_t DataSizeOf(Container kind) { return kind == Container::RawMode2Form2 ? 2324 : 2048; }

namespace {

uint32_t SectorSizeOf(Container kind) {
  switch (kind) {
    case Container::Plain: return 2048;
    case Container::Headered: return 2049;
    default: return 2352;
  }
}

uint32_t HeaderSizeOf(Container kind) {
  switch (kind) {
    case Container::Plain: return 0;
    case Container::Headered: return 1;
    case Container::RawMode2Form1:
    case Container::RawMode2Form2: return 24;
    default: return 16;
  }
}

}  // namespace

std::string WrapNoisy(const std::string& plain, Container kind) {
  std::string wrapped = Wrap(plain, kind);
  const size_t nSector = SectorSizeOf(kind), nHeader = HeaderSizeOf(kind), nData = DataSizeOf(kind);
  for (size_t n = 0; n < (plain.size() + 2047) / 2048; ++n) {
    const size_t nSectorStart = UserDataOffset(kind, n) - nHeader;
    // The tail is 288 bytes in Mode 1, 280 in Mode 2 Form 1 and 4 in Form 2; plain and headered
    // sectors have none.
    for (size_t p = nSectorStart + nHeader + nData; p < nSectorStart + nSector; ++p) wrapped[p] = '\xEE';
    // The one-byte header of the headered container's sectors.
    if (kind == Container::Headered && n > 0) wrapped[nSectorStart] = '\xEE';
  }
  return wrapped;
}

// In Form 2 a stream of 3000 bytes puts 2324 into nBlock and 676 into the block behind it.
void PutStream(std::string& wrapped, Container kind, uint32_t nBlock, const std::string& stream) {
  const size_t nData = DataSizeOf(kind);
  for (size_t nDone = 0, n = nBlock; nDone < stream.size(); nDone += nData, ++n) {
    const std::string piece = stream.substr(nDone, nData);
    wrapped.replace(UserDataOffset(kind, n), piece.size(), piece);
  }
}

std::string WriteWithPathTable(IsoImage image, bool bJoliet,
                               const std::function<std::string(const IsoPlacement&)>& makeTable,
                               IsoPlacement* pPlacement) {
  // The table goes behind everything else, so that its size moves nothing.
  IsoPathTable& table = bJoliet ? image.jolietTable : image.primaryTable;
  table.block = 0;
  table.bytes = "";
  IsoPlacement first;
  WriteImage(image, &first);
  table.block = first.nBlocks;
  table.bytes = makeTable(first);
  IsoPlacement second;
  std::string bytes = WriteImage(image, &second);
  // makeTable saw only the first placement, so a directory that moved would leave the table naming
  // wrong blocks.
  EXPECT_EQ(first.dirExtents, second.dirExtents) << "the table moved the directories";
  if (pPlacement) *pPlacement = second;
  return bytes;
}

}  // namespace torva_test
