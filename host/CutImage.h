// Whether an image file ends before the volume it holds: a download that
// stopped, a copy cut off. The plug-in shows what it can read of such an
// image; this says why the rest is missing.
#pragma once

#include <string>

// "sample.iso is cut short: it ends at 40,960 bytes of the 1,048,576 its
// volume takes", or empty when the file holds its whole volume or this
// cannot tell (a sheet, a volume without ISO 9660 descriptors, an image cut
// before them).
std::string CutShortMessage(const std::string& imagePath);
