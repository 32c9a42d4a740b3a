// The name that a file or folder of the image gets on disk, by the rule of
// text/SafeName.h. The records handed to the host keep the image's name.
#pragma once

#include <string>

#include "platform/SystemPath.h"
#include "text/SafeName.h"

class CNode;

// The node's name as this system writes it, in 16-bit characters.
std::u16string OutputNameOf(const CNode& node);

// Appends the node's name to a path as this system writes it: the one
// place that reads a node's name for the disk. On POSIX the bytes a volume
// recorded for a name that is no UTF-8 are written as they stand, their
// separators (and a NUL) as '_'; every other name is OutputNameOf in UTF-8,
// whatever the thread's code page.
void AppendOutputName(platform::CSystemPath& path, const CNode& node);
