#include "iso9660/RockRidge.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "iso9660/SystemUse.h"
#include "platform/CodePage.h"
#include "tree/Node.h"

namespace {

// Far more than the 255 characters a name keeps, even in UTF-8 of four
// bytes a character; NM entries beyond it add nothing.
constexpr size_t MAX_NAME_BYTES = 1024;

bool NamesRockRidge(const CSystemUseEntry& entry) {
  if (!entry.Is("ER") || entry.nDataLength < ER_ID) return false;
  const uint32_t nLength = entry.pData[ER_ID_LENGTH];
  if (nLength > entry.nDataLength - ER_ID) return false;
  const char* pId = reinterpret_cast<const char*>(entry.pData + ER_ID);
  for (const char* pszKnown : {"RRIP_1991A", "IEEE_P1282", "IEEE_1282"})
    if (std::strlen(pszKnown) == nLength && std::memcmp(pId, pszKnown, nLength) == 0) return true;
  return false;
}

// Decodes strict UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF) into at most nCapacity 16-bit characters; false at a fault
// before the name is full. A character that no longer fits ends the name.
bool DecodeUtf8(const std::string& bytes, char16_t* pOut, size_t nCapacity, size_t* pnChars) {
  static const uint32_t MIN_OF[4] = {0, 0x80, 0x800, 0x10000};
  size_t nChars = 0;
  for (size_t n = 0; n < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[n]);
    size_t nExtra = 0;
    if (c >= 0xC2 && c < 0xE0)
      nExtra = 1;
    else if (c >= 0xE0 && c < 0xF0)
      nExtra = 2;
    else if (c >= 0xF0 && c < 0xF5)
      nExtra = 3;
    else if (c >= 0x80)
      return false;
    if (bytes.size() - n <= nExtra) return false;
    uint32_t cp = nExtra == 0 ? c : c & (0x3Fu >> nExtra);
    for (size_t i = 1; i <= nExtra; ++i) {
      const unsigned char t = static_cast<unsigned char>(bytes[n + i]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3Fu);
    }
    if (cp < MIN_OF[nExtra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    n += 1 + nExtra;
    const size_t nUnits = cp >= 0x10000 ? 2 : 1;
    if (nChars + nUnits > nCapacity) break;
    if (nUnits == 2) {
      pOut[nChars++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      pOut[nChars++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      pOut[nChars++] = static_cast<char16_t>(cp);
    }
  }
  *pnChars = nChars;
  return true;
}

}  // namespace

bool FindRockRidge(CFileISO& image, const unsigned char* pRootSelf, uint32_t* pnSkip) {
  CSystemUseReader reader(image, pRootSelf, 0);
  CSystemUseEntry entry;
  if (!reader.Next(entry) || !entry.Is("SP") || entry.nDataLength < SP_DATA_SIZE ||
      entry.pData[SP_CHECK] != SP_CHECK_FIRST || entry.pData[SP_CHECK + 1] != SP_CHECK_SECOND)
    return false;
  *pnSkip = entry.pData[SP_SKIP];
  // Writers older than the ER entry are known by the entries they write.
  while (reader.Next(entry))
    if (NamesRockRidge(entry) || entry.Is("NM") || entry.Is("PX") || entry.Is("TF")) return true;
  return false;
}

CRockRidgeRecord ReadRockRidge(CFileISO& image, const unsigned char* pRecord, uint32_t nSkip) {
  CRockRidgeRecord result;
  CSystemUseReader reader(image, pRecord, nSkip);
  CSystemUseEntry entry;
  bool bNameOpen = true;
  while (reader.Next(entry)) {
    if (entry.Is("NM") && entry.nDataLength > NM_FLAGS && bNameOpen) {
      const uint8_t nFlags = entry.pData[NM_FLAGS];
      // "." and ".." are the reader's own business.
      if (nFlags & (NM_CURRENT | NM_PARENT)) continue;
      const size_t nTake = std::min<size_t>(entry.nDataLength - NM_NAME, MAX_NAME_BYTES - result.name.size());
      result.name.append(reinterpret_cast<const char*>(entry.pData + NM_NAME), nTake);
      result.bName = true;
      bNameOpen = (nFlags & NM_CONTINUE) != 0;
    } else if (entry.Is("CL") && entry.nDataLength >= CL_DATA_SIZE) {
      result.bChildLink = true;
      result.nChildLink = ReadLE32(entry.pData, CL_BLOCK);
    } else if (entry.Is("RE")) {
      result.bRelocated = true;
    }
  }
  result.bContinued = reader.HasContinued();
  return result;
}

void SetRockRidgeName(CNode& node, const std::string& bytes) {
  char16_t name[CNode::NAME_CAPACITY] = {};
  size_t nChars = 0;
  if (!DecodeUtf8(bytes, name, CNode::NAME_CAPACITY - 1, &nChars)) {
    std::memset(name, 0, sizeof name);
    nChars = platform::AnsiToWide(bytes.data(), bytes.size(), name, CNode::NAME_CAPACITY - 1);
  }
  node.SetName(name, nChars);
}
