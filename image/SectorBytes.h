// The bytes a track's sectors are stored in: a data file as it stands, or
// the decoded bytes of a container that keeps them in a form of its own.
// A disc reads every track through this, and so never learns which.
#pragma once

#include <cstdint>

class CFile;

class CSectorBytes {
 public:
  virtual ~CSectorBytes() = default;
  // How many bytes are stored; reads past them are short.
  virtual uint64_t Size() = 0;
  // Up to nCount bytes from nPosition on, as the reads of volume
  // structures go: through the buffering that walks of small records need.
  virtual uint32_t ReadAt(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) = 0;
  // The same with nothing read ahead: for a run of structures read whole.
  virtual uint32_t ReadExact(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
    return ReadAt(nPosition, pOut, nCount);
  }
  // The same for a file's copy, which reads large runs once each.
  virtual uint32_t ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) = 0;
  // nCount records of nSize bytes, the first at nPosition and each nStride
  // bytes after the one before, packed into pOut; the bytes read.
  virtual uint32_t ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                               unsigned char* pOut) = 0;
  // The file that holds these bytes at their own positions, for copies the
  // system makes between files; null when they are decoded on reading.
  virtual CFile* PlainFile() { return nullptr; }
};

// A data file's bytes.
class CFileBytes : public CSectorBytes {
 public:
  explicit CFileBytes(CFile& file) : m_file(file) {}
  uint64_t Size() override;
  uint32_t ReadAt(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) override;
  uint32_t ReadExact(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) override;
  uint32_t ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount) override;
  uint32_t ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount,
                       unsigned char* pOut) override;
  CFile* PlainFile() override { return &m_file; }

 private:
  CFile& m_file;
};
