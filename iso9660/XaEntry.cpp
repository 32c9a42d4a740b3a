#include "iso9660/XaEntry.h"

#include <algorithm>
#include <cstdint>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "image/Track.h"
#include "iso9660/Layout.h"
#include "iso9660/SystemUse.h"
#include "tree/Allowance.h"
#include "tree/Node.h"

namespace {

// An interleaved file may begin with Form 1 sectors (video) before its
// first Form 2 one (audio): so many of its first sectors are asked.
constexpr uint64_t SECTORS_ASKED = 16;

bool HasForm2Sector(CDisc& disc, uint32_t nExtent, uint64_t nSectors) {
  for (uint64_t n = 0; n < std::min(nSectors, SECTORS_ASKED); ++n)
    if (disc.SubheaderForm(static_cast<uint32_t>(nExtent + n)) == 2) return true;
  return false;
}

// True when the record's XA attributes mark the file Form 2 or interleaved.
bool IsXaForm2(const unsigned char* pRecord) {
  const CSystemUse area = SystemUseOf(pRecord);
  return HasXaEntry(area) && (ReadBE16(area.pBytes, SU_XA_ATTRIBUTES) & (SU_XA_FORM2 | SU_XA_INTERLEAVED)) != 0;
}

}  // namespace

void ApplyXaForm(CNode& file, const unsigned char* pRecord, CDisc& disc) {
  if (file.IsDirectory() || !IsXaForm2(pRecord)) return;
  const uint64_t nSectors = (uint64_t{file.GetDataLength()} + BLOCK_SIZE - 1) / BLOCK_SIZE;
  const uint64_t nLength = nSectors * FORM2_DATA_SIZE;
  if (nSectors == 0 || nLength > UINT32_MAX || !HasForm2Sector(disc, file.GetExtent(), nSectors)) return;
  file.SetPieces({CPiece{file.GetExtent(), static_cast<uint32_t>(nLength), 0, PIECE_DATA, 2}}, nLength);
}
