// What the user sees of an extraction: a progress bar on a terminal, one
// line per file written with --verbose (above the bar), and nothing
// otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class CProgress {
 public:
  // bBar: draw the bar on standard error; bVerbose: print each file's path.
  CProgress(bool bBar, bool bVerbose, uint64_t nTotalFiles, uint64_t nTotalBytes);

  // A file begins to be written.
  void BeginFile(const char* pszName);
  // Bytes of the file in hand written so far.
  void FileBytes(uint64_t nDone);
  // The file in hand is closed: bWhole when all of it was written, and only
  // then is it counted and, with --verbose, its path printed.
  void EndFile(bool bWhole, const std::string& path);
  // A file that is not written (kept, refused or failed) counts as handled.
  void SkipFile(uint64_t nSize);
  // A message on standard error that the bar must not overwrite.
  void Message(const std::string& line);
  // Clears the bar so that a question can be asked on its line.
  void Clear();
  // The final state of the bar and a summary line, which summary ends.
  void Finish(const std::string& destination, const std::string& summary);

  bool Verbose() const { return m_bVerbose; }
  uint64_t TotalFiles() const { return m_nTotalFiles; }
  uint64_t FilesHandled() const { return m_nFilesHandled; }
  uint64_t FilesWritten() const { return m_nFilesWritten; }

 private:
  void Draw(bool bForce);
  std::string BarLine(size_t nWidth) const;

  using Clock = std::chrono::steady_clock;
  bool m_bBar;
  bool m_bVerbose;
  uint64_t m_nTotalFiles;
  uint64_t m_nTotalBytes;
  uint64_t m_nFilesHandled = 0;  // written, kept, refused or failed
  uint64_t m_nFilesWritten = 0;  // whole
  uint64_t m_nBytesBefore = 0;   // of the files before the one in hand
  uint64_t m_nBytesSkipped = 0;
  uint64_t m_nCurrentDone = 0;
  std::string m_currentName;
  Clock::time_point m_start;
  Clock::time_point m_lastDraw;
  bool m_bDrawn = false;
};
