// What a Rock Ridge tree records beyond a file's bytes, on systems that
// keep it: permission bits, symbolic links, and the devices, FIFOs and
// sockets that are never made.
#include "extract/Extraction.h"
#include "extract/OutputFile.h"
#include "platform/Folder.h"
#include "platform/UnixAttributes.h"
#include "tree/Node.h"

// A link made in place of an existing entry takes it over once made. It is
// never followed: nothing is written through it, now or by a later step.
int64_t CExtraction::FinishLink(COutputFile& out, ItemRecord* pRecord, int64_t nResult) {
  if (const long nError = out.PutInPlace()) return RefuseCreation(pRecord, nError, nResult);
  Ask(pRecord, 0, EXTRACT_PROGRESS);
  return nResult;
}

int64_t CExtraction::ReportSpecial(ItemRecord* pRecord) {
  return Ask(pRecord, 0, EXTRACT_SPECIAL_FILE) == ANSWER_STOP ? EXTRACT_STOPPED : 0;
}

// Through the open file, before its bytes are written, so that the mode
// reaches the file that was made whatever its name becomes. A file system
// that keeps no modes refuses them, and the file keeps the one it was made
// with: its bytes are whole all the same.
void CExtraction::ApplyRecordedMode(CFile& out, const CNode& node) const {
  if (node.HasMode()) platform::ApplyModeToFile(out.m_hFile, platform::ModeToApply(node.GetMode(), m_nUmask));
}

// Through the folder's own descriptor, once its items are in, so that a
// folder without write permission still gets them.
void CExtraction::ApplyFolderMode(const platform::CFolder& folder, const CNode& node) const {
  if (node.HasMode() && folder.IsOpen())
    platform::ApplyModeToFile(folder.Handle(), platform::ModeToApply(node.GetMode(), m_nUmask));
}
