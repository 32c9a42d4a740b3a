// Windows keeps no Rock Ridge attributes: its trees hold none of them.
#include "platform/UnixAttributes.h"

namespace platform {
uint32_t ReadUmask() { return 0; }

uint32_t ModeToApply(uint32_t nRecorded, uint32_t) { return nRecorded; }

long ApplyModeToFile(intptr_t, uint32_t) { return 0; }

}  // namespace platform
