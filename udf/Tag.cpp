#include "udf/Tag.h"

#include "image/ByteOrder.h"
#include "udf/Layout.h"

namespace udf {

namespace {

// The CRC of every byte value followed by 0 to 7 zero bytes, so that
// eight bytes of a descriptor cost eight lookups that do not wait on each
// other: values[k][b] is the CRC of b and k zero bytes.
constexpr size_t SLICES = 8;
struct CCrcTable {
  uint16_t values[SLICES][256];
  constexpr CCrcTable() : values() {
    for (unsigned nByte = 0; nByte < 256; ++nByte) {
      unsigned nCrc = nByte << 8;
      for (int nBit = 0; nBit < 8; ++nBit) nCrc = (nCrc & 0x8000) ? (nCrc << 1) ^ 0x1021 : nCrc << 1;
      values[0][nByte] = static_cast<uint16_t>(nCrc);
    }
    for (size_t k = 1; k < SLICES; ++k)
      for (unsigned nByte = 0; nByte < 256; ++nByte) {
        const unsigned nBefore = values[k - 1][nByte];
        values[k][nByte] = static_cast<uint16_t>((nBefore << 8) ^ values[0][nBefore >> 8]);
      }
  }
};
constexpr CCrcTable CRC_TABLE;

}  // namespace

// The CRC so far enters the next bytes as its two bytes would.
uint16_t Crc16(const unsigned char* p, size_t nLength) {
  const auto& t = CRC_TABLE.values;
  unsigned nCrc = 0;
  size_t i = 0;
  for (; i + SLICES <= nLength; i += SLICES)
    nCrc = t[7][p[i] ^ (nCrc >> 8)] ^ t[6][p[i + 1] ^ (nCrc & 0xFF)] ^ t[5][p[i + 2]] ^ t[4][p[i + 3]] ^
           t[3][p[i + 4]] ^ t[2][p[i + 5]] ^ t[1][p[i + 6]] ^ t[0][p[i + 7]];
  for (; i < nLength; ++i) nCrc = ((nCrc << 8) & 0xFFFF) ^ t[0][(nCrc >> 8) ^ p[i]];
  return static_cast<uint16_t>(nCrc);
}

bool IsValidTag(const unsigned char* p, size_t nAvailable, uint16_t nIdentifier, uint32_t nLocation) {
  if (nAvailable < TAG_SIZE || ReadLE16(p, TAG_IDENTIFIER) != nIdentifier) return false;
  // Every byte of the tag but the checksum's own, summed without a test
  // in the loop: this runs for every identifier and entry.
  unsigned nSum = 0;
  for (uint32_t i = 0; i < TAG_SIZE; ++i) nSum += p[i];
  if (((nSum - p[TAG_CHECKSUM]) & 0xFF) != p[TAG_CHECKSUM]) return false;
  if (nLocation != ANY_LOCATION && ReadLE32(p, TAG_LOCATION) != nLocation) return false;
  // A descriptor longer than the block holding it (a long sparing table)
  // has its CRC checked by whoever reads the rest.
  const uint16_t nCrcLength = ReadLE16(p, TAG_CRC_LENGTH);
  if (TAG_SIZE + size_t{nCrcLength} > nAvailable) return true;
  return Crc16(p + TAG_SIZE, nCrcLength) == ReadLE16(p, TAG_CRC);
}

}  // namespace udf
