// The error detection and correction codes of raw CD sectors, which
// containers that strip them (ECM records, CHD's CD codecs) put back.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CD_RAW_SECTOR = 2352;
constexpr size_t CD_SYNC_SIZE = 12;
constexpr size_t CD_MODE_OFFSET = 15;

// The EDC of nLength bytes, continuing from nEdc: a 32-bit CRC of
// polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), bits taken least
// significant first. Sectors store it little-endian.
uint32_t CdEdc(const unsigned char* pData, size_t nLength, uint32_t nEdc = 0);

// Computes the P and Q codes of a Mode 1 or Mode 2 Form 1 sector in place
// (bytes 2076 to 2351). A Mode 2 sector's address is no part of them.
void CdPutEcc(unsigned char* pSector);

// True when the P and Q codes of a Mode 1 or Mode 2 Form 1 sector check:
// every codeword's two syndromes are zero.
bool CdEccChecks(const unsigned char* pSector);
