#include "image/ByteInputs.h"

#include <cstring>

bool CFileInput::Open(const std::string& path) {
  if (!m_file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
  try {
    m_nSize = m_file.Seek(0, CFile::end);
  } catch (const CFileException&) {
    m_file.Abort();
    return false;
  }
  return true;
}

SourceStatus CFileInput::ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) {
  if (nPosition > m_nSize || nCount > m_nSize - nPosition) return SourceStatus::damaged;
  try {
    m_file.Seek(static_cast<int64_t>(nPosition), CFile::begin);
    // The file was measured at opening: a shorter read now means it shrank
    // or the system failed, neither of which the image's structure explains.
    return m_file.Read(pOut, nCount) == nCount ? SourceStatus::ok : SourceStatus::readFailed;
  } catch (const CFileException&) {
    return SourceStatus::readFailed;
  }
}

SourceStatus CMemoryInput::ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) {
  if (nPosition > m_bytes.size() || nCount > m_bytes.size() - nPosition) return SourceStatus::damaged;
  if (nCount) std::memcpy(pOut, m_bytes.data() + nPosition, nCount);
  return SourceStatus::ok;
}
