// The ZF entry of Rock Ridge: the file's data is stored compressed, in
// blocks behind a header and a table of block pointers, and the entry
// gives the size it has once inflated.
#pragma once

#include <cstdint>

class CNode;
struct CSystemUseEntry;

struct CZisofsEntry {
  uint32_t nSize = 0;
  uint8_t nHeaderWords = 0;
  uint8_t nBlockLog2 = 0;
};

// The first bytes of every file stored so.
constexpr uint32_t ZISOFS_MAGIC_SIZE = 8;
bool HasZisofsMagic(const unsigned char* pHeader);

// True when the entry is a ZF entry this reader can inflate: zlib blocks
// ("pz") of 32, 64 or 128 KiB behind a header of at least the 16 bytes
// that hold the magic. A file with any other ZF entry is shown as stored.
bool ReadZisofsEntry(const CSystemUseEntry& entry, CZisofsEntry* pZisofs);

// Makes the file (all its pieces read) one that extraction inflates, of the
// size the entry gives.
void ApplyZisofs(CNode& file, const CZisofsEntry& zisofs);
