// What Rock Ridge records beyond names (permission bits, symbolic links)
// and how the system takes it. A POSIX system keeps all of it, and its own
// readers show the primary tree with Rock Ridge over Joliet; Windows keeps
// none of it and shows Joliet first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SystemPath.h"

namespace platform {

#if defined(_WIN32)
constexpr bool KEEPS_UNIX_ATTRIBUTES = false;
#else
constexpr bool KEEPS_UNIX_ATTRIBUTES = true;
#endif

// The process's file mode creation mask, read without changing it for
// other threads where the system allows; 0 on Windows.
uint32_t ReadUmask();

// The permission bits an extracted item gets from recorded ones: read,
// write and execute less nUmask; set-user-ID, set-group-ID and sticky only
// for a process that runs as root.
uint32_t ModeToApply(uint32_t nRecorded, uint32_t nUmask);

// Gives the open file or folder (a CFile or CFolder handle) the bits; 0 or
// the system's code.
long ApplyModeToFile(intptr_t hFile, uint32_t nMode);

}  // namespace platform
