// The system use area of a directory record: the bytes after its
// identifier (and the padding byte that keeps the area at an even offset),
// where CD-XA and SUSP entries sit. SUSP entries are read one by one, on
// into the continuation areas that CE entries name elsewhere in the image;
// their readers (Rock Ridge) see only whole entries, never the walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iso9660/Layout.h"

class CAllowance;
class CDisc;

struct CSystemUseEntry {
  char szSignature[3];
  // The bytes behind the entry's four-byte header.
  const unsigned char* pData;
  uint32_t nDataLength;

  bool Is(const char* pszSignature) const {
    return szSignature[0] == pszSignature[0] && szSignature[1] == pszSignature[1];
  }
};

struct CSystemUse {
  const unsigned char* pBytes;
  size_t nLength;
};

// pRecord holds the whole record (its length byte first); the area is
// empty when the record ends with its identifier.
CSystemUse SystemUseOf(const unsigned char* pRecord);
// True when the area begins with a CD-XA entry.
bool HasXaEntry(const CSystemUse& area);

class CSystemUseReader {
 public:
  // pRecord holds one directory record (its length byte first); nSkip bytes
  // of its area are passed over, as the SP entry of the volume asks.
  CSystemUseReader(CDisc& disc, CAllowance& allowance, const unsigned char* pRecord, uint32_t nSkip);
  CSystemUseReader(const CSystemUseReader&) = delete;
  CSystemUseReader& operator=(const CSystemUseReader&) = delete;

  // The next entry; false once the entries end. Entry data stays valid
  // until the next call.
  bool Next(CSystemUseEntry& entry);
  // Whether the entries went on into a continuation area.
  bool HasContinued() const { return m_nAreas > 0; }

 private:
  bool EnterContinuation();

  // A continuation area lies inside one block; no record needs more than a
  // few, so a chain longer than this is a loop or damage.
  static constexpr uint32_t MAX_AREAS = 32;

  CDisc& m_disc;
  CAllowance& m_allowance;
  unsigned char m_area[BLOCK_SIZE];
  uint32_t m_nLength;
  uint32_t m_nPosition;
  // The continuation that the current area names, taken when it ends.
  bool m_bContinued;
  uint32_t m_nNextBlock, m_nNextOffset, m_nNextLength;
  uint32_t m_nAreas;
  uint32_t m_visitedBlock[MAX_AREAS];
  uint32_t m_visitedOffset[MAX_AREAS];
};
