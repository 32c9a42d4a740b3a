// torva info: container kind and totals.
#pragma once

#include "CommandLine.h"
#include "PlugIn.h"

int RunInfo(const CPlugIn& plugIn, const COptions& options);
