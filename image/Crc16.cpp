#include "image/Crc16.h"

#include <array>

namespace {

// Eight tables: table[k][n] is what byte n followed by k zero bytes adds,
// so that eight bytes are taken in one step. Hunks are checked whole, and
// a byte at a time this cost as much as inflating them.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

CrcTables MakeTables() {
  CrcTables tables{};
  for (unsigned n = 0; n < 256; ++n) {
    uint16_t nValue = static_cast<uint16_t>(n << 8);
    for (int i = 0; i < 8; ++i)
      nValue = static_cast<uint16_t>((nValue & 0x8000) ? (nValue << 1) ^ 0x1021 : nValue << 1);
    tables[0][n] = nValue;
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (unsigned n = 0; n < 256; ++n) {
      const uint16_t nBefore = tables[k - 1][n];
      tables[k][n] = static_cast<uint16_t>((nBefore << 8) ^ tables[0][nBefore >> 8]);
    }
  return tables;
}

}  // namespace

uint16_t Crc16(const unsigned char* pData, size_t nLength, uint16_t nCrc) {
  static const CrcTables tables = MakeTables();
  size_t i = 0;
  for (; i + 8 <= nLength; i += 8) {
    const unsigned char* p = pData + i;
    nCrc =
        static_cast<uint16_t>(tables[7][(nCrc >> 8) ^ p[0]] ^ tables[6][(nCrc & 0xFF) ^ p[1]] ^ tables[5][p[2]] ^
                              tables[4][p[3]] ^ tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]]);
  }
  for (; i < nLength; ++i) nCrc = static_cast<uint16_t>((nCrc << 8) ^ tables[0][((nCrc >> 8) ^ pData[i]) & 0xFF]);
  return nCrc;
}
