// The items that a command's path arguments name: exact paths and
// shell-style patterns.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "PlugIn.h"

struct CSelected {
  ItemRecord* m_pItem;
  std::string m_path;  // inside the image without a closing '/'; "" for the root
};

struct CSelection {
  std::vector<CSelected> m_items;  // each item once, in the order of the arguments
  size_t m_nMissing = 0;           // arguments that found nothing
  bool m_bReadFailed = false;
};

// Resolves the command's paths (the root when there are none). Each path
// that finds nothing is reported on standard error, and so is one that the
// code page cannot hold, which names nothing; a read failure of the image
// is reported and ends the search. The items a pattern matches come in the
// order of a sorted listing with bSorted, else in the plug-in's order.
CSelection SelectItems(const CPlugIn& plugIn, const COptions& options, bool bSorted);

// Whether a path (ending in '/') lies in one of the folders ("" for the
// root, else ending in '/').
bool IsInside(const std::string& path, const std::vector<std::string>& folders);
