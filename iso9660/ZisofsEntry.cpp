#include "iso9660/ZisofsEntry.h"

#include <cstring>

#include "image/ByteOrder.h"
#include "iso9660/Layout.h"
#include "iso9660/SystemUse.h"
#include "tree/Node.h"

namespace {

constexpr uint8_t MIN_BLOCK_LOG2 = 15;
constexpr uint8_t MAX_BLOCK_LOG2 = 17;
// The header holds the magic, the size, its own size and the block size.
constexpr uint8_t MIN_HEADER_WORDS = 4;
constexpr unsigned char MAGIC[ZISOFS_MAGIC_SIZE] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};

}  // namespace

bool HasZisofsMagic(const unsigned char* pHeader) { return std::memcmp(pHeader, MAGIC, sizeof MAGIC) == 0; }

bool ReadZisofsEntry(const CSystemUseEntry& entry, CZisofsEntry* pZisofs) {
  if (!entry.Is("ZF") || entry.nDataLength < ZF_DATA_SIZE) return false;
  const unsigned char* p = entry.pData;
  if (p[ZF_ALGORITHM] != 'p' || p[ZF_ALGORITHM + 1] != 'z') return false;
  if (p[ZF_BLOCK_LOG2] < MIN_BLOCK_LOG2 || p[ZF_BLOCK_LOG2] > MAX_BLOCK_LOG2) return false;
  if (p[ZF_HEADER_WORDS] < MIN_HEADER_WORDS) return false;
  pZisofs->nSize = ReadLE32(p, ZF_SIZE);
  pZisofs->nHeaderWords = p[ZF_HEADER_WORDS];
  pZisofs->nBlockLog2 = p[ZF_BLOCK_LOG2];
  return true;
}

void ApplyZisofs(CNode& file, const CZisofsEntry& zisofs) {
  // A link or a special file holds no data to inflate, whatever it records.
  if (!file.IsDirectory() && !file.IsLink() && !file.IsSpecial())
    file.SetZisofs(zisofs.nSize, CNode::CZisofs{zisofs.nBlockLog2, zisofs.nHeaderWords});
}
