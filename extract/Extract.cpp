// The walk over a subtree and the making of each output file.
#include <algorithm>
#include <cstring>

#include "extract/Extraction.h"
#include "extract/FileCopy.h"
#include "extract/FolderTrail.h"
#include "extract/OutputFile.h"
#include "extract/OutputName.h"
#include "extract/TraversalTest.h"
#include "image/Disc.h"
#include "platform/FileIo.h"
#include "platform/FileSystem.h"
#include "platform/UnixAttributes.h"
#include "tree/Tree.h"
#include "tree/VolumeReader.h"

CExtraction::CExtraction(CDisc& disc, CVolumeReader* pReader, CTreeISO& tree, PFNEXTRACTCALLBACK pfnCallback,
                         CStandingAnswers& answers, CFile*& pOutFile)
    : m_disc(disc),
      m_pReader(pReader),
      m_tree(tree),
      m_callback(pfnCallback),
      m_answers(answers),
      m_pOutFile(pOutFile) {}

void CExtraction::ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode,
                              const char* pszDest) {
  const int bTopAtEntry = m_bTopLevel;
  if (IsCancelled(pbCancel)) return;
  m_nUmask = platform::ReadUmask();
  if (!pNode->IsDirectory()) {
    platform::CSystemPath path(pszDest);
    path.AppendSeparator();
    AppendOutputName(path, *pNode);
    ExtractFile(path, pNode);
    return;
  }
  const bool bFolders = (bSubFolders & 0xFF) != 0;
  CFolderTrail trail(pszDest);
  // True when the directory got a folder of its own, entered now.
  auto enterFolder = [&](CNode* pDirectory, int bTopLevel) {
    if (pDirectory == m_tree.GetRoot() || !bFolders || bTopLevel) return false;
    trail.Enter(*pDirectory);
    return true;
  };

  // Without recursion, so that any depth fits the host's stack. Each level
  // remembers its directory, its next child and whether it has a folder of
  // its own.
  struct Level {
    CNode* pDirectory;
    CNode* pNext;
    bool bOwnFolder;
  };
  std::vector<Level> levels{{pNode, pNode->GetFirstChild(), enterFolder(pNode, bTopAtEntry)}};
  // Links come once everything else of their folder is in, so that none
  // stands where a file or folder of the volume is still to be written;
  // then a folder made here gets its recorded mode. After a cancel neither.
  auto leaveLevel = [&](bool bLinks, bool bMode) {
    const Level& level = levels.back();
    for (CNode* pChild = level.pDirectory->GetFirstChild(); bLinks && pChild; pChild = pChild->GetNextSibling())
      if (pChild->IsLink() && (IsCancelled(pbCancel) || ExtractInto(trail, pChild) == EXTRACT_STOPPED)) break;
    if (level.bOwnFolder) {
      if (bMode && trail.MadeFolder()) ApplyFolderMode(trail.Folder(), *level.pDirectory);
      trail.Leave();
    }
    levels.pop_back();
  };
  if (IsCancelled(pbCancel) || ReportCutFolder(pNode) == EXTRACT_STOPPED) levels.clear();
  while (!levels.empty()) {
    m_bTopLevel = levels.size() == 1 ? bTopAtEntry : 0;
    CNode* pChild = levels.back().pNext;
    if (!pChild) {
      leaveLevel(true, true);
      continue;
    }
    // Read before every child: once the host cancels, nothing more begins.
    if (IsCancelled(pbCancel)) break;
    levels.back().pNext = pChild->GetNextSibling();
    if (pChild->IsDirectory()) {
      const bool bOwnFolder = enterFolder(pChild, 0);
      levels.push_back({pChild, pChild->GetFirstChild(), bOwnFolder});
      if (IsCancelled(pbCancel)) break;
      // A stop ends the directory that holds the folder, as for a file.
      if (ReportCutFolder(pChild) == EXTRACT_STOPPED) {
        leaveLevel(false, true);
        leaveLevel(false, true);
      }
      continue;
    }
    if (pChild->IsLink()) continue;
    // A stop ends the directory that holds the file; its folder still gets
    // its mode, though its links are not made.
    if (ExtractInto(trail, pChild) == EXTRACT_STOPPED) leaveLevel(false, true);
  }
  while (!levels.empty()) leaveLevel(false, false);
  m_bTopLevel = bTopAtEntry;
}

// A file below a folder that could not be made gets the folder's error:
// the "no such file" that its own creation would meet hides the cause.
int64_t CExtraction::ExtractInto(CFolderTrail& trail, CNode* pNode) {
  const std::u16string name = OutputNameOf(*pNode);
  platform::CSystemPath& path = trail.Path();
  const size_t nName = path.GetLength();
  AppendOutputName(path, *pNode);
  const CFolderTrail::CState& state = trail.State();
  const bool bUnsafe = state.bUnsafe || IsUnsafeName(pNode->GetWideName(), name);
  const long nRefusal = path.GetLength() > platform::MAX_SYSTEM_PATH ? platform::PATH_TOO_LONG_ERROR : state.nError;
  const int64_t nResult =
      bUnsafe || nRefusal != 0 ? Refuse(pNode, bUnsafe, nRefusal) : WriteFileAt({trail.Folder(), path, nName}, pNode);
  path.SetLength(nName);
  return nResult;
}

// A folder whose extent lies past the end of a cut image holds none of its
// files: the host hears of it as of a file that starts there.
int64_t CExtraction::ReportCutFolder(CNode* pDirectory) {
  // The root past the end leaves nothing to read at all; the host learns
  // that from the image, not from a folder.
  if (pDirectory == m_tree.GetRoot() || pDirectory->GetDataLength() == 0 || !m_disc.IsPastEnd(pDirectory->GetExtent()))
    return 0;
  ItemRecord record;
  pDirectory->FillCallbackRecord(&record);
  return Ask(&record, 0, static_cast<int32_t>(platform::os::ErrorEndOfFile())) == ANSWER_STOP ? EXTRACT_STOPPED : 0;
}

// A file below a refused folder is refused; one that is not even tried
// gets the answer its creation would get.
int64_t CExtraction::Refuse(CNode* pNode, bool bUnsafe, long nError) {
  ItemRecord record;
  pNode->FillCallbackRecord(&record);
  if (bUnsafe) {
    Ask(&record, 0, EXTRACT_UNSAFE_PATH);
    return static_cast<int64_t>(pNode->GetFullLength());
  }
  return RefuseCreation(&record, nError, static_cast<int64_t>(pNode->GetFullLength()));
}

int64_t CExtraction::RefuseCreation(ItemRecord* pRecord, long nError, int64_t nSize) {
  return Ask(pRecord, 0, static_cast<int32_t>(nError)) == ANSWER_STOP ? EXTRACT_STOPPED : nSize;
}

// One file to a path of the host's text, in the folder its text names.
int64_t CExtraction::ExtractFile(const platform::CSystemPath& outPath, CNode* pNode) {
  const size_t nName = outPath.NameStart();
  const std::u16string name = OutputNameOf(*pNode);
  if (IsUnsafePath(outPath) || IsUnsafeName(pNode->GetWideName(), name)) return Refuse(pNode, true, 0);
  platform::CSystemPath folderPath(outPath);
  folderPath.SetLength(nName);
  platform::CFolder folder;
  if (const long nError = folder.OpenDestination(folderPath)) return Refuse(pNode, false, nError);
  return WriteFileAt({folder, outPath, nName}, pNode);
}

int64_t CExtraction::WriteFileAt(const platform::CEntry& entry, CNode* pNode) {
  if (m_pReader && !pNode->IsOutsideReader()) m_pReader->PrepareExtraction(*pNode);
  ItemRecord record;
  pNode->FillCallbackRecord(&record);
  if (pNode->IsSpecial()) return ReportSpecial(&record);
  const auto nSize = static_cast<int64_t>(pNode->GetFullLength());
  COutputFile out(entry);
  if (pNode->IsLink()) out.SetLinkTarget(pNode->GetLinkTarget());
  int64_t nResult = nSize;
  if (!CreateOutput(out, &record, nSize, &nResult)) return nResult;
  if (pNode->IsLink()) return FinishLink(out, &record, nResult);
  // A FIFO or device the user put there keeps its own mode.
  if (!out.IsInPlace()) ApplyRecordedMode(out, *pNode);
  m_pOutFile = &out;
  try {
    const int32_t nAnswer = Ask(&record, 0, EXTRACT_PROGRESS);
    if (nSize > 0 && nAnswer != ANSWER_STOP) nResult = CopyPieces(pNode, &record, out);
    m_pOutFile = nullptr;
    const bool bWhole = nAnswer != ANSWER_STOP && out.GetPosition() == static_cast<uint64_t>(nSize);
    nResult = FinishOutput(out, &record, bWhole, nResult);
  } catch (...) {
    // What was written of a new file stays on disk; a replacement goes and
    // the old file stays. The failure goes on to the export.
    m_pOutFile = nullptr;
    out.Abandon();
    throw;
  }
  return nResult;
}

// The one place where an output file comes to be. The check for an
// existing file costs nothing for a new one: it is the creation's own
// answer. True when the file is to be written; else *pnResult is
// WriteFileAt's result.
bool CExtraction::CreateOutput(COutputFile& out, ItemRecord* pRecord, int64_t nSize, int64_t* pnResult) {
  long nError = out.CreateNew();
  if (nError == 0) return true;
  platform::CFileId id;
  const platform::EEntryKind kind = platform::KindOf(out.Entry(), &id);
  if (!platform::IsExistsError(nError) && kind == platform::EEntryKind::NONE) {
    *pnResult = RefuseCreation(pRecord, nError, nSize);
    return false;
  }
  if (kind == platform::EEntryKind::FILE && m_disc.IsImageFile(id)) {
    *pnResult = RefuseCreation(pRecord, EXTRACT_IMAGE_FILE, nSize);
    return false;
  }
  if (!SettleExisting(pRecord, nSize, pnResult)) return false;
  switch (kind) {
    case platform::EEntryKind::FOLDER: nError = platform::FOLDER_IN_PLACE_ERROR; break;
    // A link is never written into what stands at its place.
    case platform::EEntryKind::OTHER: nError = out.IsLink() ? out.CreateReplacement() : out.OpenInPlace(); break;
    default: nError = out.CreateReplacement(); break;
  }
  if (nError == 0) return true;
  *pnResult = RefuseCreation(pRecord, nError, nSize);
  return false;
}

// An output file that exists: the question or the standing answer. True
// when the file is to be replaced; else *pnResult is WriteFileAt's result.
bool CExtraction::SettleExisting(ItemRecord* pRecord, int64_t nSize, int64_t* pnResult) {
  *pnResult = nSize;
  if (m_answers.bOverwriteExisting) return true;
  if (m_answers.bSkipExisting) return false;
  switch (Ask(pRecord, 0, EXTRACT_EXISTS)) {
    case ANSWER_SKIP: return false;
    case ANSWER_SKIP_EXISTING: m_answers.bSkipExisting = 1; return false;
    case ANSWER_OVERWRITE_EXISTING: m_answers.bOverwriteExisting = 1; return true;
    case ANSWER_STOP: *pnResult = EXTRACT_STOPPED; return false;
    default: return true;
  }
}

// The one place where an output file is done with. A write that fails at
// the close (data the system held back) is the file's failure as much as
// one during the copy. A replacement takes the old file's place only
// whole; one that cannot is reported with the system's code.
int64_t CExtraction::FinishOutput(COutputFile& out, ItemRecord* pRecord, bool bWhole, int64_t nResult) {
  if (!bWhole && out.IsReplacement()) {
    out.Abandon();
    return nResult;
  }
  try {
    out.Close();
  } catch (const CFileException& e) {
    Ask(pRecord, 0, static_cast<int32_t>(e.m_lOsError));
    throw;
  }
  if (const long nError = out.PutInPlace()) return RefuseCreation(pRecord, nError, nResult);
  return nResult;
}

int64_t CExtraction::CopyPieces(CNode* pNode, ItemRecord* pRecord, CFile& out) {
  const std::vector<CPiece> pieces =
      m_pReader && !pNode->IsOutsideReader() ? m_pReader->GetPieces(*pNode) : pNode->GetPieces();
  CFileCopy copy(m_disc, m_callback, m_buffers, pRecord, out);
  return copy.Copy(*pNode, pieces);
}
