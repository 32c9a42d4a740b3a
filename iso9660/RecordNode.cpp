#include "iso9660/RecordNode.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "iso9660/Layout.h"
#include "iso9660/RockRidge.h"
#include "platform/CodePage.h"

namespace {

// Where the name ends without its version: a ';' followed by digits alone
// up to the end. Any other ';' is part of the name ("semi;colon.txt"), as
// level 4 and Joliet writers that record no version leave it.
const char16_t* VersionStart(const char16_t* pName, const char16_t* pEnd) {
  const char16_t* p = pEnd;
  while (p != pName && p[-1] >= u'0' && p[-1] <= u'9') --p;
  return p != pEnd && p != pName && p[-1] == u';' ? p - 1 : pEnd;
}

// Volume type 2 holds big-endian 16-bit characters, type 1 bytes of the
// code page. The version is cut and the first '?' becomes '~'.
void DecodeName(CNode& node, const unsigned char* pIdentifier, uint8_t nLength, int nVolumeType, CNameCut* pCut) {
  char16_t name[CNode::NAME_CAPACITY] = {};
  size_t nChars = 0;
  if (nVolumeType == 2) {
    for (; nChars < nLength / 2u; ++nChars) name[nChars] = ReadBE16(pIdentifier, nChars * 2);
  } else {
    // Precomposed, so that every name the code page can hold comes back byte for byte.
    nChars = platform::AnsiToWide(reinterpret_cast<const char*>(pIdentifier), nLength, name, nLength);
  }
  char16_t* pEnd = name + nChars;
  char16_t* pKept = const_cast<char16_t*>(VersionStart(name, pEnd));
  // An 8-bit identifier without extension keeps its separator ("README.;1");
  // it is no part of the name. Joliet names keep what they hold, and a name
  // of dots ("..") stays what it is.
  if (nVolumeType != 2 && pKept - name > 1 && pKept[-1] == u'.' && pKept[-2] != u'.') --pKept;
  char16_t* pQuery = std::find(name, pKept, u'?');
  if (pQuery != pKept) *pQuery = u'~';
  if (pCut) {
    pCut->version.assign(pKept, pEnd);
    pCut->bQueryChanged = pQuery != pKept;
  }
  node.SetName(name, static_cast<size_t>(pKept - name));
}

}  // namespace

CNode* MakeRecordNode(const unsigned char* pRecord, int nVolumeType, const CRockRidgeRecord* pRockRidge,
                      CNameCut* pCut) {
  auto* pNode = new CNode;
  pNode->SetFlags(pRecord[DR_FLAGS]);
  pNode->SetDataLength(ReadLE32(pRecord, DR_DATA_LENGTH));
  pNode->SetDate(pRecord + DR_DATE);
  if (pRockRidge && pRockRidge->bName)
    SetRockRidgeName(*pNode, pRockRidge->name);
  else
    DecodeName(*pNode, pRecord + DR_NAME, pRecord[DR_NAME_LENGTH], nVolumeType, pCut);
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
  DecodeName(*pNode, pIdentifier, nNameLength, nVolumeType, nullptr);
  pNode->SetExtent(nExtent);
  return pNode;
}
