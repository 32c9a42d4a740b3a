// The name that a file or folder of the image gets on disk: the image's own
// name where the system takes it, else one safe form of it, the same every
// time. The records handed to the host keep the image's name.
#pragma once

#include <string>

#include "platform/SystemPath.h"

class CNode;

// Which system's naming rules apply.
enum class ENameRules {
  // Forbidden characters (<>:"|?*, the separators and control characters)
  // become '_'; a name ending in a dot or a space gets '_' after it; a
  // device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any
  // case, alone or before an extension) gets '_' before it.
  WINDOWS,
  // The separators '/' and '\' become '_'.
  POSIX,
#if defined(_WIN32)
  NATIVE = WINDOWS,
#else
  NATIVE = POSIX,
#endif
};

// An empty name becomes "_" under either rules.
std::u16string SafeOutputName(const std::u16string& name, ENameRules rules = ENameRules::NATIVE);

// The node's name as this system writes it, in 16-bit characters.
std::u16string OutputNameOf(const CNode& node);

// Appends the node's name to a path as this system writes it: the one
// place that reads a node's name for the disk. On POSIX the bytes a volume
// recorded for a name that is no UTF-8 are written as they stand, their
// separators as '_'; every other name is OutputNameOf in UTF-8, whatever
// the thread's code page.
void AppendOutputName(platform::CSystemPath& path, const CNode& node);
