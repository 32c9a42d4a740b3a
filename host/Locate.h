// Finding an item by its path inside the image.
#pragma once

#include <string>
#include <vector>

#include "PlugIn.h"

enum class ELocate { FOUND, MISSING, READ_FAILED };

// The components of a path inside the image, without empty ones and ".";
// on Windows '\' separates them as well.
std::vector<std::string> SplitPath(const std::string& path);

// The child of a directory with that name, reading the directory's files in
// only when the name is not among its subdirectories.
ELocate FindChild(const CPlugIn& plugIn, ItemRecord* pDirectory, const std::string& name, ItemRecord*& pChild);

// Finds the item at path ("docs/manual.txt", on Windows "docs\manual.txt"
// as well; "" or "/" is the root), one component after the other. On
// success pItem is the item and canonical its path without a closing '/'.
ELocate Locate(const CPlugIn& plugIn, const std::string& path, ItemRecord*& pItem, std::string& canonical);

// The prefix that a walk below an item takes: "" for the root, else path + '/'.
inline std::string WalkPrefix(const std::string& canonical) { return canonical.empty() ? "" : canonical + '/'; }
