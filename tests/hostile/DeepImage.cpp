#include "DeepImage.h"

#include "HostileSupport.h"
#include "iso9660/Layout.h"
#include "support/ImageWriter.h"
#include "tree/Node.h"

namespace torva_test {

std::string DeepImage(uint32_t nDepth) {
  IsoImage image;
  image.root.children = {IsoDir("D")};
  image.root.children[0].extent = 0;
  image.primaryTable.recordSize = 0;
  IsoPlacement placement;
  WriteImage(image, &placement);
  const uint32_t nFirst = placement.nBlocks;
  image.root.children[0].extent = nFirst;
  std::string bytes = WriteImage(image, &placement);
  const uint32_t nLeaf = nFirst + nDepth;
  bytes.resize(static_cast<size_t>(nLeaf + 1) * BLOCK_SIZE, '\0');
  bytes.replace(static_cast<size_t>(nLeaf) * BLOCK_SIZE, 4, "leaf");
  for (uint32_t n = 0; n < nDepth; ++n) {
    const uint32_t nBlock = nFirst + n;
    std::string records = DirectoryRecord(nBlock, BLOCK_SIZE, FLAG_DIRECTORY, std::string(1, '\0')) +
                          DirectoryRecord(n == 0 ? placement.dirExtents.at("") : nBlock - 1, BLOCK_SIZE, FLAG_DIRECTORY,
                                          std::string(1, '\1')) +
                          DirectoryRecord(nLeaf, 4, 0, "LEAF.TXT;1");
    if (n + 1 < nDepth) records += DirectoryRecord(nBlock + 1, BLOCK_SIZE, FLAG_DIRECTORY, "D");
    bytes.replace(static_cast<size_t>(nBlock) * BLOCK_SIZE, records.size(), records);
  }
  return bytes;
}

}  // namespace torva_test
