// Files the plug-in reported with a system error: the message that names
// the file (or the folder that could not be made) and the cause, and the
// count of files not written whole.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "PlugIn.h"
#include "Progress.h"

class CFailedFiles {
 public:
  explicit CFailedFiles(CProgress& progress) : m_progress(progress) {}

  // Before each extraction call: the folder its files land in, as the user
  // named it (ending with '/') and on disk (ending with the separator).
  void BeginItem(const std::string& display, const std::string& system);
  // The file could not be created, as shown.
  void CreationFailed(const std::string& shown, int32_t nCode);
  // The folder (as shown) could not be made, said once; each file below it
  // counts.
  void FolderFailed(const std::string& shown, int32_t nCode);
  // A link stands where the folder (as shown) goes, said once; each file
  // below it counts.
  void LinkRefused(const std::string& shown);
  // A file not extracted for a cause told already.
  void CountFile() { ++m_nFailed; }
  // Files of the run never reached after a failed write.
  void CountNotReached(uint64_t nFiles) { m_nFailed += nFiles; }
  // A file already begun failed after nDone of its nSize bytes. A second
  // failure of the same file (its close) is told but not counted again:
  // false then.
  bool FileFailed(const std::string& path, int32_t nCode, uint64_t nDone, uint64_t nSize);
  // After an extraction of pTop that ran to its end, with folders: a folder
  // of the image not on disk whose parent is, not named yet (an empty one:
  // no file below it told), is named with the cause its creation meets.
  void CheckFolders(const CPlugIn& plugIn, ItemRecord* pTop);
  // The first of the folders (ending in '/') that is not on disk: the
  // number of their paths' lengths before it, Folders' size when all are.
  size_t FirstMissing(const std::string& path, const std::vector<size_t>& folders) const;
  // Any later call of the plug-in: the extraction went on.
  void Continue();
  // The extraction call returned nResult. True when it ended in a failed
  // write of a file named already, not in a read failure of the image.
  bool EndItem(int32_t nResult);

  // Files not written whole or not at all, and folders not made.
  uint64_t Count() const { return m_nFailed; }
  uint64_t FolderCount() const { return m_reportedFolders.size(); }

 private:
  void ReportPending(bool bWriteFailed);

  CProgress& m_progress;
  std::string m_display;
  std::string m_system;
  std::set<std::string> m_reportedFolders;
  uint64_t m_nFailed = 0;
  std::string m_lastFailed;
  bool m_bWriteFailed = false;
  // A read past the end of the image, unless the extraction fails next:
  // then the same code came from a failed write.
  std::string m_pendingPath;
  int32_t m_nPendingCode = 0;
  uint64_t m_nPendingDone = 0;
  uint64_t m_nPendingSize = 0;
};
