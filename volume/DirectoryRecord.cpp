// A directory's records, read once when the directory is expanded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "plugin/FileISO.h"
#include "volume/Layout.h"

CNode* CFileISO::ReadDirectoryRecord(uint64_t nPosition, uint64_t nEnd, uint64_t* pnAdvance) {
  unsigned char record[DR_BUFFER_SIZE];
  uint64_t p = nPosition;
  *pnAdvance = 0;
  while (p < nEnd) {
    std::memset(record, 0, sizeof record);
    Seek(static_cast<int64_t>(p), CFile::begin);
    // Once the image has ended no further record can follow: a hostile
    // length of 4 GiB on a small image must not cost a read per sector.
    if (Read(record, 1) == 0) return nullptr;
    const uint8_t nLength = record[DR_LENGTH];
    if (nLength != 0 && !IsOutsideUserData(p)) {
      const uint32_t nRead = Read(record + 1, nLength - 1u);
      *pnAdvance = p + 1 + nRead - nPosition;
      return new CNode(record, m_nVolumeType);
    }
    // No record here: go on at the next user data, that of this sector when
    // p lies in its header, else that of the next sector.
    const uint64_t nOffset = (p - m_nImageOffset) % m_nSectorSize;
    if (nOffset < m_nHeaderSize)
      p += m_nHeaderSize - nOffset;
    else
      p = NextBlockOf(p) * m_nSectorSize + m_nHeaderSize + m_nImageOffset;
  }
  return nullptr;
}

// Returns the next file node of the extent, joined with the further pieces
// of a multi-extent file: the records of one name that follow a record with
// flag bit 7, up to and with the first one without it.
CNode* CFileISO::NextFileRecord(uint64_t& nPosition, uint64_t nEnd) {
  for (;;) {
    uint64_t nAdvance = 0;
    std::unique_ptr<CNode> pNode(ReadDirectoryRecord(nPosition, nEnd, &nAdvance));
    nPosition += nAdvance;
    if (!pNode) return nullptr;
    if (pNode->IsDirectory()) continue;
    uint8_t nFlags = pNode->GetFlags();
    while (nFlags & FLAG_MULTI_EXTENT) {
      const uint64_t nHere = nPosition;
      std::unique_ptr<CNode> pNext(ReadDirectoryRecord(nPosition, nEnd, &nAdvance));
      // A broken chain ends the file; the other record is read on its own.
      if (!pNext || pNext->IsDirectory() || !pNext->HasSameName(*pNode)) {
        nPosition = nHere;
        break;
      }
      nPosition += nAdvance;
      pNode->JoinPiece(*pNext);
      nFlags = pNext->GetFlags();
    }
    return pNode.release();
  }
}

int CFileISO::ExpandNode(CNode* pNode, uint32_t* pnTotalBytes) {
  *pnTotalBytes = 0;
  if (!pNode) return RESULT_NO_ITEM;
  if (pNode->IsExpanded()) return RESULT_ALREADY_EXPANDED;
  if (!pNode->IsDirectory()) return RESULT_NOT_DIRECTORY;
  const uint64_t nStart = SeekBlock(pNode->GetExtent());
  const uint64_t nEnd = std::min({nStart + uint64_t{pNode->GetDataLength() / BLOCK_SIZE} * m_nSectorSize,
                                  std::max(nStart, m_nImageSize), nStart + m_nDirectoryBytesLeft});
  // Directories whose extents overlap (thousands of path table entries
  // naming one extent of 4 GiB) would make nodes without bound from a small
  // image: what a directory may visit is charged to the tree's allowance,
  // and once that is spent further directories read as empty.
  m_nDirectoryBytesLeft -= nEnd - nStart;
  uint64_t p = nStart;
  // The first two records stand for the directory itself and its parent,
  // whatever they hold.
  for (int i = 0; i < 2; ++i) {
    uint64_t nAdvance = 0;
    delete ReadDirectoryRecord(p, nEnd, &nAdvance);
    p += nAdvance;
  }
  int nCount = 0;
  while (CNode* pFile = NextFileRecord(p, nEnd)) {
    m_pTree->Insert(pFile, pNode);
    ++nCount;
    *pnTotalBytes += static_cast<uint32_t>(pFile->GetFullLength());
  }
  pNode->SetExpanded(1);
  return nCount;
}
