// The volume of the open image: which reader reads it, the tree it
// builds, and the directory allowance every reader draws on.
#include <algorithm>

#include "iso9660/BootCatalog.h"
#include "iso9660/IsoReader.h"
#include "plugin/FileISO.h"
#include "udf/UdfReader.h"

namespace {
// On a sound volume no two directories, entries or continuation areas share
// a sector, so reading all of them visits each sector of the image at most
// once; twice leaves room for extents that claim more than they hold. The
// work allowance is as large: a step of an allocation walk costs the piece
// it may keep (12 bytes, where a sound volume spends a descriptor of at
// least 8 inside an entry), a continuation area its length.
constexpr uint64_t DIRECTORY_READINGS = 2;
}  // namespace

void CFileISO::MeasureImage() {
  m_nImageSize = Seek(0, CFile::end);
  m_nDirectoryBytesLeft = DIRECTORY_READINGS * m_nImageSize;
  m_nWorkLeft = DIRECTORY_READINGS * m_nImageSize;
  m_bDirectoriesSpent = false;
  m_bWorkSpent = false;
}

void CFileISO::AdoptReader(std::unique_ptr<CVolumeReader> pReader) {
  m_pReader = std::move(pReader);
  m_pTree = new CTreeISO(m_pReader->MakeRoot());
  m_pTree->SetRootName(m_strRootName.empty() ? GetFileName().c_str() : m_strRootName.c_str());
}

// A UDF volume whose root can be read is the tree shown, also where ISO
// 9660 and Joliet trees stand beside it: on such bridge discs the UDF tree
// is the complete one. Otherwise the ISO 9660 or Joliet tree.
int CFileISO::OpenVolume() {
  if (!IsOpen()) return RESULT_OPEN_FAILED;
  MeasureImage();
  auto pUdf = std::make_unique<CUdfReader>(*this);
  if (pUdf->Open()) {
    AdoptReader(std::move(pUdf));
    if (ReadPathTable() < 0) return RESULT_BAD_IMAGE;
    AddBootFolder();
    return RESULT_OK;
  }
  const int nVolume = ReadVolumeDescriptors();
  if (nVolume < 0) return nVolume;
  const int nTable = ReadPathTable();
  if (nTable < 0) return nTable;
  AddBootFolder();
  return RESULT_OK;
}

// Whatever tree is read, the boot images of the descriptor set's catalog
// are listed in front of the root's directories; the root's files still
// join in front of them at expansion.
void CFileISO::AddBootFolder() {
  if (CNode* pFolder = MakeBootFolder(*this, *m_pTree)) m_pTree->Insert(pFolder, m_pTree->GetRoot());
}

int CFileISO::ReadVolumeDescriptors() {
  if (!IsOpen()) return RESULT_OPEN_FAILED;
  auto pIso = std::make_unique<CIsoReader>(*this);
  const int nType = pIso->ReadDescriptors();
  if (nType < 0) return nType;
  MeasureImage();
  m_pIsoReader = pIso.get();
  AdoptReader(std::move(pIso));
  return nType;
}

int CFileISO::ReadPathTable() { return m_pReader->BuildSkeleton(*m_pTree); }

int CFileISO::ReadPathTable(uint32_t nBlock, uint32_t nSize) { return m_pIsoReader->ReadPathTable(nBlock, nSize); }

int CFileISO::GetVolumeType() const { return m_pIsoReader ? m_pIsoReader->GetVolumeType() : 1; }

int CFileISO::ExpandNode(CNode* pNode, uint32_t* pnTotalBytes) {
  *pnTotalBytes = 0;
  if (!pNode) return RESULT_NO_ITEM;
  if (pNode->IsExpanded()) return RESULT_ALREADY_EXPANDED;
  if (!pNode->IsDirectory()) return RESULT_NOT_DIRECTORY;
  const int nCount = m_pReader->ExpandDirectory(*m_pTree, pNode, pnTotalBytes);
  pNode->SetExpanded(1);
  return nCount;
}

uint64_t CFileISO::ChargeDirectoryBytes(uint64_t nStart, uint64_t nWanted) {
  // Directories whose extents overlap (thousands of path table entries
  // naming one extent of 4 GiB) would make nodes without bound from a small
  // image: what a directory may visit is charged to the tree's allowance,
  // and once that is spent further directories read as empty.
  const uint64_t nEnd = std::min(nStart + nWanted, std::max(nStart, m_nImageSize));
  if (nEnd - nStart > m_nDirectoryBytesLeft) {
    m_bDirectoriesSpent = true;
    const uint64_t nGranted = m_nDirectoryBytesLeft;
    m_nDirectoryBytesLeft = 0;
    return nGranted;
  }
  m_nDirectoryBytesLeft -= nEnd - nStart;
  return nEnd - nStart;
}

bool CFileISO::ChargeWork(uint64_t nUnits) {
  if (nUnits > m_nWorkLeft) {
    m_bWorkSpent = true;
    m_nWorkLeft = 0;
    return false;
  }
  m_nWorkLeft -= nUnits;
  return true;
}
