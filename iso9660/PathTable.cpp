// The type L path table: every directory of the volume, hung under its
// parent right at opening, without reading any directory's records. A table
// that cannot be trusted gives way to the records themselves.
#include <cstring>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/IsoReader.h"
#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "tree/Allowance.h"

namespace {
// Parent numbers are 16-bit: writers wrap them beyond this many entries.
constexpr size_t MAX_TABLE_ENTRIES = 65535;
constexpr uint32_t NO_EXTENT = 0xFFFFFFFFu;
constexpr uint32_t ANY_PARENT = 0xFFFFFFFEu;
}  // namespace

int CIsoReader::BuildSkeleton(CTreeISO& tree) {
  // The path table holds only ISO names.
  if (m_bRockRidge) return BuildSkeletonFromRecords(tree);
  return ReadPathTable(tree, ReadLE32(m_descriptor, VD_PATH_TABLE_L), ReadLE32(m_descriptor, VD_PATH_TABLE_SIZE));
}

// Reads the table as one stream of user data: a piece that reaches the end
// of a block's user data goes on in the next block, past its tail and header.
uint32_t CIsoReader::ReadStream(unsigned char* pOut, uint32_t nCount, uint32_t& nBlock, uint32_t& nOffset) {
  uint32_t nDone = 0;
  while (nDone < nCount) {
    // A Form 2 sector of the table holds 2324 bytes of it.
    if (nBlock != m_nStreamBlock) {
      m_nStreamBlock = nBlock;
      m_nStreamForm = m_disc.StreamForm(nBlock);
      m_nStreamDataSize = m_disc.PieceDataSize(m_nStreamForm);
    }
    const uint32_t nTake = std::min(nCount - nDone, m_nStreamDataSize - nOffset);
    const uint32_t nRead = m_disc.ReadUserData(nBlock, nOffset, pOut + nDone, nTake, m_nStreamForm);
    nDone += nRead;
    nOffset += nTake;
    if (nOffset == m_nStreamDataSize) {
      ++nBlock;
      nOffset = 0;
    }
    if (nRead < nTake) break;
  }
  return nDone;
}

// Null with bEnd set when the table ends: at an identifier length of 0 or
// where the image ends. nParentRecord receives the extent that the
// directory's own parent record names.
CNode* CIsoReader::ReadPathTableRecord(uint32_t& nBlock, uint32_t& nOffset, uint64_t& nTaken, uint16_t& nParent,
                                       uint32_t& nParentRecord, bool& bEnd) {
  unsigned char fixed[PT_FIXED_SIZE] = {};
  const uint32_t nFixed = ReadStream(fixed, PT_FIXED_SIZE, nBlock, nOffset);
  const uint8_t nLength = fixed[PT_NAME_LENGTH];
  bEnd = nLength == 0 || nFixed < PT_FIXED_SIZE;
  if (bEnd) return nullptr;
  unsigned char identifier[256] = {};
  // Volume type 1 pads odd identifiers to an even length; Joliet tables as
  // this reader takes them carry no padding byte.
  const uint32_t nPadding = (m_nVolumeType == 1 && (nLength & 1)) ? 1 : 0;
  bEnd = ReadStream(identifier, nLength + nPadding, nBlock, nOffset) < nLength + nPadding;
  if (bEnd) return nullptr;
  nTaken += PT_FIXED_SIZE + nLength + nPadding;
  // The directory's own record and the parent record behind it.
  unsigned char head[DR_BUFFER_SIZE] = {};
  const uint32_t nExtent = ReadLE32(fixed, PT_EXTENT);
  const uint32_t nHeld = m_disc.ReadUserData(nExtent, 0, head, DR_BUFFER_SIZE);
  const uint32_t nSelf = head[DR_LENGTH];
  nParentRecord = nSelf != 0 && nSelf + DR_EXTENT + 4 <= DR_BUFFER_SIZE ? ReadLE32(head, nSelf + DR_EXTENT) : NO_EXTENT;
  // A directory past the end of a cut image cannot name its parent: the
  // table's word stands.
  if (nHeld == 0) nParentRecord = ANY_PARENT;
  nParent = ReadLE16(fixed, PT_PARENT);
  if (!IsOwnRecord(head)) {
    // Nothing of the directory is at its extent: it holds nothing, and its
    // record in its parent gives its date and flags once that is read.
    // One past the end of a cut image keeps a block's length until its
    // parent's record gives the real one: it is incomplete, not empty.
    m_unsettled.insert(nExtent);
    return MakePathTableNode(nLength, nHeld == 0 ? BLOCK_SIZE : 0, nExtent, identifier, nullptr, FLAG_DIRECTORY,
                             m_nVolumeType);
  }
  return MakePathTableNode(nLength, ReadLE32(head, DR_DATA_LENGTH), nExtent, identifier, head + DR_DATE, head[DR_FLAGS],
                           m_nVolumeType);
}

// The table's directories in table order, each parent before its children,
// with the index of each one's parent; false when the table is empty, cut
// short by a zero record or the end of the image, names a parent not read
// before, has more entries than its parent numbers can tell apart, or hangs
// a directory under a parent its own records do not name (wrapped numbers).
bool CIsoReader::ReadPathTableNodes(uint32_t nBlock, uint32_t nSize, std::vector<CNode*>& nodes,
                                    std::vector<uint32_t>& parents) {
  unsigned char root[PT_ROOT_RECORD_SIZE] = {};
  uint32_t nOffset = 0;
  if (nSize < PT_ROOT_RECORD_SIZE) return false;
  if (ReadStream(root, PT_ROOT_RECORD_SIZE, nBlock, nOffset) < PT_ROOT_RECORD_SIZE) return false;
  if (root[PT_NAME_LENGTH] != 1 && root[PT_NAME_LENGTH] != 2) return false;
  uint64_t nTaken = PT_ROOT_RECORD_SIZE;
  while (nTaken < nSize) {
    if (m_dirIndex.size() >= MAX_TABLE_ENTRIES) return false;
    uint16_t nParent = 0;
    uint32_t nParentRecord = NO_EXTENT;
    bool bEnd = false;
    CNode* pNode = ReadPathTableRecord(nBlock, nOffset, nTaken, nParent, nParentRecord, bEnd);
    if (bEnd) return false;
    nodes.push_back(pNode);
    if (nParent < 1 || nParent > m_dirIndex.size()) return false;
    // The root's children are not checked: the descriptor names the root,
    // and where its extent cannot be read the table still gives them.
    if (nParent > 1 && nParentRecord != ANY_PARENT && nParentRecord != m_dirIndex[nParent - 1u]->GetExtent())
      return false;
    parents.push_back(nParent - 1u);
    m_dirIndex.push_back(pNode);
  }
  return true;
}

int CIsoReader::ReadPathTable(CTreeISO& tree, uint32_t nBlock, uint32_t nSize) {
  std::vector<CNode*> nodes;
  std::vector<uint32_t> parents;
  bool bTrusted = false;
  try {
    bTrusted = ReadPathTableNodes(nBlock, nSize, nodes, parents);
  } catch (...) {
    for (CNode* pNode : nodes) delete pNode;
    throw;
  }
  if (!bTrusted) {
    for (CNode* pNode : nodes) delete pNode;
    m_dirIndex.resize(1);
    return BuildSkeletonFromRecords(tree);
  }
  // Linked only once the whole table has held, in table order, so that each
  // directory lists its subdirectories in the reverse of it.
  for (size_t n = 0; n < nodes.size(); ++n) tree.Insert(nodes[n], m_dirIndex[parents[n]]);
  return RESULT_OK;
}
