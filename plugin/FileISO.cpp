#include "plugin/FileISO.h"

#include <cstdlib>
#include <cstring>

#include "image/ContainerKinds.h"
#include "image/Detect.h"

CFileISO::CFileISO()
    : m_pTree(nullptr),
      m_pIsoReader(nullptr),
      m_disc(*this),
      m_pOutFile(nullptr),
      m_pfnCallback(nullptr),
      m_pszFullPath(nullptr) {
  ResetMembers();
}

CFileISO::~CFileISO() { ReleaseContents(); }

void CFileISO::ReleaseContents() {
  if (m_pTree) {
    delete m_pTree;
    m_pTree = nullptr;
  }
  m_pReader.reset();
  m_pIsoReader = nullptr;
  if (m_pOutFile) {
    m_pOutFile->Abort();
    m_pOutFile = nullptr;
  }
  if (m_pszFullPath) {
    std::free(m_pszFullPath);
    m_pszFullPath = nullptr;
  }
  m_disc.Reset();
}

void CFileISO::ResetMembers() {
  m_answers = CStandingAnswers();
  m_pTree = nullptr;
  m_pReader.reset();
  m_pIsoReader = nullptr;
  m_nKind = 0;
  m_disc.Reset();
  m_allowance = CAllowance();
  m_nAddressHint = 0;
  m_bHintFromSheet = false;
  m_strRootName.clear();
  m_pOutFile = nullptr;
  m_pszFullPath = nullptr;
  m_hFile = hFileNull;
}

// The contents go first: a compressed image's own threads may be reading
// the file, and end with them.
void CFileISO::CloseAndReset() {
  ReleaseContents();
  Abort();
  ResetMembers();
}

int CFileISO::DetectContainer() {
  const int nKind = ::DetectContainer(*this);
  if (nKind == DETECT_UNRECOGNISED) m_nKind = 0;
  if (nKind > 0 && nKind != KIND_NO_FILE) m_nKind = nKind;
  return nKind;
}

uint64_t CFileISO::SeekBlock(uint32_t nBlock) {
  const uint64_t nPosition = BlockPosition(nBlock);
  if (!IsOpen()) return 0;
  Seek(static_cast<int64_t>(nPosition), CFile::begin);
  return nPosition;
}

CExtraction CFileISO::MakeExtraction() {
  return CExtraction(m_disc, m_pReader.get(), *m_pTree, m_pfnCallback, m_answers, m_pOutFile);
}

void CFileISO::ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode, const char* pszDest) {
  MakeExtraction().ExtractItem(pbCancel, bSubFolders, pNode, pszDest);
}

int64_t CFileISO::ExtractFile(const platform::CSystemPath& outPath, CNode* pNode) {
  return MakeExtraction().ExtractFile(outPath, pNode);
}
