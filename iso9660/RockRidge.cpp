#include "iso9660/RockRidge.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "iso9660/SystemUse.h"
#include "platform/CodePage.h"
#include "platform/UnixAttributes.h"
#include "text/Utf8.h"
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
bool DecodeStrictUtf8(const std::string& bytes, char16_t* pOut, size_t nCapacity, size_t* pnChars) {
  size_t nChars = 0;
  for (size_t n = 0; n < bytes.size();) {
    size_t nLength = 0;
    const char32_t c = DecodeUtf8(bytes.data() + n, bytes.size() - n, &nLength);
    if (nLength == 0 || !IsStrictUtf8(c, nLength)) return false;
    n += nLength;
    char16_t units[2];
    const size_t nUnits = EncodeUtf16(c, units);
    if (nChars + nUnits > nCapacity) break;
    for (size_t k = 0; k < nUnits; ++k) pOut[nChars++] = units[k];
  }
  *pnChars = nChars;
  return true;
}

}  // namespace

bool FindRockRidge(CDisc& disc, CAllowance& allowance, const unsigned char* pRootSelf, uint32_t* pnSkip) {
  CSystemUseReader reader(disc, allowance, pRootSelf, 0);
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

namespace {

// The components of SL entries, joined as the system spells a link: '/'
// between components unless one continues in the next, a root component
// as "/" itself.
class CLinkTarget {
 public:
  // False once the link's last entry has been read.
  bool IsOpen() const { return m_bOpen; }
  void AddEntry(const CSystemUseEntry& entry, std::string& target) {
    for (uint32_t n = SL_COMPONENTS; n + SLC_CONTENT <= entry.nDataLength;) {
      const uint8_t nFlags = entry.pData[n + SLC_FLAGS];
      const uint32_t nLength = std::min<uint32_t>(entry.pData[n + SLC_LENGTH], entry.nDataLength - n - SLC_CONTENT);
      if (m_bSeparate) Append(target, "/", 1);
      if (nFlags & SLC_ROOT)
        Append(target, "/", 1);
      else if (nFlags & SLC_PARENT)
        Append(target, "..", 2);
      else if (nFlags & SLC_CURRENT)
        Append(target, ".", 1);
      else
        Append(target, reinterpret_cast<const char*>(entry.pData + n + SLC_CONTENT), nLength);
      m_bSeparate = !(nFlags & (SLC_CONTINUE | SLC_ROOT));
      n += SLC_CONTENT + nLength;
    }
    m_bOpen = entry.nDataLength > SL_FLAGS && (entry.pData[SL_FLAGS] & SL_CONTINUE) != 0;
  }

 private:
  // One byte more than the longest target the system takes, so that a
  // longer one fails as too long instead of making a link elsewhere.
  static constexpr size_t MAX_TARGET_BYTES = 4096;
  static void Append(std::string& target, const char* pText, size_t nLength) {
    target.append(pText, std::min(nLength, MAX_TARGET_BYTES - std::min(MAX_TARGET_BYTES, target.size())));
  }
  bool m_bOpen = true;
  bool m_bSeparate = false;
};

void ReadNameEntry(const CSystemUseEntry& entry, CRockRidgeRecord& result, bool& bNameOpen) {
  const uint8_t nFlags = entry.pData[NM_FLAGS];
  // "." and ".." are the reader's own business.
  if (nFlags & (NM_CURRENT | NM_PARENT)) return;
  const size_t nTake = std::min<size_t>(entry.nDataLength - NM_NAME, MAX_NAME_BYTES - result.name.size());
  result.name.append(reinterpret_cast<const char*>(entry.pData + NM_NAME), nTake);
  result.bName = true;
  bNameOpen = (nFlags & NM_CONTINUE) != 0;
}

}  // namespace

CRockRidgeRecord ReadRockRidge(CDisc& disc, CAllowance& allowance, const unsigned char* pRecord, uint32_t nSkip) {
  CRockRidgeRecord result;
  CSystemUseReader reader(disc, allowance, pRecord, nSkip);
  CSystemUseEntry entry;
  bool bNameOpen = true;
  CLinkTarget link;
  while (reader.Next(entry)) {
    if (entry.Is("NM") && entry.nDataLength > NM_FLAGS && bNameOpen) {
      ReadNameEntry(entry, result, bNameOpen);
    } else if (entry.Is("CL") && entry.nDataLength >= CL_DATA_SIZE) {
      result.bChildLink = true;
      result.nChildLink = ReadLE32(entry.pData, CL_BLOCK);
    } else if (entry.Is("RE")) {
      result.bRelocated = true;
    } else if (entry.Is("PX") && entry.nDataLength >= PX_MODE_SIZE) {
      result.bMode = true;
      result.nMode = ReadLE32(entry.pData, PX_MODE);
    } else if (entry.Is("SL") && link.IsOpen()) {
      link.AddEntry(entry, result.target);
      result.bLink = true;
    } else if (entry.Is("PN")) {
      result.bDevice = true;
    } else if (ReadZisofsEntry(entry, &result.zisofs)) {
      result.bZisofs = true;
    }
  }
  result.bContinued = reader.HasContinued();
  return result;
}

void SetRockRidgeAttributes(CNode& node, const CRockRidgeRecord& rockRidge) {
  if (!platform::KEEPS_UNIX_ATTRIBUTES) return;
  if (rockRidge.bMode) node.SetMode(static_cast<uint16_t>(rockRidge.nMode & PX_PERMISSIONS));
  if (node.IsDirectory()) return;
  const uint32_t nType = rockRidge.bMode ? rockRidge.nMode & PX_TYPE_MASK : 0;
  // A mode without type bits (older writers) says nothing of the kind.
  const bool bSpecial =
      rockRidge.bDevice || (nType != 0 && nType != PX_TYPE_FILE && nType != PX_TYPE_DIRECTORY && nType != PX_TYPE_LINK);
  if (bSpecial)
    node.SetSpecial();
  else if (rockRidge.bLink && !rockRidge.target.empty() && (nType == 0 || nType == PX_TYPE_LINK))
    node.SetLinkTarget(rockRidge.target);
}

void SetRockRidgeName(CNode& node, const std::string& bytes) {
  char16_t name[CNode::NAME_CAPACITY] = {};
  size_t nChars = 0;
  if (!DecodeStrictUtf8(bytes, name, CNode::NAME_CAPACITY - 1, &nChars)) {
    std::memset(name, 0, sizeof name);
    nChars = platform::AnsiToWide(bytes.data(), bytes.size(), name, CNode::NAME_CAPACITY - 1);
    node.SetName(name, nChars);
    if (platform::KEEPS_UNIX_ATTRIBUTES) node.SetNameBytes(bytes);
    return;
  }
  node.SetName(name, nChars);
}
