// A symbolic link's target as the host learns it through the exports.
#pragma once

#include <string>

#include "PlugIn.h"

// From the record, where the target follows the name; where both did not
// fit there, from the link the plug-in makes of the item in a private
// folder of its own, which is then removed. Empty for no link.
std::string ReadLinkTarget(const CPlugIn& plugIn, const ItemRecord& item);
