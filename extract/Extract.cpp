// Extraction: the walk over a subtree and the copy of each file, steered
// by the host's callback.
#include <algorithm>
#include <cstring>

#include "extract/OutputName.h"
#include "extract/TraversalTest.h"
#include "platform/FileIo.h"
#include "platform/FileSystem.h"
#include "platform/Places.h"
#include "plugin/FileISO.h"

namespace {

// Where a folder stands: refused (by the traversal test, or for a link in
// its place), or not made with the system's error code (0 when it is there).
struct CFolderState {
  bool bUnsafe;
  long nError;
};

}  // namespace

int32_t CFileISO::Ask(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  return m_pfnCallback ? m_pfnCallback(pRecord, nBytesDone, nCode) : 0;
}

bool CFileISO::IsCancelled(const volatile unsigned char* pbCancel) const { return pbCancel && *pbCancel != 0; }

void CFileISO::ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode, const char* pszDest) {
  const int bTopAtEntry = m_bTopLevel;
  if (IsCancelled(pbCancel)) return;
  if (!pNode->IsDirectory()) {
    platform::CSystemPath path(pszDest);
    path.AppendSeparator();
    path.AppendName(OutputNameOf(*pNode).c_str());
    ExtractFile(path, pNode, 0);
    return;
  }
  const bool bFolders = (bSubFolders & 0xFF) != 0;
  platform::CSystemPath folder(pszDest);
  const size_t nDestLength = folder.GetLength();
  // Whether a folder text is refused is settled once per folder: a ".."
  // step lies in the text before or in what the folder adds together with
  // the separator before it (the host's text is searched whole, since it
  // may end in any character).
  auto addedPart = [&](size_t nAdded) { return nAdded > nDestLength ? nAdded - 1 : 0; };
  auto enterFolder = [&](CNode* pDirectory, int bTopLevel, CFolderState state) {
    if (pDirectory == m_pTree->GetRoot() || !bFolders || bTopLevel) return state;
    const size_t nAdded = folder.GetLength();
    folder.AppendSeparator();
    folder.AppendName(OutputNameOf(*pDirectory).c_str());
    folder.AppendSeparator();
    state.bUnsafe = state.bUnsafe || IsUnsafePath(folder, addedPart(nAdded));
    // A refused folder is not made; every file below it is refused on its
    // own. Below a folder that could not be made nothing more is tried.
    if (state.bUnsafe || state.nError != 0 || folder.GetLength() > platform::MAX_SYSTEM_PATH) return state;
    // A link found at the folder's place would lead the files below it
    // elsewhere; the destination itself may be a link, as the host chose.
    platform::MakeFolder(folder, &state.nError, &state.bUnsafe);
    return state;
  };
  const CFolderState atEntry = enterFolder(pNode, bTopAtEntry, CFolderState{IsUnsafePath(folder), 0});
  if (IsCancelled(pbCancel) || ReportCutFolder(pNode) == EXTRACT_STOPPED) return;

  // Without recursion, so that any depth fits the host's stack. Each level
  // remembers its next child and where its folder text ends.
  struct Level {
    CNode* pNext;
    size_t nFolderLength;
    CFolderState state;
  };
  std::vector<Level> levels{{pNode->GetFirstChild(), folder.GetLength(), atEntry}};
  while (!levels.empty()) {
    folder.SetLength(levels.back().nFolderLength);
    m_bTopLevel = levels.size() == 1 ? bTopAtEntry : 0;
    CNode* pChild = levels.back().pNext;
    if (!pChild) {
      levels.pop_back();
      continue;
    }
    // Read before every child: once the host cancels, nothing more begins.
    if (IsCancelled(pbCancel)) break;
    levels.back().pNext = pChild->GetNextSibling();
    if (pChild->IsDirectory()) {
      const CFolderState state = enterFolder(pChild, 0, levels.back().state);
      if (IsCancelled(pbCancel)) break;
      // A stop ends the directory that holds the folder, as for a file.
      if (ReportCutFolder(pChild) == EXTRACT_STOPPED) {
        levels.pop_back();
        continue;
      }
      levels.push_back({pChild->GetFirstChild(), folder.GetLength(), state});
      continue;
    }
    const size_t nFolderLength = folder.GetLength();
    folder.AppendName(OutputNameOf(*pChild).c_str());
    const CFolderState& state = levels.back().state;
    // A file below a folder that could not be made gets the folder's error:
    // the "no such file" that its own creation would meet hides the cause.
    const long nRefusal = folder.GetLength() > platform::MAX_SYSTEM_PATH ? platform::PATH_TOO_LONG_ERROR : state.nError;
    const size_t nAdded = addedPart(nFolderLength);
    int64_t nResult = 0;
    if (state.bUnsafe || nRefusal != 0)
      nResult = Refuse(pChild, state.bUnsafe || IsUnsafePath(folder, nAdded), nRefusal);
    else
      nResult = ExtractFile(folder, pChild, nAdded);
    folder.SetLength(nFolderLength);
    // A stop ends the directory that holds the file.
    if (nResult == EXTRACT_STOPPED) levels.pop_back();
  }
  m_bTopLevel = bTopAtEntry;
}

// A folder whose extent lies past the end of a cut image holds none of its
// files: the host hears of it as of a file that starts there.
int64_t CFileISO::ReportCutFolder(CNode* pDirectory) {
  // The root past the end leaves nothing to read at all; the host learns
  // that from the image, not from a folder.
  if (pDirectory == m_pTree->GetRoot() || pDirectory->GetDataLength() == 0 || !IsPastEnd(pDirectory->GetExtent()))
    return 0;
  ItemRecord record;
  pDirectory->FillCallbackRecord(&record);
  return Ask(&record, 0, static_cast<int32_t>(platform::os::ErrorEndOfFile())) == ANSWER_STOP ? EXTRACT_STOPPED : 0;
}

// A file below a refused folder is refused; one that is not even tried
// gets the answer its creation would get.
int64_t CFileISO::Refuse(CNode* pNode, bool bUnsafe, long nError) {
  ItemRecord record;
  pNode->FillCallbackRecord(&record);
  if (bUnsafe) {
    Ask(&record, 0, EXTRACT_UNSAFE_PATH);
    return static_cast<int64_t>(pNode->GetFullLength());
  }
  return RefuseCreation(&record, nError, static_cast<int64_t>(pNode->GetFullLength()));
}

int64_t CFileISO::RefuseCreation(ItemRecord* pRecord, long nError, int64_t nSize) {
  return Ask(pRecord, 0, static_cast<int32_t>(nError)) == ANSWER_STOP ? EXTRACT_STOPPED : nSize;
}

int64_t CFileISO::ExtractFile(const platform::CSystemPath& outPath, CNode* pNode, size_t nCheckFrom) {
  ItemRecord record;
  pNode->FillCallbackRecord(&record);
  const auto nSize = static_cast<int64_t>(pNode->GetFullLength());
  if (IsUnsafePath(outPath, nCheckFrom)) {
    Ask(&record, 0, EXTRACT_UNSAFE_PATH);
    return nSize;
  }
  int64_t nSettled = 0;
  if (platform::PathExists(outPath) && !SettleExisting(outPath, &record, nSize, &nSettled)) return nSettled;
  CFile out;
  CFileException error(CFileException::none, 0);
  if (!out.Open(outPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary, &error))
    return RefuseCreation(&record, error.m_lOsError, nSize);
  m_pOutFile = &out;
  int64_t nResult = nSize;
  try {
    const int32_t nAnswer = Ask(&record, 0, EXTRACT_PROGRESS);
    if (nSize > 0 && nAnswer != ANSWER_STOP) nResult = CopyPieces(pNode, &record, out);
    m_pOutFile = nullptr;
    CloseOutput(out, &record);
  } catch (...) {
    // What was written stays on disk; the failure goes on to the export.
    m_pOutFile = nullptr;
    out.Abort();
    throw;
  }
  return nResult;
}

// An output path that exists: the question or the standing answer, then
// whatever stands in the file's place goes, unless it is a folder. True
// when the file is to be written; else *pnResult is ExtractFile's result.
bool CFileISO::SettleExisting(const platform::CSystemPath& outPath, ItemRecord* pRecord, int64_t nSize,
                              int64_t* pnResult) {
  *pnResult = nSize;
  if (!m_bOverwriteExisting) {
    if (m_bSkipExisting) return false;
    switch (Ask(pRecord, 0, EXTRACT_EXISTS)) {
      case ANSWER_SKIP: return false;
      case ANSWER_SKIP_EXISTING: m_bSkipExisting = 1; return false;
      case ANSWER_OVERWRITE_EXISTING: m_bOverwriteExisting = 1; break;
      case ANSWER_STOP: *pnResult = EXTRACT_STOPPED; return false;
      default: break;
    }
  }
  if (const long nError = platform::ClearForReplacement(outPath)) {
    *pnResult = RefuseCreation(pRecord, nError, nSize);
    return false;
  }
  return true;
}

// A write that fails at the close (data the system held back) is the file's
// failure as much as one during the copy.
void CFileISO::CloseOutput(CFile& out, ItemRecord* pRecord) {
  try {
    out.Close();
  } catch (const CFileException& e) {
    Ask(pRecord, 0, static_cast<int32_t>(e.m_lOsError));
    throw;
  }
}
