// The folders an extraction of one directory made, walked on disk in step
// with the image's tree: each directory's folder is entered without
// following a link (see CDiskTrail), so that what is not a real folder
// inside the destination is never entered, looked into or changed.
#pragma once

#include <functional>
#include <string>

#include "DiskTrail.h"
#include "PlugIn.h"

struct CFolderVisitor {
  // A directory whose folder could not be entered (nothing below it is
  // visited): its path below the top in the image's names with '/', its
  // name on disk, what stands in its place; the trail is in the folder
  // that should hold it.
  std::function<void(const std::string& path, const std::string& diskName, CDiskTrail::EPlace place)> onBlocked;
  // A directory's folder, its files and folders all visited; the trail is
  // in it. The top comes last, when bTopFolder says its folder is the
  // trail's first.
  std::function<void(ItemRecord* pDirectory)> onLeave;
};

// Walks the directories below pTop; trail is open in the folder of pTop's
// files. Names the plug-in refuses ("." and "..") are passed over.
void WalkFolders(const CPlugIn& plugIn, ItemRecord* pTop, bool bTopFolder, CDiskTrail& trail,
                 const CFolderVisitor& visitor);

// True for a folder name the plug-in refuses.
bool IsRefusedFolderName(const std::string& diskName);
