/*
 * Compares the two releases as exact text; any difference shows both.
 */
#include "VersionText.h"

std::string VersionText(const CPlugIn& plugIn) {
  const std::string version = plugIn.Version();
  if (version == TORVA_VERSION) return TORVA_VERSION;
  // An empty version gives "(plug-in of unknown version)".
  return std::string(TORVA_VERSION) + " (plug-in " + (version.empty() ? "of unknown version" : version) + ")";
}
