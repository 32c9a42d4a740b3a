// The file object that every read of an image and every write of an output
// file goes through, in the manner of the platform class library's CFile.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Raised by every failing file operation; carries the system's error code
// (errno on POSIX, GetLastError on Windows).
class CFileException : public std::exception {
 public:
  enum Cause { none, generic, fileNotFound, accessDenied, diskFull, endOfFile };

  CFileException(int cause, long osError) : m_cause(cause), m_lOsError(osError) {}
  const char* what() const noexcept override { return "file operation failed"; }

  int m_cause;
  long m_lOsError;
};

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    shareExclusive = 0x0010,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes a file still open, without raising.
  virtual ~CFile();

  // Opens for shared reading (modeRead | shareDenyNone) or creates for
  // exclusive writing (modeCreate | modeWrite), replacing a file of that
  // name. Returns false and fills pError on failure; raises nothing.
  bool Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError = nullptr);

  // Moves the position; returns the new position from the start of the file.
  uint64_t Seek(int64_t nOffset, SeekPosition nFrom);
  uint64_t GetPosition() const;
  // Reads up to nCount bytes; fewer at the end of the file, without failure.
  uint32_t Read(void* pBuffer, uint32_t nCount);
  // Writes every byte or raises: a short write (a full disk) is a failure.
  void Write(const void* pBuffer, uint32_t nCount);
  // Closes the file; raises when data still to be written cannot be.
  // The file is closed afterwards either way.
  void Close();
  // Closes without raising, dropping nothing that was written before.
  void Abort();

  bool IsOpen() const { return m_hFile != hFileNull; }
  // The last component of the path the file was opened with.
  std::string GetFileName() const;

  static constexpr intptr_t hFileNull = -1;
  intptr_t m_hFile = hFileNull;

 private:
  void ReleaseHandle() noexcept;
  void FlushWrites();
  void FillReadBuffer(uint32_t nWanted);

  // Reading: the buffer holds [m_nBufferStart, m_nBufferStart + m_nBufferFill).
  // Writing: it holds m_nPending bytes not yet handed to the system.

  std::string m_strFileName;
  bool m_bWriting = false;
  // Our own position, so that seeks inside the buffered range cost nothing.
  uint64_t m_nPosition = 0;
  unsigned char* m_pBuffer = nullptr;
  uint32_t m_nBufferCapacity = 0;
  uint64_t m_nBufferStart = 0;
  uint32_t m_nBufferFill = 0;
  // Sequential reads grow the next fill; a jump shrinks it again.
  uint32_t m_nReadAhead = 0;
  uint64_t m_nLastReadEnd = 0;
  uint32_t m_nPending = 0;
};
