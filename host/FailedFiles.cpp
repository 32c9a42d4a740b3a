#include "FailedFiles.h"

#include <cctype>
#include <filesystem>

#include "Console.h"
#include "DiskName.h"
#include "DiskTrail.h"
#include "FolderWalk.h"
#include "ItemText.h"
#include "PathText.h"
#include "torva.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace {

// The plug-in's code for reading past the end of the image.
#ifdef _WIN32
constexpr int32_t END_OF_FILE = ERROR_HANDLE_EOF;
#else
constexpr int32_t END_OF_FILE = EIO;
#endif

// A message as the middle of a sentence: "permission denied".
std::string InSentence(std::string text) {
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string Cause(int32_t nCode) { return InSentence(SystemMessage(nCode)); }

std::string Written(uint64_t nDone, uint64_t nSize) {
  return HumanSize(nDone) + " of " + HumanSize(nSize) + " written";
}

}  // namespace

void CFailedFiles::BeginItem(const std::string& display, const std::string& system) {
  m_display = display;
  m_system = system;
  m_lastFailed.clear();
}

// A folder not on disk has none of the folders below it on disk either,
// so that a tree thousands of folders deep costs a few looks.
size_t CFailedFiles::FirstMissing(const std::string& path, const std::vector<size_t>& folders) const {
  size_t nLow = 0, nHigh = folders.size();
  std::error_code ignored;
  while (nLow < nHigh) {
    const size_t nMiddle = (nLow + nHigh) / 2;
    std::string disk;
    const bool bThere =
        DiskPath(path.substr(0, folders[nMiddle]), disk) && fs::is_directory(PathOf(m_system + disk), ignored);
    if (bThere)
      nLow = nMiddle + 1;
    else
      nHigh = nMiddle;
  }
  return nLow;
}

void CFailedFiles::CreationFailed(const std::string& shown, int32_t nCode) {
  ++m_nFailed;
  m_progress.Message(shown + ": cannot create the file: " + Cause(nCode));
}

void CFailedFiles::FolderFailed(const std::string& shown, int32_t nCode) {
  ++m_nFailed;
  if (m_reportedFolders.insert(shown).second) m_progress.Message(shown + ": cannot create the folder: " + Cause(nCode));
}

void CFailedFiles::LinkRefused(const std::string& shown) {
  ++m_nFailed;
  if (m_reportedFolders.insert(shown).second) m_progress.Message(shown + " is a link: not followed");
}

// Folders are entered on disk as the plug-in enters them, never through a
// link. The same creation again tells the cause; should it work now, the
// folder is there as it ought to be.
void CFailedFiles::CheckFolders(const CPlugIn& plugIn, ItemRecord* pTop) {
  CDiskTrail trail;
  if (!trail.Open(m_system)) return;
  CFolderVisitor visitor;
  visitor.onBlocked = [&](const std::string& path, const std::string& disk, CDiskTrail::EPlace place) {
    const std::string shown = DisplayPath(m_display + path);
    if (m_reportedFolders.count(shown)) return;
    if (place == CDiskTrail::EPlace::LINK) {
      m_reportedFolders.insert(shown);
      m_progress.Message(shown + " is a link: not followed");
      return;
    }
    const int nError = place == CDiskTrail::EPlace::OTHER ? NotAFolderCode() : trail.MakeFolder(disk);
    if (nError == 0) return;
    m_reportedFolders.insert(shown);
    m_progress.Message(shown + ": cannot create the folder: " + Cause(nError));
  };
  WalkFolders(plugIn, pTop, false, trail, visitor);
}

bool CFailedFiles::FileFailed(const std::string& path, int32_t nCode, uint64_t nDone, uint64_t nSize) {
  const bool bFirst = path != m_lastFailed;
  if (bFirst) ++m_nFailed;
  m_lastFailed = path;
  if (nCode != END_OF_FILE) {
    m_bWriteFailed = true;
    m_progress.Message(path + ": " + Cause(nCode) + ": " + Written(nDone, nSize));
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
    m_progress.Message(m_pendingPath + ": " + Cause(m_nPendingCode) + ": " + Written(m_nPendingDone, m_nPendingSize));
  } else {
    m_progress.Message(m_pendingPath + ": the image ends inside this file: " + Written(m_nPendingDone, m_nPendingSize));
  }
  m_pendingPath.clear();
}
