#include "plugin/FileISO.h"

#include <cstdlib>
#include <cstring>

#include "image/ContainerKinds.h"

CFileISO::CFileISO()
    : m_pTree(nullptr),
      m_pIsoReader(nullptr),
      m_nFirstDescriptor(16),
      m_nSectorSize(2048),
      m_nHeaderSize(0),
      m_nDataSize(2048),
      m_nTailSize(0),
      m_nSubheader(NO_SUBHEADER),
      m_bBySubheader(false),
      m_nDiscAddress(0),
      m_nVolumeBlocks(0),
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
  m_otherTracks.clear();
  m_dataFiles.clear();
  m_imageFiles.clear();
}

void CFileISO::ResetMembers() {
  m_bSkipExisting = 0;
  m_bOverwriteExisting = 0;
  m_pTree = nullptr;
  m_pReader.reset();
  m_pIsoReader = nullptr;
  m_nKind = 0;
  m_nImageSize = 0;
  m_nDirectoryBytesLeft = 0;
  m_nWorkLeft = 0;
  m_bDirectoriesSpent = false;
  m_bWorkSpent = false;
  m_nImageOffset = 0;
  m_nSubheader = NO_SUBHEADER;
  m_bBySubheader = false;
  m_nDiscAddress = 0;
  m_nVolumeBlocks = 0;
  m_strRootName.clear();
  m_pOutFile = nullptr;
  m_pszFullPath = nullptr;
  m_bTopLevel = 1;
  m_nUmask = 0;
  m_hFile = hFileNull;
}

void CFileISO::CloseAndReset() {
  Abort();
  ReleaseContents();
  ResetMembers();
}
