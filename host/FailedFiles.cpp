#include "FailedFiles.h"

#include <cctype>
#include <filesystem>

#include "Console.h"
#include "DiskName.h"
#include "ItemText.h"
#include "PathText.h"
#include "TreeWalk.h"
#include "torva.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace {

// The plug-in's codes for reading past the end of the image and for
// something else in a folder's place.
#ifdef _WIN32
constexpr int32_t END_OF_FILE = ERROR_HANDLE_EOF;
constexpr int32_t NOT_A_FOLDER = ERROR_DIRECTORY;
#else
constexpr int32_t END_OF_FILE = EIO;
constexpr int32_t NOT_A_FOLDER = ENOTDIR;
#endif

// A message as the middle of a sentence: "permission denied".
std::string InSentence(std::string text) {
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string Cause(int32_t nCode) { return InSentence(SystemMessage(nCode)); }

// The plug-in refuses a folder whose name on disk begins or ends with "..".
bool IsRefusedFolderName(const std::string& name) {
  return name.compare(0, 2, "..") == 0 || (name.size() >= 2 && name.compare(name.size() - 2, 2, "..") == 0);
}

}  // namespace

void CFailedFiles::BeginItem(const std::string& display, const std::string& system) {
  m_display = display;
  m_system = system;
  m_lastFailed.clear();
}

// The first folder between the destination and the file that is not there
// on disk, as shown: the plug-in gave the files below it that folder's
// code. ('/' is never the trail byte of a double-byte character.)
std::string CFailedFiles::MissingFolder(const std::string& relative) const {
  std::error_code ignored;
  for (size_t nCut = relative.find('/'); nCut != std::string::npos; nCut = relative.find('/', nCut + 1)) {
    const std::string folder = relative.substr(0, nCut);
    std::string disk;
    if (DiskPath(folder, disk) && !fs::is_directory(PathOf(m_system + disk), ignored))
      return DisplayPath(m_display + folder);
  }
  return std::string();
}

void CFailedFiles::CreationFailed(const std::string& relative, const std::string& shown, int32_t nCode) {
  ++m_nFailed;
  const std::string folder = MissingFolder(relative);
  if (folder.empty()) {
    m_progress.Message(shown + ": cannot create the file: " + Cause(nCode));
    return;
  }
  if (m_reportedFolders.insert(folder).second)
    m_progress.Message(folder + ": cannot create the folder: " + Cause(nCode));
}

void CFailedFiles::CheckFolders(const CPlugIn& plugIn, ItemRecord* pTop) {
  CTreeWalk walk(plugIn, pTop, "", false);
  std::error_code ignored;
  while (const ItemRecord* pItem = walk.Next()) {
    if (!pItem->bDirectory) continue;
    const std::string folder = walk.Path().substr(0, walk.Path().size() - 1);
    const size_t nCut = folder.rfind('/');
    std::string disk, name, parent;
    if (!DiskPath(folder, disk) || !DiskName(pItem->szName, name) || IsRefusedFolderName(name)) continue;
    // Below a folder that is not there only that folder counts.
    if (nCut != std::string::npos &&
        (!DiskPath(folder.substr(0, nCut), parent) || !fs::is_directory(PathOf(m_system + parent), ignored)))
      continue;
    const fs::path path = PathOf(m_system + disk);
    const std::string shown = DisplayPath(m_display + folder);
    if (fs::is_directory(path, ignored) || m_reportedFolders.count(shown)) continue;
    // The same creation again tells the cause; should it work now, the
    // folder is there as it ought to be.
    std::error_code error;
    if (fs::create_directory(path, error) || !error) continue;
    m_reportedFolders.insert(shown);
    // Said as the plug-in's code says it for a folder with files below.
    const std::string cause = error == std::errc::file_exists ? Cause(NOT_A_FOLDER) : InSentence(error.message());
    m_progress.Message(shown + ": cannot create the folder: " + cause);
  }
}

bool CFailedFiles::FileFailed(const std::string& path, int32_t nCode, uint64_t nDone, uint64_t nSize) {
  const bool bFirst = path != m_lastFailed;
  if (bFirst) ++m_nFailed;
  m_lastFailed = path;
  if (nCode != END_OF_FILE) {
    m_bWriteFailed = true;
    m_progress.Message(path + ": " + Cause(nCode));
    return bFirst;
  }
  m_pendingPath = path;
  m_nPendingCode = nCode;
  m_nPendingDone = nDone;
  m_nPendingSize = nSize;
  return bFirst;
}

void CFailedFiles::Continue() {
  if (!m_pendingPath.empty()) ReportPending(false);
}

bool CFailedFiles::EndItem(int32_t nResult) {
  const bool bFailed = nResult == RESULT_BAD_IMAGE;
  if (!m_pendingPath.empty()) ReportPending(bFailed);
  const bool bWriteFailed = bFailed && m_bWriteFailed;
  m_bWriteFailed = false;
  return bWriteFailed;
}

void CFailedFiles::ReportPending(bool bWriteFailed) {
  if (bWriteFailed) {
    m_bWriteFailed = true;
    m_progress.Message(m_pendingPath + ": " + Cause(m_nPendingCode));
  } else {
    m_progress.Message(m_pendingPath + ": the image ends inside this file: " + HumanSize(m_nPendingDone) + " of " +
                       HumanSize(m_nPendingSize) + " written");
  }
  m_pendingPath.clear();
}
