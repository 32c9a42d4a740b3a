// The volume descriptor set and the choice of the tree: a Joliet tree
// wherever it stands in the set, else a primary tree with Rock Ridge, else
// the last primary or enhanced descriptor; on POSIX systems the primary
// tree with Rock Ridge comes before Joliet.
#include <cstring>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/IsoReader.h"
#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "iso9660/RockRidge.h"
#include "platform/UnixAttributes.h"
#include "tree/Allowance.h"

CIsoReader::CIsoReader(CDisc& disc, CAllowance& allowance)
    : m_disc(disc),
      m_allowance(allowance),
      m_nVolumeType(1),
      m_bRockRidge(false),
      m_nSuspSkip(0),
      m_bPrimaryRockRidge(false),
      m_bZisofsIndexed(false) {
  std::memset(m_descriptor, 0, sizeof m_descriptor);
  std::memset(m_primaryDescriptor, 0, sizeof m_primaryDescriptor);
}

// False when the block is cut short by the end of the image and is not the
// terminator, whose type byte alone ends the set.
bool CIsoReader::ReadBlockAt(uint32_t nBlock, unsigned char* pBuffer) {
  std::memset(pBuffer, 0, BLOCK_SIZE);
  return m_disc.ReadUserData(nBlock, 0, pBuffer, BLOCK_SIZE) == BLOCK_SIZE || pBuffer[VD_TYPE] == VD_TYPE_TERMINATOR;
}

namespace {

// Only the escape sequences make a supplementary descriptor's names 16-bit:
// the enhanced descriptor (type 2, version 2) of -iso-level 4 holds 8-bit
// names, and writers put it before or behind the Joliet one.
bool NamesUcs2(const unsigned char* pDescriptor) {
  const unsigned char* pEscapes = pDescriptor + VD_ESCAPES;
  for (uint32_t n = 0; n + 3 <= VD_ESCAPES_LENGTH; ++n)
    if (pEscapes[n] == '%' && pEscapes[n + 1] == '/' &&
        (pEscapes[n + 2] == '@' || pEscapes[n + 2] == 'C' || pEscapes[n + 2] == 'E'))
      return true;
  return false;
}

}  // namespace

int CIsoReader::ReadDescriptors() {
  unsigned char block[BLOCK_SIZE];
  unsigned char joliet[BLOCK_SIZE];
  unsigned char last[BLOCK_SIZE];
  bool bJoliet = false, bAny = false;
  uint32_t nBlock = m_disc.GetFirstDescriptor();
  // A set that runs into the end of the image would otherwise read zeros
  // (boot records) forever.
  if (!ReadBlockAt(nBlock++, block)) return RESULT_BAD_IMAGE;
  while (block[VD_TYPE] != VD_TYPE_TERMINATOR) {
    switch (block[VD_TYPE]) {
      case VD_TYPE_PRIMARY: std::memcpy(m_primaryDescriptor, block, BLOCK_SIZE); [[fallthrough]];
      case VD_TYPE_SUPPLEMENTARY:
        if (block[VD_TYPE] == VD_TYPE_SUPPLEMENTARY && NamesUcs2(block)) {
          std::memcpy(joliet, block, BLOCK_SIZE);
          bJoliet = true;
        }
        std::memcpy(last, block, BLOCK_SIZE);
        bAny = true;
        break;
      case VD_TYPE_BOOT:
      case VD_TYPE_PARTITION: break;
      default: return RESULT_BAD_IMAGE;
    }
    if (!ReadBlockAt(nBlock++, block)) return RESULT_BAD_IMAGE;
  }
  if (bAny)
    ChooseDescriptor(bJoliet ? joliet : nullptr, last);
  else
    m_nVolumeType = 0;
  return m_nVolumeType;
}

bool CIsoReader::PrimaryHasRockRidge() {
  unsigned char rootSelf[DR_BUFFER_SIZE];
  return m_primaryDescriptor[VD_TYPE] == VD_TYPE_PRIMARY &&
         ReadOwnRecord(ReadLE32(m_primaryDescriptor, VD_ROOT_RECORD + DR_EXTENT), rootSelf) &&
         FindRockRidge(m_disc, m_allowance, rootSelf, &m_nSuspSkip);
}

void CIsoReader::ChooseDescriptor(const unsigned char* pJoliet, const unsigned char* pLast) {
  // The Rock Ridge names are the volume's real ones: its primary tree wins
  // over an enhanced tree of 8-bit names behind it, and on a POSIX system,
  // whose own readers show it first, over Joliet too (only it has the full
  // names, the modes and the links). Windows reads Joliet first.
  const bool bRockRidge = (!pJoliet || platform::KEEPS_UNIX_ATTRIBUTES) && PrimaryHasRockRidge();
  if (pJoliet && !(bRockRidge && platform::KEEPS_UNIX_ATTRIBUTES)) {
    std::memcpy(m_descriptor, pJoliet, BLOCK_SIZE);
    m_nVolumeType = 2;
    // Only Rock Ridge tells which files are stored compressed. Its records'
    // skip is taken as the primary tree's would be.
    m_bPrimaryRockRidge = !platform::KEEPS_UNIX_ATTRIBUTES && PrimaryHasRockRidge();
    return;
  }
  m_nVolumeType = 1;
  m_bRockRidge = bRockRidge;
  std::memcpy(m_descriptor, bRockRidge ? m_primaryDescriptor : pLast, BLOCK_SIZE);
}

CNode* CIsoReader::MakeRoot() {
  unsigned char rootRecord[DR_BUFFER_SIZE] = {};
  std::memcpy(rootRecord, m_descriptor + VD_ROOT_RECORD, VD_ROOT_RECORD_LENGTH);
  CNode* pRoot = MakeRecordNode(rootRecord, m_nVolumeType);
  m_dirIndex.assign(1, pRoot);
  return pRoot;
}
