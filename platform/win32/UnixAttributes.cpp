// Windows keeps no Rock Ridge attributes: its trees hold none of them.
#include "platform/UnixAttributes.h"

namespace platform {
namespace {
constexpr long ERROR_NOT_SUPPORTED_CODE = 50;
}  // namespace

uint32_t ReadUmask() { return 0; }

uint32_t ModeToApply(uint32_t nRecorded, uint32_t) { return nRecorded; }

long ApplyModeToFile(intptr_t, uint32_t) { return 0; }

long ApplyModeToFolder(const CSystemPath&, uint32_t) { return 0; }

// No tree of this system holds a link to make.
long MakeSymbolicLink(const CSystemPath&, const std::string&, bool) { return ERROR_NOT_SUPPORTED_CODE; }

}  // namespace platform
