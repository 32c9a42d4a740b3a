// torva extract: the whole volume or named items into a folder.
#pragma once

#include "CommandLine.h"
#include "PlugIn.h"

int RunExtract(const CPlugIn& plugIn, const COptions& options);
