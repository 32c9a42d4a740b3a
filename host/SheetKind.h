// The CloneCD, Alcohol or Nero sheet behind an image file, for display
// only. No export reports it, so this reads the few fields that say which
// track the plug-in takes the volume from: the first data track of the last
// session holding one.
#pragma once

#include <string>

// "CloneCD sheet disc.ccd: track 2 in disc.img, Mode 1, 2352 bytes a
// sector" for the sheet itself or for the data file it names beside it;
// empty when the path is no such image.
std::string DescribeSheetImage(const std::string& path);

// The data file that a sheet (cue, CloneCD, Alcohol) names and that is not
// beside it, by its name; empty when the path is no such sheet or nothing
// is missing.
std::string MissingDataFile(const std::string& path);
