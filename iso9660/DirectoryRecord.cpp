// A directory's records, read once when the directory is expanded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/IsoReader.h"
#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "iso9660/RockRidge.h"
#include "iso9660/XaEntry.h"
#include "iso9660/ZisofsEntry.h"
#include "tree/Allowance.h"

bool CIsoReader::ReadOwnRecord(uint32_t nExtent, unsigned char* pRecord) {
  std::memset(pRecord, 0, DR_BUFFER_SIZE);
  const uint32_t nRead = m_disc.ReadUserData(nExtent, 0, pRecord, DR_BUFFER_SIZE);
  const uint32_t nLength = pRecord[DR_LENGTH];
  if (nRead < DR_HEAD_SIZE || nLength < DR_NAME + 1) return false;
  std::memset(pRecord + std::min(nLength, nRead), 0, DR_BUFFER_SIZE - std::min(nLength, nRead));
  return true;
}

bool IsOwnRecord(const unsigned char* pRecord) {
  return pRecord[DR_LENGTH] >= DR_NAME + 1 && pRecord[DR_NAME_LENGTH] == 1 && pRecord[DR_NAME] == 0;
}

// Positions in a directory's extent count bytes of user data: byte o of
// block b lies at b * GetDataSize() + o. The records of one block are
// taken from one read of it.
uint32_t CIsoReader::HoldBlock(uint32_t nBlock) {
  if (!m_bBlockHeld || m_nHeldBlock != nBlock) {
    m_bBlockHeld = false;
    m_nHeldBytes = m_disc.ReadUserData(nBlock, 0, m_heldBlock, m_disc.GetDataSize());
    m_nHeldBlock = nBlock;
    m_bBlockHeld = true;
  }
  return m_nHeldBytes;
}

uint64_t CIsoReader::ReadRecord(uint64_t nPosition, uint64_t nEnd, unsigned char* pRecord) {
  const uint32_t nDataSize = m_disc.GetDataSize();
  uint64_t p = nPosition;
  while (p < nEnd) {
    std::memset(pRecord, 0, DR_BUFFER_SIZE);
    const auto nBlock = static_cast<uint32_t>(p / nDataSize);
    const auto nOffset = static_cast<uint32_t>(p % nDataSize);
    const uint32_t nHeld = HoldBlock(nBlock);
    // Once the image has ended no further record can follow: a hostile
    // length of 4 GiB on a small image must not cost a read per sector.
    if (nOffset >= nHeld) return 0;
    const uint8_t nLength = m_heldBlock[nOffset];
    pRecord[DR_LENGTH] = nLength;
    if (nLength != 0) {
      uint32_t nRead = std::min<uint32_t>(nLength - 1u, nHeld - nOffset - 1);
      std::memcpy(pRecord + 1, m_heldBlock + nOffset + 1, nRead);
      // A record that runs over the end of its block goes on in the next.
      if (nRead < nLength - 1u && nHeld == nDataSize)
        nRead += m_disc.ReadUserData(nBlock + 1, 0, pRecord + 1 + nRead, nLength - 1u - nRead);
      // A length that cannot hold the fixed part and the identifier is no
      // record: taken as one, a block of 0x01 bytes would make a node per byte.
      if (nLength >= DR_NAME + pRecord[DR_NAME_LENGTH]) {
        // A record cut short by the end of the image keeps only what it has.
        pRecord[DR_LENGTH] = static_cast<unsigned char>(1 + nRead);
        return p + 1 + nRead - nPosition;
      }
    }
    // No record here: go on at the next block.
    p = (uint64_t{nBlock} + 1) * nDataSize;
  }
  return 0;
}

uint64_t CIsoReader::RecordStart(uint64_t nPosition, uint64_t nAdvance, const unsigned char* pRecord) {
  return nPosition + nAdvance - pRecord[DR_LENGTH];
}

// The skeleton reads the entries of every record, files among them, for
// their CL entries; what it found through continuation areas is kept for
// the file's expansion, so that no area is read twice for one record.
CRockRidgeRecord CIsoReader::RockRidgeOf(const unsigned char* pRecord, uint64_t nAt, bool bKeep) {
  if (!m_bRockRidge) return CRockRidgeRecord{};
  const auto it = m_keptRockRidge.find(nAt);
  if (it != m_keptRockRidge.end()) {
    CRockRidgeRecord kept = std::move(it->second);
    m_keptRockRidge.erase(it);
    return kept;
  }
  CRockRidgeRecord rockRidge = ReadRockRidge(m_disc, m_allowance, pRecord, m_nSuspSkip);
  if (bKeep && rockRidge.bContinued) m_keptRockRidge.emplace(nAt, rockRidge);
  return rockRidge;
}

CNode* CIsoReader::MakeNode(const unsigned char* pRecord, uint64_t nAt, CRockRidgeRecord* pRockRidge, CNameCut* pCut) {
  // Both readings below may meet a failing read of the image; every piece
  // of a multi-extent file takes its own form.
  CRockRidgeRecord rockRidge = RockRidgeOf(pRecord, nAt, false);
  std::unique_ptr<CNode> pNode(MakeRecordNode(pRecord, m_nVolumeType, m_bRockRidge ? &rockRidge : nullptr, pCut));
  ApplyXaForm(*pNode, pRecord, m_disc);
  if (pRockRidge) *pRockRidge = std::move(rockRidge);
  return pNode.release();
}

CNode* CIsoReader::ReadDirectoryRecord(uint64_t nPosition, uint64_t nEnd, uint64_t* pnAdvance) {
  unsigned char record[DR_BUFFER_SIZE];
  *pnAdvance = ReadRecord(nPosition, nEnd, record);
  return *pnAdvance ? MakeNode(record, RecordStart(nPosition, *pnAdvance, record), nullptr, nullptr) : nullptr;
}

// The record that stands for a directory moved elsewhere: the skeleton has
// put that directory here already.
bool CIsoReader::IsRelocatedHere(const std::unordered_set<uint32_t>& subdirectories,
                                 const CRockRidgeRecord& rockRidge) const {
  return rockRidge.bChildLink && subdirectories.count(rockRidge.nChildLink) != 0;
}

// Returns the next file node of the extent, joined with the further pieces
// of a multi-extent file: the records of one name that follow a record with
// flag bit 7, up to and with the first one without it. A compressed file's
// pieces are its stored bytes, all of them.
CNode* CIsoReader::NextFileRecord(const std::unordered_set<uint32_t>& subdirectories, uint64_t& nPosition,
                                  uint64_t nEnd, CNameCut* pCut) {
  unsigned char record[DR_BUFFER_SIZE];
  for (;;) {
    const uint64_t nAdvance = ReadRecord(nPosition, nEnd, record);
    const uint64_t nAt = RecordStart(nPosition, nAdvance, record);
    nPosition += nAdvance;
    if (nAdvance == 0) return nullptr;
    if (record[DR_FLAGS] & FLAG_DIRECTORY) {
      NoteDirectoryRecord(record);
      continue;
    }
    if (pCut) *pCut = CNameCut();
    CRockRidgeRecord rockRidge;
    std::unique_ptr<CNode> pNode(MakeNode(record, nAt, &rockRidge, pCut));
    if (IsRelocatedHere(subdirectories, rockRidge)) continue;
    uint8_t nFlags = pNode->GetFlags();
    while (nFlags & FLAG_MULTI_EXTENT) {
      const uint64_t nHere = nPosition;
      uint64_t nNext = 0;
      std::unique_ptr<CNode> pNext(ReadDirectoryRecord(nPosition, nEnd, &nNext));
      // A broken chain ends the file; the other record is read on its own.
      if (!pNext || pNext->IsDirectory() || !pNext->HasSameName(*pNode)) {
        nPosition = nHere;
        break;
      }
      nPosition += nNext;
      pNode->JoinPiece(*pNext);
      nFlags = pNext->GetFlags();
    }
    if (rockRidge.bZisofs) ApplyZisofs(*pNode, rockRidge.zisofs);
    return pNode.release();
  }
}

uint64_t CIsoReader::OpenExtent(const CNode* pDirectory, uint64_t& nEnd) {
  return OpenExtent(pDirectory->GetExtent(), pDirectory->GetDataLength(), nEnd);
}

uint64_t CIsoReader::OpenExtent(uint32_t nExtent, uint32_t nLength, uint64_t& nEnd) {
  // Each directory reads its blocks afresh: what another one held may
  // have been read long ago.
  m_bBlockHeld = false;
  // No more than the image holds and the tree's allowance gives.
  const uint64_t nStart = uint64_t{nExtent} * m_disc.GetDataSize();
  const uint64_t nWanted = std::min<uint64_t>(nLength / BLOCK_SIZE, m_disc.StoredBlocksFrom(nExtent));
  nEnd = nStart + m_allowance.ChargeBlocks(nWanted) * m_disc.GetDataSize();
  uint64_t p = nStart;
  // The first two records stand for the directory itself and its parent,
  // whatever they hold.
  unsigned char record[DR_BUFFER_SIZE];
  for (int i = 0; i < 2; ++i) p += ReadRecord(p, nEnd, record);
  return p;
}

// A directory of the path table whose extent does not begin with its own
// record (a length of 0, or an extent past the end of a cut image) takes
// its date and flags from its record in its parent, the only one it has:
// noted while the parent's records are read, given once they all are.
void CIsoReader::NoteDirectoryRecord(const unsigned char* pRecord) {
  const uint32_t nExtent = ReadLE32(pRecord, DR_EXTENT);
  if (m_unsettled.count(nExtent) == 0) return;
  CParentRecord& noted = m_settling[nExtent];
  noted.nLength = ReadLE32(pRecord, DR_DATA_LENGTH);
  noted.nFlags = pRecord[DR_FLAGS];
  std::memcpy(noted.date, pRecord + DR_DATE, sizeof noted.date);
}

void CIsoReader::SettleDirectories(CNode* pDirectory) {
  if (m_settling.empty()) return;
  for (CNode* pChild = pDirectory->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
    const auto noted = m_settling.find(pChild->GetExtent());
    if (!pChild->IsDirectory() || noted == m_settling.end()) continue;
    pChild->SetFlags(noted->second.nFlags);
    pChild->SetDate(noted->second.date);
    // One cut off by the end of the image keeps its size, which tells
    // extraction that it is incomplete; it holds nothing all the same.
    if (m_disc.IsPastEnd(noted->first)) pChild->SetDataLength(noted->second.nLength);
    m_unsettled.erase(noted->first);
  }
  m_settling.clear();
}

// Cutting the version off must not give two items of a folder one name:
// where it would, the names keep their versions. Names that meet only
// because a '?' became '~' are left as they are.
void CIsoReader::KeepVersionsApart(const CNode* pDirectory, const std::vector<std::pair<CNode*, CNameCut>>& cut) {
  bool bAnyVersion = false;
  std::unordered_set<const CNode*> changed;
  for (const auto& [pNode, name] : cut) {
    bAnyVersion = bAnyVersion || !name.version.empty();
    if (name.bQueryChanged) changed.insert(pNode);
  }
  if (!bAnyVersion) return;
  std::unordered_map<std::u16string, unsigned> counts;
  for (const CNode* pChild = pDirectory->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
    if (changed.count(pChild) == 0) ++counts[pChild->GetWideName()];
  for (const auto& [pNode, name] : cut) {
    if (name.version.empty() || name.bQueryChanged) continue;
    const std::u16string shown = pNode->GetWideName();
    if (counts[shown] < 2) continue;
    const std::u16string whole = shown + name.version;
    pNode->SetName(whole.data(), whole.size());
  }
}

// The directories the skeleton put here, by extent, are gathered once: a
// folder of records that each carry a CL entry costs a look-up each. Once
// the work allowance is spent (continuation areas without end) the rest of
// the directory is not read.
int CIsoReader::ExpandDirectory(CTreeISO& tree, CNode* pNode, uint32_t* pnTotalBytes) {
  std::unordered_set<uint32_t> subdirectories;
  if (m_bRockRidge)
    for (const CNode* pChild = pNode->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
      if (pChild->IsDirectory()) subdirectories.insert(pChild->GetExtent());
  uint64_t nEnd = 0;
  uint64_t p = OpenExtent(pNode, nEnd);
  int nCount = 0;
  std::vector<std::pair<CNode*, CNameCut>> cut;
  CNameCut name;
  while (CNode* pFile = m_allowance.IsWorkSpent() ? nullptr : NextFileRecord(subdirectories, p, nEnd, &name)) {
    if (m_bZisofsIndexed) ApplyPrimaryZisofs(*pFile);
    tree.Insert(pFile, pNode);
    ++nCount;
    *pnTotalBytes += static_cast<uint32_t>(pFile->GetFullLength());
    if (!name.version.empty() || name.bQueryChanged) cut.emplace_back(pFile, std::move(name));
  }
  SettleDirectories(pNode);
  KeepVersionsApart(pNode, cut);
  return nCount;
}
