// The release a POSIX host finds in the library by name; Windows hosts read
// the DLL's version resource instead, so the DLL keeps its ten exports.
#ifndef _WIN32
#include "torva.h"

// CMake passes project()'s version; a build of the sources by other means
// (the fuzz targets) has none to give.
#ifndef TORVA_VERSION
#define TORVA_VERSION "unreleased"
#endif

extern "C" TORVA_API const char torva_version[] = TORVA_VERSION;
#endif
