// The 16-bit CRC that CHD images keep of their map and of each hunk:
// polynomial 0x1021, starting from 0xFFFF, bits most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t Crc16(const unsigned char* pData, size_t nLength, uint16_t nCrc = 0xFFFF);
