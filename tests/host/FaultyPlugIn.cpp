// Built only into the test copy of the plug-in: arms the file layer's fault
// seam from the environment, so that the host's handling of a read failure
// in the middle of an extraction can be tried from outside.
#include <cstdlib>

#include "platform/FaultInjection.h"

namespace {

struct CArmFromEnvironment {
  CArmFromEnvironment() {
    if (const char* pszNth = std::getenv("TORVA_TEST_FAIL_READ"))
      platform::FailNthOperation(platform::FileOp::Read, std::atol(pszNth));
  }
};

const CArmFromEnvironment g_arm;

}  // namespace
