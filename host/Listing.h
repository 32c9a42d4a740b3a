// torva list: the tree as text lines or JSON objects.
#pragma once

#include "CommandLine.h"
#include "PlugIn.h"

int RunList(const CPlugIn& plugIn, const COptions& options);
