// The file object that every read of an image and every write of an output
// file goes through, in the manner of the platform class library's CFile.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/AlignedBuffer.h"
#include "platform/FaultInjection.h"
#include "platform/SystemPath.h"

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
  // pszFileName is the host's text (see CSystemPath).
  bool Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError = nullptr);
  bool Open(const platform::CSystemPath& path, unsigned nOpenFlags, CFileException* pError = nullptr);
  // Takes a file the caller created (see platform/Folder.h) for writing,
  // as Open would have it after modeCreate | modeWrite.
  void AdoptForWriting(intptr_t hFile);

  // Moves the position; returns the new position from the start of the file.
  uint64_t Seek(int64_t nOffset, SeekPosition nFrom);
  uint64_t GetPosition() const;
  // Reads up to nCount bytes; fewer at the end of the file, without failure.
  uint32_t Read(void* pBuffer, uint32_t nCount);
  // Writes every byte or raises: a short write (a full disk) is a failure.
  void Write(const void* pBuffer, uint32_t nCount);
  // Write in two steps, for bytes that another read can put in place: room
  // for nCount bytes (at most WRITE_BUFFER) after what is pending, then as
  // many of them as were filled. The commit counts as one write.
  unsigned char* ReserveWrite(uint32_t nCount);
  void CommitWrite(uint32_t nCount);
  // For a copy whose reads and writes the test seam counts by the caller's
  // own steps (see platform::StepsBeforeFault): a read of up to nCount bytes
  // at nPosition, large ones straight from the system, and a commit that
  // the seam does not count.
  uint32_t ReadRun(uint64_t nPosition, unsigned char* pOut, uint32_t nCount);
  // Up to nCount bytes at nPosition, fewer at the end of the file, with
  // nothing read ahead of them: what a window holds is taken from there,
  // the rest read as it stands. For reads that take a whole run of a
  // volume's structures at once, where a window would only read beyond it.
  // Counted by the test seam as a read.
  uint32_t ReadExact(uint64_t nPosition, unsigned char* pOut, uint32_t nCount);
  // The same for records: nCount of nSize bytes, the first at nPosition and
  // each nStride bytes after the one before, packed into pOut (see
  // os::ReadRecords). Returns the bytes of them read.
  uint32_t ReadRecords(uint64_t nPosition, uint32_t nStride, uint32_t nSize, uint32_t nCount, unsigned char* pOut);
  void CommitRun(uint32_t nCount);
  // For reads that another thread makes: up to nCount bytes at nPosition,
  // past the buffering and the position, from any number of threads at once
  // while the file stays open. Raises when the system fails; the test seam
  // does not count it, but counts NoteRead, which the reader calls in its
  // place and which is false where the seam fails that read.
  uint32_t ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const;
  bool NoteRead() const;
  // For copies read so: nCount bytes from pData written out after what is
  // pending, without a copy into the write buffer, and not counted by the
  // seam.
  void WriteRun(const unsigned char* pData, uint32_t nCount);
  // Copies nCount bytes of source, from nFrom on, to this file's position
  // inside the system, without passing them through memory. Returns the
  // bytes copied, fewer when source ends first. When the system declines the
  // copy, *pbRefused is set and the rest is the caller's to copy through
  // memory. Raises when the copy fails.
  uint64_t CopyFrom(CFile& source, uint64_t nFrom, uint64_t nCount, bool* pbRefused);
  // Cuts a file being written to nLength bytes, which becomes its position.
  void SetLength(uint64_t nLength);
  // The file being written is to hold nLength bytes: the system may set
  // their room aside at once. Room the file does not fill is given back
  // when it closes. Raises nothing.
  void SetAsideRoom(uint64_t nLength);
  // Hands every byte written so far to the system; raises as Write does.
  void Flush();
  // Closes the file; raises when data still to be written cannot be.
  // The file is closed afterwards either way.
  void Close();
  // Closes without raising, dropping nothing that was written before.
  void Abort();

  bool IsOpen() const { return m_hFile != hFileNull; }
  // The last component of the host's text the file was opened with; empty
  // for a file opened by its system path.
  std::string GetFileName() const;

  // Raises what an operation of that kind raises when the test seam fails it.
  [[noreturn]] static void RaiseInjected(platform::FileOp op);

  static constexpr intptr_t hFileNull = -1;
  static constexpr uint32_t WRITE_BUFFER = 128u << 10;
  intptr_t m_hFile = hFileNull;

 private:
  // A buffered stretch of the file being read: [nStart, nStart + nFill).
  struct CReadWindow {
    CAlignedBuffer buffer;
    uint64_t nStart = 0;
    uint32_t nFill = 0;
    // What the next fill of this window reads: doubled while the stream
    // it holds runs forward.
    uint32_t nReadAhead = 0;
    uint64_t End() const { return nStart + nFill; }
    bool Holds(uint64_t nPosition) const { return nPosition >= nStart && nPosition < End(); }
  };

  void ReleaseHandle() noexcept;
  void GiveBackRoom() noexcept;
  void FlushWrites();
  void WriteOut(const unsigned char* pData, uint32_t nCount);
  CReadWindow& ChooseWindow();
  void FillWindow(CReadWindow& window, uint32_t nWanted);
  uint32_t ReadDirect(unsigned char* pOut, uint32_t nCount);
  // From the position on: what a window holds, then straight from the system.
  uint32_t ReadThrough(unsigned char* pOut, uint32_t nCount);
  uint32_t ReadBuffered(unsigned char* pOut, uint32_t nCount);
  uint32_t TakeFromWindow(unsigned char* pOut, uint32_t nCount);

  std::string m_strFileName;
  bool m_bWriting = false;
  // Our own position, so that seeks inside the buffered range cost nothing.
  uint64_t m_nPosition = 0;
  // Reading: two windows, so that a walk that alternates between a table
  // and places far away (the path table and each directory's first record)
  // finds both in memory. m_nRecent is the one read from last.
  CReadWindow m_windows[2];
  int m_nRecent = 0;
  // Writing: m_nPending bytes not yet handed to the system.
  CAlignedBuffer m_writeBuffer;
  uint32_t m_nPending = 0;
  // Room set aside for the file being written, 0 for none.
  uint64_t m_nSetAside = 0;
};
