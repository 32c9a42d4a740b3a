// The volume descriptor set: the last primary or supplementary descriptor
// before the terminator is the one the tree is read from.
#include <cstring>

#include "plugin/FileISO.h"
#include "volume/Layout.h"

namespace {
// On a sound volume no two directories share a sector, so reading every
// directory visits each sector of the image at most once; twice leaves room
// for extents that claim more than they hold.
constexpr uint64_t DIRECTORY_READINGS = 2;
}  // namespace

// False when the block is cut short by the end of the image and is not the
// terminator, whose type byte alone ends the set.
bool CFileISO::ReadBlockAt(uint32_t nBlock, unsigned char* pBuffer) {
  std::memset(pBuffer, 0, BLOCK_SIZE);
  SeekBlock(nBlock);
  return Read(pBuffer, BLOCK_SIZE) == BLOCK_SIZE || pBuffer[VD_TYPE] == VD_TYPE_TERMINATOR;
}

namespace {

// The enhanced descriptor (type 2, file structure version 2) that
// genisoimage writes at -iso-level 4 holds a tree of 8-bit names; read as
// 16-bit characters they would all come out garbled.
int VolumeTypeOf(const unsigned char* pDescriptor) {
  const int nType = static_cast<signed char>(pDescriptor[VD_TYPE]);
  if (nType == VD_TYPE_SUPPLEMENTARY && pDescriptor[VD_VERSION] == VD_VERSION_ENHANCED) return VD_TYPE_PRIMARY;
  return nType;
}

}  // namespace

int CFileISO::ReadVolumeDescriptors() {
  if (!IsOpen()) return RESULT_OPEN_FAILED;
  unsigned char block[BLOCK_SIZE];
  uint32_t nBlock = m_nFirstDescriptor;
  // A set that runs into the end of the image would otherwise read zeros
  // (boot records) forever.
  if (!ReadBlockAt(nBlock++, block)) return RESULT_BAD_IMAGE;
  while (block[VD_TYPE] != VD_TYPE_TERMINATOR) {
    switch (block[VD_TYPE]) {
      case VD_TYPE_PRIMARY:
        std::memcpy(m_primaryDescriptor, block, BLOCK_SIZE);
        std::memcpy(m_descriptor, block, BLOCK_SIZE);
        break;
      case VD_TYPE_SUPPLEMENTARY: std::memcpy(m_descriptor, block, BLOCK_SIZE); break;
      case VD_TYPE_BOOT:
      case VD_TYPE_PARTITION: break;
      default: return RESULT_BAD_IMAGE;
    }
    if (!ReadBlockAt(nBlock++, block)) return RESULT_BAD_IMAGE;
  }
  m_nImageSize = Seek(0, CFile::end);
  m_nDirectoryBytesLeft = DIRECTORY_READINGS * m_nImageSize;
  unsigned char rootRecord[DR_BUFFER_SIZE] = {};
  std::memcpy(rootRecord, m_descriptor + VD_ROOT_RECORD, VD_ROOT_RECORD_LENGTH);
  m_nVolumeType = VolumeTypeOf(m_descriptor);
  m_pTree = new CTreeISO(rootRecord, m_nVolumeType);
  m_pTree->SetRootName(GetFileName().c_str());
  m_dirIndex.assign(1, m_pTree->GetRoot());
  return m_nVolumeType;
}
