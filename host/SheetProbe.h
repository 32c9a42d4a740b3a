// Sheets for display: which sheet a path is or has beside it, and the
// track whose volume the plug-in reads.
#pragma once

#include <string>
#include <vector>

// "cue sheet, track 2: MODE2/2352 (Mode 2, 2352 bytes a sector)" for a
// sheet; "data file of cue sheet NAME, track ..." for a data file whose
// sheet of the same stem lies beside it and names it; empty otherwise, or
// when the sheet names no data track. The plug-in decides what opens.
std::string DescribeSheet(const std::string& path);

// The data files of a cue sheet's data tracks, by their names without
// folders, as the plug-in looks for them beside the sheet.
std::vector<std::string> CueDataFiles(const std::string& sheetPath);

bool IsCueSheet(const std::string& path);
