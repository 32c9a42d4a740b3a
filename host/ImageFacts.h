// What the host tells of an image beyond what the ten exports report: its
// container kind, the data file its sheet names that is missing, and
// whether it is cut short. The image is read here by the library's own
// image code, as the plug-in reads it; nothing here decides whether the
// image opens, which is the plug-in's verdict.
#pragma once

#include <string>

// A description such as "raw CD sectors, Mode 1 (2352 bytes a sector)",
// "cue sheet, track 2: MODE1/2352 (Mode 1, 2352 bytes a sector)" or
// "CloneCD sheet disc.ccd: track 2 in disc.img, Mode 1, 2352 bytes a
// sector"; for a compressed image its format and what it holds ("CHD
// version 5, CD: 2 tracks, cdlz cdzl cdfl", "CSO version 1, 2048-byte
// blocks, deflate; plain image (2048 bytes a sector)"); empty when the
// image is of no kind the library knows.
std::string DescribeContainer(const std::string& imagePath);

// Why the plug-in cannot read a compressed image: "it needs its parent
// image", "CHD version 6 is not supported", "its CSO data is damaged";
// empty for any other image.
std::string CompressedRefusal(const std::string& imagePath);

// The name of the data file that the sheet at imagePath names and that is
// not beside it; empty when the path is no such sheet or nothing is
// missing.
std::string MissingDataFile(const std::string& imagePath);

// "sample.iso is cut short: it ends at 40,960 bytes of the 1,048,576 its
// volume takes" (for a sheet, of the volume's data file), or empty when the
// file holds its whole volume or this cannot tell (a volume of neither ISO
// 9660 nor UDF descriptors, an image cut before them).
std::string CutShortMessage(const std::string& imagePath);
