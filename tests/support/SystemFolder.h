// Folders made at a path in the system's own text, for the tests of how the
// system takes such paths; extraction makes its folders through the held
// folders of platform/Folder.h instead.
#pragma once

#include "platform/SystemPath.h"

namespace torva_test {

// Creates one folder: 0 or the system's error code.
long MakeSystemFolder(const platform::CSystemPath& path);

}  // namespace torva_test
