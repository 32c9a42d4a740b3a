// What a Rock Ridge tree records beyond a file's bytes, on systems that
// keep it: permission bits, symbolic links, and the devices, FIFOs and
// sockets that are never made.
#include "platform/UnixAttributes.h"
#include "plugin/FileISO.h"

// The link is made once the existence question has let it in. It is never
// followed: nothing is written through it, now or by a later step.
int64_t CFileISO::ExtractLink(const platform::CSystemPath& outPath, const CNode& node, ItemRecord* pRecord,
                              bool bReplace) {
  if (const long nError = platform::MakeSymbolicLink(outPath, node.GetLinkTarget(), bReplace))
    return RefuseCreation(pRecord, nError, 0);
  Ask(pRecord, 0, EXTRACT_PROGRESS);
  return 0;
}

int64_t CFileISO::ReportSpecial(ItemRecord* pRecord) {
  return Ask(pRecord, 0, EXTRACT_SPECIAL_FILE) == ANSWER_STOP ? EXTRACT_STOPPED : 0;
}

// Through the open file, before its bytes are written, so that the mode
// reaches the file that was made whatever its name becomes. A file system
// that keeps no modes refuses them, and the file keeps the one it was made
// with: its bytes are whole all the same.
void CFileISO::ApplyRecordedMode(CFile& out, const CNode& node) const {
  if (node.HasMode()) platform::ApplyModeToFile(out.m_hFile, platform::ModeToApply(node.GetMode(), m_nUmask));
}

void CFileISO::ApplyFolderMode(const platform::CSystemPath& folder, const CNode& node) const {
  if (node.HasMode()) platform::ApplyModeToFolder(folder, platform::ModeToApply(node.GetMode(), m_nUmask));
}
