// The skeleton from the directory records: where the path table holds only
// ISO names (Rock Ridge) or cannot be trusted. Every directory's extent is
// read once, breadth first and without recursion, so any nesting fits the
// host's stack; files still wait for expansion.
#include <algorithm>
#include <cstring>
#include <string>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/IsoReader.h"
#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "iso9660/RockRidge.h"
#include "tree/Allowance.h"

namespace {

// Writers that keep ISO 9660's depth limit move deep directories here.
bool IsRelocationFolder(const CNode& node) {
  std::string name = node.GetNameAnsi();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "rr_moved" || name == ".rr_moved";
}

}  // namespace

int CIsoReader::BuildSkeletonFromRecords(CTreeISO& tree) {
  CNode* pRoot = tree.GetRoot();
  std::unordered_set<uint32_t> seen{pRoot->GetExtent()};
  std::vector<CNode*> pending{pRoot};
  std::vector<CNode*> emptyMoved;
  for (size_t n = 0; n < pending.size(); ++n) {
    CNode* pDirectory = pending[n];
    // The root's size, date and flags come from the descriptor, as they do
    // with the path table.
    if (n > 0 && !TakeOwnRecord(pDirectory)) continue;
    bool bOnlyMoved = true;
    ReadSubdirectories(tree, pDirectory, pending, seen, bOnlyMoved);
    if (m_bRockRidge && bOnlyMoved && pDirectory->GetParent() == pRoot && IsRelocationFolder(*pDirectory))
      emptyMoved.push_back(pDirectory);
  }
  // The relocation folder left holding nothing of its own is no part of the
  // volume as it was written.
  for (CNode* pMoved : emptyMoved)
    if (!pMoved->GetFirstChild()) tree.DeleteNode(pMoved);
  return RESULT_OK;
}

// A directory made from the record in its parent takes its size, date and
// flags from its own record, as the path table's directories do; false
// when that record does not show a directory, whose extent is then not
// read. One whose extent does not begin with its own record (an extent past
// the end of a cut image) keeps those of the record in its parent and holds
// nothing: false as well.
bool CIsoReader::TakeOwnRecord(CNode* pDirectory) {
  unsigned char own[DR_BUFFER_SIZE];
  if (!ReadOwnRecord(pDirectory->GetExtent(), own) || !IsOwnRecord(own)) {
    if (!m_disc.IsPastEnd(pDirectory->GetExtent())) pDirectory->SetDataLength(0);
    return false;
  }
  pDirectory->SetFlags(own[DR_FLAGS]);
  pDirectory->SetDate(own + DR_DATE);
  pDirectory->SetDataLength(pDirectory->IsDirectory() ? ReadLE32(own, DR_DATA_LENGTH) : 0);
  return pDirectory->IsDirectory() != 0;
}

// The directory node a record stands for, or null: a directory whose extent
// was read before (a loop, or a second way to one directory) is left out,
// and so is a relocated directory in the folder it was moved to. A CL record
// brings the moved directory back to its place, unless it points outside
// the image or at a directory already in the tree: an ancestor, itself.
CNode* CIsoReader::MakeSubdirectory(const unsigned char* pRecord, uint64_t nAt, std::unordered_set<uint32_t>& seen,
                                    bool& bHidden, bool& bEmpty) {
  bHidden = false;
  bEmpty = false;
  const bool bDirectory = (pRecord[DR_FLAGS] & FLAG_DIRECTORY) != 0;
  if (!bDirectory && !m_bRockRidge) return nullptr;
  const CRockRidgeRecord rockRidge = RockRidgeOf(pRecord, nAt, !bDirectory);
  uint32_t nExtent = ReadLE32(pRecord, DR_EXTENT);
  if (bDirectory && rockRidge.bRelocated) {
    bHidden = true;
    return nullptr;
  }
  if (!bDirectory) {
    if (!rockRidge.bChildLink) return nullptr;
    nExtent = rockRidge.nChildLink;
    if (m_disc.StoredBlocksFrom(nExtent) == 0) return nullptr;
  }
  // A directory of length 0 holds nothing, wherever its extent points.
  bEmpty = bDirectory && ReadLE32(pRecord, DR_DATA_LENGTH) == 0;
  if (!bEmpty && !seen.insert(nExtent).second) return nullptr;
  CNode* pNode = MakeRecordNode(pRecord, m_nVolumeType, m_bRockRidge ? &rockRidge : nullptr);
  pNode->SetExtent(nExtent);
  // A relocated directory's CL record is a file's.
  pNode->SetFlags(static_cast<uint8_t>((pRecord[DR_FLAGS] & FLAG_HIDDEN) | FLAG_DIRECTORY));
  return pNode;
}

void CIsoReader::ReadSubdirectories(CTreeISO& tree, CNode* pDirectory, std::vector<CNode*>& pending,
                                    std::unordered_set<uint32_t>& seen, bool& bOnlyMoved) {
  uint64_t nEnd = 0;
  uint64_t p = OpenExtent(pDirectory, nEnd);
  unsigned char record[DR_BUFFER_SIZE];
  while (const uint64_t nAdvance = m_allowance.IsWorkSpent() ? 0 : ReadRecord(p, nEnd, record)) {
    const uint64_t nAt = RecordStart(p, nAdvance, record);
    p += nAdvance;
    bool bHidden = false, bEmpty = false;
    CNode* pChild = MakeSubdirectory(record, nAt, seen, bHidden, bEmpty);
    if (!bHidden) bOnlyMoved = false;
    if (!pChild) continue;
    tree.Insert(pChild, pDirectory);
    if (!bEmpty) pending.push_back(pChild);
  }
}
