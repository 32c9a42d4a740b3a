#include "iso9660/SystemUse.h"

#include <cstring>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "tree/Allowance.h"

CSystemUse SystemUseOf(const unsigned char* pRecord) {
  const size_t nRecord = pRecord[DR_LENGTH];
  const size_t nName = pRecord[DR_NAME_LENGTH];
  const size_t nStart = DR_NAME + nName + (nName % 2 == 0 ? 1 : 0);
  if (nRecord <= nStart) return CSystemUse{pRecord + nRecord, 0};
  return CSystemUse{pRecord + nStart, nRecord - nStart};
}

bool HasXaEntry(const CSystemUse& area) {
  return area.nLength >= SU_XA_SIZE && std::memcmp(area.pBytes + SU_XA_SIGNATURE, "XA", 2) == 0;
}

namespace {

// Writers of CD-XA discs put the XA entry first, not always with a skip
// length in SP that passes over it; its owner bytes are no SUSP signature.
bool BeginsWithXa(const CSystemUse& area) {
  if (!HasXaEntry(area)) return false;
  auto isLetter = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
  return !(isLetter(area.pBytes[0]) && isLetter(area.pBytes[1]));
}

}  // namespace

CSystemUseReader::CSystemUseReader(CDisc& disc, CAllowance& allowance, const unsigned char* pRecord, uint32_t nSkip)
    : m_disc(disc),
      m_allowance(allowance),
      m_nLength(0),
      m_nPosition(0),
      m_bContinued(false),
      m_nNextBlock(0),
      m_nNextOffset(0),
      m_nNextLength(0),
      m_nAreas(0) {
  const CSystemUse area = SystemUseOf(pRecord);
  if (nSkip == 0 && BeginsWithXa(area)) nSkip = SU_XA_SIZE;
  if (nSkip < area.nLength) {
    m_nLength = static_cast<uint32_t>(area.nLength - nSkip);
    std::memcpy(m_area, area.pBytes + nSkip, m_nLength);
  }
}

bool CSystemUseReader::Next(CSystemUseEntry& entry) {
  for (;;) {
    // Fewer bytes than a header are padding; an entry that claims more than
    // its area holds, or less than its header, ends the area.
    const bool bEntry = m_nLength - m_nPosition >= SU_HEADER_SIZE;
    const unsigned char* p = m_area + m_nPosition;
    const uint32_t nEntry = bEntry ? p[SU_LENGTH] : 0;
    if (!bEntry || nEntry < SU_HEADER_SIZE || nEntry > m_nLength - m_nPosition || (p[0] == 'S' && p[1] == 'T')) {
      if (!EnterContinuation()) return false;
      continue;
    }
    m_nPosition += nEntry;
    entry.szSignature[0] = static_cast<char>(p[SU_SIGNATURE]);
    entry.szSignature[1] = static_cast<char>(p[SU_SIGNATURE + 1]);
    entry.szSignature[2] = 0;
    entry.pData = p + SU_HEADER_SIZE;
    entry.nDataLength = nEntry - SU_HEADER_SIZE;
    if (entry.Is("CE") && entry.nDataLength >= CE_DATA_SIZE) {
      m_bContinued = true;
      m_nNextBlock = ReadLE32(entry.pData, CE_BLOCK);
      m_nNextOffset = ReadLE32(entry.pData, CE_OFFSET);
      m_nNextLength = ReadLE32(entry.pData, CE_LENGTH);
    }
    return true;
  }
}

// A continuation area that runs past its block, one read before, or one
// beyond the chain's bound ends the record's entries, never the listing.
// Records by the thousand may lead into one long chain: the bytes of every
// area are paid from the tree's work allowance, and once that is spent no
// area is read.
bool CSystemUseReader::EnterContinuation() {
  if (!m_bContinued) return false;
  m_bContinued = false;
  if (m_nNextOffset >= BLOCK_SIZE || m_nNextLength > BLOCK_SIZE - m_nNextOffset || m_nAreas == MAX_AREAS) return false;
  for (uint32_t n = 0; n < m_nAreas; ++n)
    if (m_visitedBlock[n] == m_nNextBlock && m_visitedOffset[n] == m_nNextOffset) return false;
  if (!m_allowance.ChargeWork(m_nNextLength)) return false;
  m_visitedBlock[m_nAreas] = m_nNextBlock;
  m_visitedOffset[m_nAreas] = m_nNextOffset;
  ++m_nAreas;
  std::memset(m_area, 0, sizeof m_area);
  // Past the end of the image nothing is read and the area is empty.
  m_nLength = m_disc.ReadUserData(m_nNextBlock, m_nNextOffset, m_area, m_nNextLength);
  m_nPosition = 0;
  return true;
}
