#include "iso9660/RecordNode.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "iso9660/Layout.h"
#include "iso9660/RockRidge.h"
#include "platform/CodePage.h"

namespace {

// Volume type 2 holds big-endian 16-bit characters, type 1 bytes of the
// code page. The version (from ';') is cut and the first '?' becomes '~'.
void DecodeName(CNode& node, const unsigned char* pIdentifier, uint8_t nLength, int nVolumeType) {
  char16_t name[CNode::NAME_CAPACITY] = {};
  size_t nChars = 0;
  if (nVolumeType == 2) {
    for (; nChars < nLength / 2u; ++nChars) name[nChars] = ReadBE16(pIdentifier, nChars * 2);
  } else {
    // Precomposed, so that every name the code page can hold comes back byte for byte.
    nChars = platform::AnsiToWide(reinterpret_cast<const char*>(pIdentifier), nLength, name, nLength);
  }
  char16_t* pEnd = std::find(name, name + nChars, u';');
  if (char16_t* pQuery = std::find(name, pEnd, u'?'); pQuery != pEnd) *pQuery = u'~';
  // An 8-bit identifier without extension keeps its separator ("README.;1");
  // it is no part of the name. Joliet names keep what they hold, and a name
  // of dots ("..") stays what it is.
  if (nVolumeType != 2 && pEnd - name > 1 && pEnd[-1] == u'.' && pEnd[-2] != u'.') --pEnd;
  node.SetName(name, static_cast<size_t>(pEnd - name));
}

}  // namespace

CNode* MakeRecordNode(const unsigned char* pRecord, int nVolumeType, const CRockRidgeRecord* pRockRidge) {
  auto* pNode = new CNode;
  pNode->SetFlags(pRecord[DR_FLAGS]);
  pNode->SetDataLength(ReadLE32(pRecord, DR_DATA_LENGTH));
  pNode->SetDate(pRecord + DR_DATE);
  if (pRockRidge && pRockRidge->bName)
    SetRockRidgeName(*pNode, pRockRidge->name);
  else
    DecodeName(*pNode, pRecord + DR_NAME, pRecord[DR_NAME_LENGTH], nVolumeType);
  pNode->SetExtent(ReadLE32(pRecord, DR_EXTENT));
  if (pRockRidge) SetRockRidgeAttributes(*pNode, *pRockRidge);
  return pNode;
}

CNode* MakePathTableNode(uint8_t nNameLength, uint32_t nDataLength, uint32_t nExtent, const unsigned char* pIdentifier,
                         const unsigned char* pDate, uint8_t nFlags, int nVolumeType) {
  auto* pNode = new CNode;
  pNode->SetFlags(nFlags);
  // Path table entries stand for directories; a file's size is not known here.
  if (pNode->IsDirectory()) pNode->SetDataLength(nDataLength);
  if (pDate) pNode->SetDate(pDate);
  DecodeName(*pNode, pIdentifier, nNameLength, nVolumeType);
  pNode->SetExtent(nExtent);
  return pNode;
}
