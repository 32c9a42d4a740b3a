#include "image/Crc16.h"

#include <array>

namespace {

std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    uint16_t nValue = static_cast<uint16_t>(n << 8);
    for (int i = 0; i < 8; ++i)
      nValue = static_cast<uint16_t>((nValue & 0x8000) ? (nValue << 1) ^ 0x1021 : nValue << 1);
    table[n] = nValue;
  }
  return table;
}

}  // namespace

uint16_t Crc16(const unsigned char* pData, size_t nLength, uint16_t nCrc) {
  static const std::array<uint16_t, 256> table = MakeTable();
  for (size_t i = 0; i < nLength; ++i)
    nCrc = static_cast<uint16_t>((nCrc << 8) ^ table[((nCrc >> 8) ^ pData[i]) & 0xFF]);
  return nCrc;
}
