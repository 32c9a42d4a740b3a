// El Torito: the boot images that the boot catalog names by block and no
// directory lists, shown as files of a folder "[BOOT]" of the root whatever
// tree the volume is read from. Only the descriptor set, the catalog and
// each image's first sector are read; nothing of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDisc;
class CNode;
class CTreeISO;

struct CBootImage {
  // "<n>-<platform>-<media>.img", n counting entries from 1.
  std::string name;
  uint32_t nBlock;
  uint32_t nSize;
};

struct CBootCatalog {
  std::vector<CBootImage> images;
  // The primary descriptor's creation date in the seven-byte record form.
  unsigned char date[7];
};

// The catalog of the set's boot record; no images when there is none, or
// it fails its validation entry.
CBootCatalog ReadBootCatalog(CDisc& disc);

// The "[BOOT]" folder with its files linked in catalog order, counted as
// expanded; null when the volume has no boot images.
CNode* MakeBootFolder(CDisc& disc, CTreeISO& tree);
