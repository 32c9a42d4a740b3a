// Nodes made from ISO 9660 directory records and path table entries.
#pragma once

#include <cstdint>
#include <string>

#include "tree/Node.h"

struct CRockRidgeRecord;

// From a directory record: DR_BUFFER_SIZE bytes, the record then zeros.
// Named by the bytes of its Rock Ridge NM entries when given, else by its
// identifier; the entries' other attributes apply too. What decoding
// changed of the identifier goes to pCut.
struct CNameCut {
  // The version cut off the end, or empty.
  std::u16string version;
  // A '?' became '~'.
  bool bQueryChanged = false;
};
CNode* MakeRecordNode(const unsigned char* pRecord, int nVolumeType, const CRockRidgeRecord* pRockRidge = nullptr,
                      CNameCut* pCut = nullptr);
// From a path table entry; pIdentifier is a zero-filled 256-byte buffer,
// pDate seven bytes or null.
CNode* MakePathTableNode(uint8_t nNameLength, uint32_t nDataLength, uint32_t nExtent, const unsigned char* pIdentifier,
                         const unsigned char* pDate, uint8_t nFlags, int nVolumeType);
