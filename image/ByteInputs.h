// The two inputs a sector source reads: a file, and bytes already in memory
// (a fuzzer's input, a test's image).
#pragma once

#include <string>

#include "image/SectorSource.h"
#include "platform/File.h"

class CFileInput : public CByteInput {
 public:
  CFileInput() = default;
  // Reads a file already open, which its owner keeps open as long as this
  // lives; measured now.
  explicit CFileInput(CFile& file);
  // Opens path for shared reading; false when it cannot be opened.
  bool Open(const std::string& path);
  uint64_t Size() const override { return m_nSize; }
  SourceStatus ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) override;
  SourceStatus NoteRead() override;
  SourceStatus ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const override;

 private:
  bool Measure();

  CFile m_own;
  CFile* m_pFile = &m_own;
  uint64_t m_nSize = 0;
};

class CMemoryInput : public CByteInput {
 public:
  explicit CMemoryInput(std::string bytes) : m_bytes(std::move(bytes)) {}
  uint64_t Size() const override { return m_bytes.size(); }
  SourceStatus ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) override;
  SourceStatus ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const override;

 private:
  std::string m_bytes;
};
