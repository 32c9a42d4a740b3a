// The releases of the program and of the plug-in it loaded, as shown.
#pragma once

#include <string>

#include "PlugIn.h"

// "1.0.0", or "1.0.0 (plug-in 0.9.0)" when the plug-in carries another
// release or none.
std::string VersionText(const CPlugIn& plugIn);
