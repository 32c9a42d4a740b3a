// What extraction finds at the places of its folders and output files, and
// what it clears away there before a file is replaced.
#pragma once

#include "platform/SystemPath.h"

namespace platform {

// Makes a folder, or takes the folder that is there already. False with
// the system's error code in *pnError otherwise; for something else in the
// folder's place the code is the one the system gives for a path through a
// file (ENOTDIR, ERROR_DIRECTORY). *pbLink tells whether a link (on Windows
// a junction too) stands in the folder's place, whatever it leads to: only
// a place that was taken already can hold one.
bool MakeFolder(const CSystemPath& path, long* pnError, bool* pbLink);

// Readies an existing output file's place for its replacement: a link is
// removed, never followed, and so is a file that could not be opened for
// writing as it is (read-only; on Windows hidden or system too). A folder
// stays and gives the code that creating a file over it would give
// (EISDIR, ERROR_ACCESS_DENIED). Returns 0 or that code; a removal that
// fails is left for the creation to report.
long ClearForReplacement(const CSystemPath& path);

}  // namespace platform
