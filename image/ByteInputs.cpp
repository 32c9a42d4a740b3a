/*
 * Serves byte ranges at absolute positions, from a file or from a string in memory. Both inputs
 * check a range against their size first, so one past the end is damaged, while a file read that
 * fails or falls short is readFailed.
 */
#include "image/ByteInputs.h"

#include <cstring>

CFileInput::CFileInput(CFile& file) : m_pFile(&file) { Measure(); }

bool CFileInput::Open(const std::string& path) {
  if (!m_own.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
  if (Measure()) return true;
  m_own.Abort();
  return false;
}

bool CFileInput::Measure() {
  try {
    m_nSize = m_pFile->Seek(0, CFile::end);
    return true;
  } catch (const CFileException&) {
    // The constructor drops this result, so the zero size is what a failure leaves there: reads of
    // one byte or more are then refused as damaged.
    m_nSize = 0;
    return false;
  }
}

SourceStatus CFileInput::ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) {
  // Subtracting avoids a sum that could wrap: of 100 bytes, position 90 allows 10, not 11.
  if (nPosition > m_nSize || nCount > m_nSize - nPosition) return SourceStatus::damaged;
  try {
    m_pFile->Seek(static_cast<int64_t>(nPosition), CFile::begin);
    // The file was measured at opening: a shorter read now means it shrank
    // or the system failed, neither of which the image's structure explains.
    return m_pFile->Read(pOut, nCount) == nCount ? SourceStatus::ok : SourceStatus::readFailed;
  } catch (const CFileException&) {
    return SourceStatus::readFailed;
  }
}

SourceStatus CFileInput::NoteRead() { return m_pFile->NoteRead() ? SourceStatus::ok : SourceStatus::readFailed; }

SourceStatus CFileInput::ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const {
  if (nPosition > m_nSize || nCount > m_nSize - nPosition) return SourceStatus::damaged;
  try {
    return m_pFile->ReadShared(nPosition, pOut, nCount) == nCount ? SourceStatus::ok : SourceStatus::readFailed;
  } catch (const CFileException&) {
    return SourceStatus::readFailed;
  }
}

SourceStatus CMemoryInput::ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const {
  if (nPosition > m_bytes.size() || nCount > m_bytes.size() - nPosition) return SourceStatus::damaged;
  // memcpy must not be given a null pOut, even for no bytes.
  if (nCount) std::memcpy(pOut, m_bytes.data() + nPosition, nCount);
  return SourceStatus::ok;
}

SourceStatus CMemoryInput::ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) {
  return ReadShared(nPosition, pOut, nCount);
}
