// The volume of the open image: where its disc address lies, which reader
// reads it, and the tree it builds.
#include <algorithm>

#include "image/OpenLayout.h"
#include "iso9660/BootCatalog.h"
#include "iso9660/IsoReader.h"
#include "iso9660/SessionAddress.h"
#include "plugin/FileISO.h"
#include "udf/UdfReader.h"

int CFileISO::OpenImagePath(const char* pszPath) {
  const COpenedDisc opened = OpenDisc(m_disc, pszPath);
  m_strRootName = opened.rootName;
  m_nKind = opened.nKind;
  m_nAddressHint = opened.nAddressHint;
  m_bHintFromSheet = opened.bHintFromSheet;
  if (opened.nResult != RESULT_OK) return opened.nResult;
  SetDiscAddress(GuessDiscAddress());
  return OpenVolume();
}

// A sheet may have lost where its session begins; a data file opened by
// its content may hold a track that does not start the disc, which a raw
// one says in its first sector's header and a plain one only through its
// volume, whose root must then check out somewhere else than at address 0.
// Where nothing checks out the address stays the hint.
uint32_t CFileISO::GuessDiscAddress() {
  if (m_bHintFromSheet) return FindSessionAddress(m_disc, m_nAddressHint);
  if (m_nAddressHint != 0) {
    bool bFound = false;
    const uint32_t nAddress = FindSessionAddress(m_disc, m_nAddressHint, &bFound);
    if (bFound) return nAddress;
  }
  return FindSessionAddress(m_disc, 0);
}

void CFileISO::MeasureImage() {
  m_disc.Measure();
  const uint64_t nSize = m_disc.GetImageSize();
  const uint64_t nSectorSize = m_disc.GetSectorSize();
  m_allowance = CAllowance((nSize + nSectorSize - 1) / nSectorSize, nSize);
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
  auto pUdf = std::make_unique<CUdfReader>(m_disc, m_allowance);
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
  if (CNode* pFolder = MakeBootFolder(m_disc, *m_pTree)) m_pTree->Insert(pFolder, m_pTree->GetRoot());
}

int CFileISO::ReadVolumeDescriptors() {
  if (!IsOpen()) return RESULT_OPEN_FAILED;
  m_disc.Measure();
  auto pIso = std::make_unique<CIsoReader>(m_disc, m_allowance);
  const int nType = pIso->ReadDescriptors();
  if (nType < 0) return nType;
  MeasureImage();
  m_pIsoReader = pIso.get();
  AdoptReader(std::move(pIso));
  return nType;
}

int CFileISO::ReadPathTable() { return m_pReader->BuildSkeleton(*m_pTree); }

int CFileISO::ReadPathTable(uint32_t nBlock, uint32_t nSize) {
  return m_pIsoReader->ReadPathTable(*m_pTree, nBlock, nSize);
}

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
