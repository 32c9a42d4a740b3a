#include "ExtractSession.h"

#include <algorithm>

#include "Console.h"
#include "DiskName.h"
#include "FileTimes.h"
#include "ItemText.h"
#include "PathText.h"
#include "Prompt.h"
#include "RecordedTime.h"

namespace {

// Paths that name one file: on Windows letters of either case do.
std::string PathKey(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
  return path;
}

}  // namespace

CExtractSession* CExtractSession::s_pCurrent = nullptr;

const std::string& CFolderFinder::Folder(ItemRecord* pRecord) {
  void* pNode = pRecord->pNode;
  if (m_pLastNode && (pNode == m_pLastNode || FollowsLast(pNode))) {
    m_pLastNode = pNode;
    return m_folder;
  }
  const char* pszFolder = m_plugIn.GetFullPath(pRecord);
  m_folder = pszFolder ? pszFolder : "";
  std::replace(m_folder.begin(), m_folder.end(), '\\', '/');
  m_pLastNode = pNode;
  return m_folder;
}

bool CFolderFinder::FollowsLast(void* pNode) const {
  // The exports read nothing of a record but its node.
  ItemRecord last{};
  last.pNode = m_pLastNode;
  for (ItemRecord* p = m_plugIn.GetNextSibling(&last); p; p = m_plugIn.GetNextSibling(p))
    if (p->pNode == pNode) return true;
  return false;
}

CExtractSession::CExtractSession(const CPlugIn& plugIn, CProgress& progress, EExisting existing, bool bFlat,
                                 bool bTimes)
    : m_plugIn(plugIn),
      m_progress(progress),
      m_finder(plugIn),
      m_failed(progress),
      m_existing(existing),
      m_bFlat(bFlat),
      m_bTimes(bTimes) {
  s_pCurrent = this;
}

void CExtractSession::BeginItem(const CItemDestination& destination) {
  m_destination = destination;
  m_failed.BeginItem(destination.m_display, destination.m_system);
  m_inHand.m_pNode = nullptr;
}

bool CExtractSession::EndItem(int32_t nResult) {
  if (m_bInHand) FinishFileInHand(nResult != RESULT_BAD_IMAGE && m_inHand.m_nDone == m_inHand.m_nSize);
  if (!m_failed.EndItem(nResult)) return false;
  // The disk that refused this file would refuse the next one too.
  m_bCancel = 1;
  return true;
}

void CExtractSession::CheckFolders(ItemRecord* pTop) {
  if (pTop->bDirectory && !m_bFlat && !Stopped()) m_failed.CheckFolders(m_plugIn, pTop);
}

int32_t TORVA_CALL CExtractSession::Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  // Nothing may unwind into the plug-in.
  try {
    return s_pCurrent->OnCall(pRecord, nBytesDone, nCode);
  } catch (...) {
    s_pCurrent->m_bCancel = 1;
    return ANSWER_STOP;
  }
}

int32_t CExtractSession::OnCall(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  // The plug-in closes a file before it calls about the next one, so any
  // call but the progress of the file in hand finds that file done: whole
  // when its end call came (a file of 0 bytes has none), unless a system
  // error code for it follows: then it was not written whole.
  const bool bProgressInHand =
      nCode == EXTRACT_PROGRESS && nBytesDone > 0 && m_bInHand && pRecord->pNode == m_inHand.m_pNode;
  const bool bFileFailed = nCode > 0 && m_inHand.m_pNode && pRecord->pNode == m_inHand.m_pNode;
  if (m_bInHand && !bProgressInHand) FinishFileInHand(!bFileFailed && m_inHand.m_nDone == m_inHand.m_nSize);
  m_failed.Continue();
  switch (nCode) {
    case EXTRACT_PROGRESS:
      if (!bProgressInHand) return OnStart(pRecord);
      // The first Ctrl-C lets the file in hand finish; the plug-in begins
      // no other once the cancel byte is set.
      m_inHand.m_nDone = nBytesDone;
      m_progress.FileBytes(nBytesDone);
      return 0;
    case EXTRACT_EXISTS: return OnExists(pRecord);
    case EXTRACT_UNSAFE_PATH: return Refuse(pRecord, "refused an unsafe path: ", "");
    default: break;
  }
  if (bFileFailed) {
    m_failed.FileFailed(m_inHand.m_display, nCode, m_inHand.m_nDone, m_inHand.m_nSize);
    return 0;
  }
  // A folder whose contents lie past the end of a cut image: the plug-in
  // makes it and tells of it with the code of the image's end.
  if (nCode > 0 && pRecord->bDirectory) {
    ++m_nCutFolders;
    m_progress.Message(ShownPath(pRecord) + "/: the image ends before this folder's contents");
    return 0;
  }
  if (nCode > 0) {
    m_failed.CreationFailed(RelativePath(pRecord), ShownPath(pRecord), nCode);
    return Keep(pRecord, 0);
  }
  return 0;
}

int32_t CExtractSession::OnStart(ItemRecord* pRecord) {
  if (!m_bFirstOffsetKnown && IsZoneOffset(pRecord->byGmtOffset)) {
    m_nFirstOffset = pRecord->byGmtOffset;
    m_bFirstOffsetKnown = true;
  }
  m_inHand.m_pNode = pRecord->pNode;
  m_inHand.m_display = ShownPath(pRecord);
  m_inHand.m_system = SystemPath(pRecord);
  m_inHand.m_nSize = pRecord->dwSize;
  m_inHand.m_nDone = 0;
  // The record's date is the time of the place of recording; its offset
  // from Greenwich makes it a moment.
  m_inHand.m_bTimeKnown = RecordedMoment(*pRecord, pRecord->byGmtOffset, m_inHand.m_nTime);
  m_bInHand = true;
  if (!m_inHand.m_system.empty()) m_written.insert(PathKey(m_inHand.m_system));
  NoteFileInHand(Printable(m_inHand.m_display));
  m_progress.BeginFile(pRecord->szName);
  return 0;
}

void CExtractSession::FinishFileInHand(bool bWhole) {
  m_bInHand = false;
  NoteFileInHand(std::string());
  // A file cut short (the image failed or ended inside it) is not counted
  // and keeps the time of the extraction: it must not look finished.
  if (bWhole && m_bTimes && m_inHand.m_bTimeKnown && !m_inHand.m_system.empty())
    SetFileTimes(m_inHand.m_system, m_inHand.m_nTime);
  m_progress.EndFile(bWhole, m_inHand.m_display);
}

int32_t CExtractSession::OnExists(ItemRecord* pRecord) {
  const std::string system = SystemPath(pRecord);
  if (!system.empty() && m_written.count(PathKey(system))) {
    ++m_nFailures;
    m_progress.Message(ShownPath(pRecord) + ": another item of the image already went there");
    return Keep(pRecord, ANSWER_SKIP);
  }
  // Standing answers stay with the host, and the plug-in asks about every
  // existing file, so that the check above sees each one.
  if (m_bCancel) return Keep(pRecord, ANSWER_SKIP);
  switch (m_existing) {
    case EExisting::OVERWRITE: return 0;
    case EExisting::SKIP: return Keep(pRecord, ANSWER_SKIP);
    case EExisting::KEEP_AND_REPORT: ++m_nKeptUnasked; return Keep(pRecord, ANSWER_SKIP);
    case EExisting::ASK: break;
  }
  return Ask(pRecord);
}

int32_t CExtractSession::Ask(ItemRecord* pRecord) {
  const std::string display = ShownPath(pRecord);
  CFileFacts existing, incoming;
  existing.m_bKnown = existing.m_bTimeKnown = ReadFileFacts(SystemPath(pRecord), existing.m_nSize, existing.m_nTime);
  incoming.m_bKnown = true;
  incoming.m_nSize = pRecord->dwSize;
  incoming.m_bSizeAtLeast = pRecord->dwSize == SATURATED_SIZE;
  incoming.m_bTimeKnown = RecordedMoment(*pRecord, pRecord->byGmtOffset, incoming.m_nTime);
  m_progress.Clear();
  switch (AskOverwrite(display, existing, incoming)) {
    case EReply::YES: return 0;
    case EReply::NO: return Keep(pRecord, ANSWER_SKIP);
    case EReply::ALL: m_existing = EExisting::OVERWRITE; return 0;
    case EReply::NONE: m_existing = EExisting::SKIP; return Keep(pRecord, ANSWER_SKIP);
    case EReply::END:
      m_progress.Message("end of input: keeping " + display + " and every later existing file");
      m_existing = EExisting::KEEP_AND_REPORT;
      ++m_nKeptUnasked;
      return Keep(pRecord, ANSWER_SKIP);
    case EReply::INTERRUPTED: return Keep(pRecord, ANSWER_SKIP);
    case EReply::QUIT: break;
  }
  // The answer ends only the file's directory; the cancel byte ends the rest.
  m_bQuit = true;
  m_bCancel = 1;
  return ANSWER_STOP;
}

int32_t CExtractSession::Keep(ItemRecord* pRecord, int32_t nAnswer) {
  m_progress.SkipFile(pRecord->dwSize);
  return nAnswer;
}

int32_t CExtractSession::Refuse(ItemRecord* pRecord, const std::string& before, const std::string& after) {
  ++m_nFailures;
  m_progress.Message(before + ShownPath(pRecord) + after);
  return Keep(pRecord, 0);
}

std::string CExtractSession::RelativePath(ItemRecord* pRecord) {
  std::string path;
  if (!m_bFlat && !m_destination.m_bSingleFile) {
    const std::string& folder = m_finder.Folder(pRecord);
    const std::string& prefix = m_destination.m_imagePrefix;
    if (folder.compare(0, prefix.size(), prefix) == 0) path = folder.substr(prefix.size());
  }
  return path + pRecord->szName;
}

std::string CExtractSession::ShownPath(ItemRecord* pRecord) {
  return DisplayPath(m_destination.m_display + RelativePath(pRecord));
}

std::string CExtractSession::SystemPath(ItemRecord* pRecord) {
  std::string disk;
  return DiskPath(RelativePath(pRecord), disk) ? m_destination.m_system + disk : std::string();
}

int CExtractSession::Report() {
  if (WasInterrupted()) m_progress.Message("interrupted");
  if (m_nKeptUnasked > 0)
    m_progress.Message("kept " + Counted(m_nKeptUnasked, "existing file") +
                       "; --overwrite replaces them, --skip-existing keeps them silently");
  const uint64_t nFailures = m_nFailures + m_failed.Count();
  if (nFailures > 0) m_progress.Message(Counted(nFailures, "file") + " not extracted");
  if (m_nCutFolders > 0)
    m_progress.Message(Counted(m_nCutFolders, "folder") + " left without " + (m_nCutFolders == 1 ? "its" : "their") +
                       " contents");
  return nFailures > 0 || m_nCutFolders > 0 || m_failed.FolderCount() > 0 || m_nKeptUnasked > 0 ||
                 m_nRefusedItems > 0 || m_bQuit
             ? 1
             : 0;
}
