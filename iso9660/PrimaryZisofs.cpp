// Files stored compressed where the Joliet tree is shown: their Joliet
// records carry no ZF entry, their primary records with Rock Ridge do, and
// both name the same extent. Listing reads nothing for this. Before a file
// is extracted, the first bytes its copy is about to read are looked at
// for the zisofs header; the first file that has it has the primary tree's
// records read once, for the extents of every compressed file. From then
// on each Joliet file takes its ZF entry by its extent, those listed
// already and those listed later, and no more bytes are looked at.
#include <unordered_set>
#include <vector>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/IsoReader.h"
#include "iso9660/Layout.h"
#include "iso9660/RockRidge.h"
#include "tree/Allowance.h"

namespace {

// A stored file holds at least its header and the two pointers of a block.
constexpr uint64_t MIN_STORED_LENGTH = 24;

}  // namespace

void CIsoReader::PrepareExtraction(CNode& file) {
  if (!m_bZisofsIndexed) {
    unsigned char header[ZISOFS_MAGIC_SIZE];
    if (!MayBeZisofs(file) || m_disc.PeekUserData(file.GetExtent(), header, sizeof header) != sizeof header ||
        !HasZisofsMagic(header))
      return;
    IndexPrimaryZisofs(file);
  }
  ApplyPrimaryZisofs(file);
}

bool CIsoReader::MayBeZisofs(const CNode& file) const {
  return m_bPrimaryRockRidge && !file.IsDirectory() && !file.IsZisofs() && file.GetFullLength() >= MIN_STORED_LENGTH;
}

void CIsoReader::ApplyPrimaryZisofs(CNode& file) const {
  if (file.IsDirectory() || file.IsZisofs() || file.IsOutsideReader()) return;
  const auto found = m_primaryZisofs.find(file.GetExtent());
  if (found != m_primaryZisofs.end() && file.GetFullLength() == found->second.nStoredLength)
    ApplyZisofs(file, found->second.zisofs);
}

// Every directory of the primary tree once, relocated ones included, within
// the tree's allowance for directory reading; then the files listed so far,
// all in the tree that holds listed.
void CIsoReader::IndexPrimaryZisofs(const CNode& listed) {
  m_bZisofsIndexed = true;
  const unsigned char* pRoot = m_primaryDescriptor + VD_ROOT_RECORD;
  std::vector<CPrimaryExtent> pending{{ReadLE32(pRoot, DR_EXTENT), ReadLE32(pRoot, DR_DATA_LENGTH)}};
  std::unordered_set<uint32_t> seen{pending[0].nBlock};
  while (!pending.empty()) {
    const CPrimaryExtent directory = pending.back();
    pending.pop_back();
    ReadPrimaryDirectory(directory, pending, seen);
  }
  if (m_primaryZisofs.empty()) return;
  CNode* pTop = const_cast<CNode*>(&listed);
  while (pTop->GetParent()) pTop = pTop->GetParent();
  std::vector<CNode*> nodes{pTop};
  while (!nodes.empty()) {
    CNode* pNode = nodes.back();
    nodes.pop_back();
    ApplyPrimaryZisofs(*pNode);
    for (CNode* pChild = pNode->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) nodes.push_back(pChild);
  }
}

// The ZF entries of a directory's files, and the directories in it not
// seen before.
void CIsoReader::ReadPrimaryDirectory(const CPrimaryExtent& directory, std::vector<CPrimaryExtent>& pending,
                                      std::unordered_set<uint32_t>& seen) {
  uint64_t nEnd = 0;
  uint64_t p = OpenExtent(directory.nBlock, directory.nLength, nEnd);
  unsigned char record[DR_BUFFER_SIZE];
  while (const uint64_t nAdvance = m_allowance.IsWorkSpent() ? 0 : ReadRecord(p, nEnd, record)) {
    p += nAdvance;
    const uint32_t nExtent = ReadLE32(record, DR_EXTENT);
    if (record[DR_FLAGS] & FLAG_DIRECTORY) {
      if (seen.insert(nExtent).second) pending.push_back({nExtent, ReadLE32(record, DR_DATA_LENGTH)});
      continue;
    }
    const CRockRidgeRecord rockRidge = ReadRockRidge(m_disc, m_allowance, record, m_nSuspSkip);
    if (rockRidge.bZisofs)
      m_primaryZisofs.emplace(nExtent, CPrimaryZisofs{rockRidge.zisofs, ReadLE32(record, DR_DATA_LENGTH)});
  }
}
