#include "ExtractSession.h"

#include <algorithm>

#include "Console.h"
#include "DiskName.h"
#include "DiskTrail.h"
#include "FileTimes.h"
#include "FolderWalk.h"
#include "ItemText.h"
#include "PathText.h"
#include "Prompt.h"
#include "RecordedTime.h"

CExtractSession* CExtractSession::s_pCurrent = nullptr;

void CFolderFinder::Begin(ItemRecord* pTop) {
  m_pTop = pTop;
  m_pWalk.reset();
  m_pLastNode = nullptr;
  m_bFound = false;
  m_bOutOfOrder = false;
}

bool CFolderFinder::Find(ItemRecord* pRecord) {
  if (!m_pTop) return false;
  if (pRecord->pNode == m_pLastNode) return m_bFound;
  m_pLastNode = pRecord->pNode;
  // The files come in the walk's order; one asked for out of it starts the
  // walk over once.
  const bool bWalking = m_pWalk != nullptr;
  m_bFound = bWalking && Search(pRecord->pNode);
  if (bWalking && !m_bFound) m_bOutOfOrder = true;
  if (!m_bFound) m_bFound = Search(pRecord->pNode);
  return m_bFound;
}

bool CFolderFinder::Search(void* pNode) {
  if (!m_pWalk) m_pWalk = std::make_unique<CTreeWalk>(m_plugIn, m_pTop, "", false);
  while (ItemRecord* pItem = m_pWalk->Next())
    if (pItem->pNode == pNode && !pItem->bDirectory) return true;
  m_pWalk.reset();
  return false;
}

std::string CFolderFinder::Folder() const {
  return m_pWalk->Path().substr(0, m_pWalk->PathLengthAt(m_pWalk->Depth() - 1));
}

CExtractSession::CExtractSession(const CPlugIn& plugIn, CProgress& progress, EExisting existing, bool bFlat,
                                 bool bTimes)
    : m_plugIn(plugIn),
      m_progress(progress),
      m_finder(plugIn),
      m_failed(progress),
      m_existing(existing),
      m_bFlat(bFlat),
      m_bTimes(bTimes),
      m_written(plugIn) {
  s_pCurrent = this;
}

void CExtractSession::BeginItem(const CItemDestination& destination) {
  m_destination = destination;
  m_finder.Begin(destination.m_bSingleFile ? nullptr : destination.m_pTop);
  m_pBlocked = nullptr;
  m_timeTrail.Close();
  m_timeFolders.clear();
  m_failed.BeginItem(destination.m_display, destination.m_system);
  m_written.BeginItem(destination.m_system, !m_bFlat && !destination.m_bSingleFile && destination.m_bLastItem);
  m_inHand.m_pNode = nullptr;
}

bool CExtractSession::EndItem(int32_t nResult) {
  if (m_bInHand) FinishFileInHand(nResult != RESULT_BAD_IMAGE && m_inHand.m_nDone == m_inHand.m_nSize);
  if (!m_failed.EndItem(nResult)) return false;
  // The disk that refused this file would refuse the next one too.
  m_bCancel = 1;
  m_bWriteFailed = true;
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
  // A second Ctrl-C: the file in hand is cut where it is, and its room
  // given back; a replacement is dropped and the old file kept.
  if (StopAtOnceAsked()) return ANSWER_STOP;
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
      m_progress.FileBytes(BytesWritten(nBytesDone));
      return 0;
    case EXTRACT_EXISTS: return OnExists(pRecord);
    case EXTRACT_UNSAFE_PATH: return OnUnsafe(pRecord);
    case EXTRACT_IMAGE_FILE: return Refuse(pRecord, "", ": refusing to overwrite the image being read");
    case EXTRACT_SPECIAL_FILE: return Refuse(pRecord, "not made: ", " (a device, FIFO or socket)");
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
    OnCreationFailed(pRecord, nCode);
    return Keep(pRecord, 0);
  }
  return 0;
}

bool CExtractSession::IsBelowBlocked(ItemRecord* pRecord) {
  if (!m_pBlocked || !m_finder.Find(pRecord)) return false;
  const CTreeWalk& walk = m_finder.Walk();
  return walk.Depth() > m_nBlockedLevel && walk.DirectoryAt(m_nBlockedLevel) == m_pBlocked;
}

void CExtractSession::Block(size_t nLevel) {
  m_nBlockedLevel = nLevel;
  m_pBlocked = m_finder.Walk().DirectoryAt(nLevel);
}

std::string CExtractSession::ShownFolder(size_t nLevel) const {
  const CTreeWalk& walk = m_finder.Walk();
  return DisplayPath(m_destination.m_display + walk.Path().substr(0, walk.PathLengthAt(nLevel) - 1));
}

// A file below a folder that could not be made has the folder's code: the
// folder is named, once.
void CExtractSession::OnCreationFailed(ItemRecord* pRecord, int32_t nCode) {
  if (IsBelowBlocked(pRecord)) return m_failed.CountFile();
  // Without folders (--flat) every file goes into the destination itself.
  if (m_bFlat || !m_finder.Find(pRecord)) return m_failed.CreationFailed(ShownPath(pRecord), nCode);
  const CTreeWalk& walk = m_finder.Walk();
  std::vector<size_t> folders;
  for (size_t nLevel = 1; nLevel < walk.Depth(); ++nLevel) folders.push_back(walk.PathLengthAt(nLevel));
  const size_t nMissing = m_failed.FirstMissing(walk.Path(), folders);
  if (nMissing == folders.size()) return m_failed.CreationFailed(ShownPath(pRecord), nCode);
  Block(nMissing + 1);
  m_failed.FolderFailed(ShownFolder(nMissing + 1), nCode);
}

// Refused for a link on the way (named, once, with everything below it)
// or for its name, or for a folder's name above it.
int32_t CExtractSession::OnUnsafe(ItemRecord* pRecord) {
  if (IsBelowBlocked(pRecord)) {
    m_failed.CountFile();
    return Keep(pRecord, 0);
  }
  if (m_bFlat || !m_finder.Find(pRecord)) return Refuse(pRecord, "refused an unsafe path: ", "");
  const CTreeWalk& walk = m_finder.Walk();
  CDiskTrail trail;
  if (!trail.Open(m_destination.m_system)) return Refuse(pRecord, "refused an unsafe path: ", "");
  for (size_t nLevel = 1; nLevel < walk.Depth(); ++nLevel) {
    std::string disk;
    if (!DiskName(walk.DirectoryAt(nLevel)->szName, disk)) break;
    const CDiskTrail::EPlace place = IsRefusedFolderName(disk) ? CDiskTrail::EPlace::OTHER : trail.Enter(disk);
    if (place == CDiskTrail::EPlace::FOLDER) continue;
    if (place == CDiskTrail::EPlace::LINK) {
      Block(nLevel);
      m_failed.LinkRefused(ShownFolder(nLevel));
      return Keep(pRecord, 0);
    }
    if (!IsRefusedFolderName(disk)) break;
    Block(nLevel);
    ++m_nFailures;
    m_progress.Message("refused an unsafe path: " + ShownFolder(nLevel));
    return Keep(pRecord, 0);
  }
  return Refuse(pRecord, "refused an unsafe path: ", "");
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
  FollowWrittenPaths(pRecord);
  if (!m_inHand.m_system.empty()) m_written.Add(m_inHand.m_system);
  NoteFileInHand(Printable(m_inHand.m_display));
  m_progress.BeginFile(pRecord->szName);
  return 0;
}

// The paths of the folders the extraction has left go; once a record came
// out of the walk's order, none do.
void CExtractSession::FollowWrittenPaths(ItemRecord* pRecord) {
  if (m_bFlat || m_destination.m_bSingleFile || !m_finder.Find(pRecord)) return;
  if (m_finder.CameOutOfOrder()) m_written.KeepAll();
  m_written.Follow(m_finder.Walk());
}

// The count saturates at 4 GiB; the file itself says how far it has come.
uint64_t CExtractSession::BytesWritten(uint32_t nBytesDone) const {
  uint64_t nSize = 0;
  int64_t nIgnored = 0;
  if (nBytesDone != SATURATED_SIZE || m_inHand.m_system.empty() || !ReadFileFacts(m_inHand.m_system, nSize, nIgnored))
    return nBytesDone;
  return nSize > nBytesDone ? nSize : nBytesDone;
}

void CExtractSession::FinishFileInHand(bool bWhole) {
  m_bInHand = false;
  if (m_inHand.m_nDone == SATURATED_SIZE) m_progress.FileBytes(BytesWritten(m_inHand.m_nDone));
  NoteFileInHand(std::string());
  // A file cut short (the image failed or ended inside it) is not counted
  // and keeps the time of the extraction: it must not look finished.
  if (bWhole && m_bTimes && m_inHand.m_bTimeKnown && !m_inHand.m_system.empty()) SetTimeOfFileInHand();
  if (bWhole && m_inHand.m_pNode == m_pReplacing) ++m_nReplaced;
  m_progress.EndFile(bWhole, m_inHand.m_display);
}

// Through the folder's descriptor, so that a file thousands of folders
// deep costs no walk of its path; by its path where the walk cannot tell.
void CExtractSession::SetTimeOfFileInHand() {
  ItemRecord record{};
  record.pNode = m_inHand.m_pNode;
  std::string name;
  if (m_bFlat || m_destination.m_bSingleFile || !m_finder.Find(&record) ||
      !DiskName(m_finder.Walk().Path().substr(m_finder.Folder().size()), name)) {
    SetFileTimes(m_inHand.m_system, m_inHand.m_nTime);
    return;
  }
  if (FollowWalk()) m_timeTrail.SetTimesOf(name, m_inHand.m_nTime);
}

bool CExtractSession::FollowWalk() {
  if (!m_timeTrail.IsOpen()) {
    m_timeFolders.clear();
    if (!m_timeTrail.Open(m_destination.m_system)) return false;
  }
  const CTreeWalk& walk = m_finder.Walk();
  const size_t nWanted = walk.Depth() - 1;
  size_t nCommon = 0;
  while (nCommon < m_timeFolders.size() && nCommon < nWanted && m_timeFolders[nCommon] == walk.DirectoryAt(nCommon + 1))
    ++nCommon;
  while (m_timeFolders.size() > nCommon) {
    if (!m_timeTrail.Leave()) return false;
    m_timeFolders.pop_back();
  }
  while (m_timeFolders.size() < nWanted) {
    ItemRecord* pDirectory = walk.DirectoryAt(m_timeFolders.size() + 1);
    std::string disk;
    if (!DiskName(pDirectory->szName, disk) || m_timeTrail.Enter(disk) != CDiskTrail::EPlace::FOLDER) return false;
    m_timeFolders.push_back(pDirectory);
  }
  return true;
}

int32_t CExtractSession::OnExists(ItemRecord* pRecord) {
  const std::string system = SystemPath(pRecord);
  if (!system.empty() && m_written.Contains(system)) {
    ++m_nFailures;
    m_progress.Message(ShownPath(pRecord) + ": another item of the image already went there");
    return Keep(pRecord, ANSWER_SKIP);
  }
  // Standing answers stay with the host, and the plug-in asks about every
  // existing file, so that the check above sees each one.
  if (m_bCancel) return Kept(pRecord);
  switch (m_existing) {
    case EExisting::OVERWRITE: m_pReplacing = pRecord->pNode; return 0;
    case EExisting::SKIP: return Kept(pRecord);
    case EExisting::KEEP_AND_REPORT: ++m_nKeptUnasked; return Kept(pRecord);
    case EExisting::ASK: break;
  }
  return Ask(pRecord);
}

int32_t CExtractSession::Kept(ItemRecord* pRecord) {
  ++m_nKept;
  return Keep(pRecord, ANSWER_SKIP);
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
    case EReply::YES: m_pReplacing = pRecord->pNode; return 0;
    case EReply::NO: return Kept(pRecord);
    case EReply::ALL:
      m_existing = EExisting::OVERWRITE;
      m_pReplacing = pRecord->pNode;
      return 0;
    case EReply::NONE: m_existing = EExisting::SKIP; return Kept(pRecord);
    case EReply::END:
      m_progress.Message("end of input: keeping " + display + " and every later existing file");
      m_existing = EExisting::KEEP_AND_REPORT;
      ++m_nKeptUnasked;
      return Kept(pRecord);
    case EReply::INTERRUPTED: return Kept(pRecord);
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
  if (m_bFlat || m_destination.m_bSingleFile || !m_finder.Find(pRecord)) return pRecord->szName;
  return m_finder.Folder() + pRecord->szName;
}

std::string CExtractSession::ShownPath(ItemRecord* pRecord) {
  return DisplayPath(m_destination.m_display + RelativePath(pRecord));
}

std::string CExtractSession::SystemPath(ItemRecord* pRecord) {
  std::string disk;
  return DiskPath(RelativePath(pRecord), disk) ? m_destination.m_system + disk : std::string();
}

std::string CExtractSession::Summary() const {
  std::string summary;
  if (m_nReplaced > 0) summary += " (" + std::to_string(m_nReplaced) + " replaced)";
  if (m_nKept > 0) summary += "; " + Counted(m_nKept, "existing file") + " kept";
  const uint64_t nDone = m_progress.FilesWritten() + m_nKept;
  const uint64_t nSkipped = m_progress.TotalFiles() > nDone ? m_progress.TotalFiles() - nDone : 0;
  if (nSkipped > 0) summary += "; " + Counted(nSkipped, "file") + " skipped";
  if (m_bQuit) summary += "; quit at a question";
  return summary;
}

int CExtractSession::Report() {
  // Every file a failed write left unreached is not on disk either.
  if (m_bWriteFailed && m_progress.TotalFiles() > m_progress.FilesHandled())
    m_failed.CountNotReached(m_progress.TotalFiles() - m_progress.FilesHandled());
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
