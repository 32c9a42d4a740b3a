// Sectors are put together here; their EDC and ECC come from the codes
// the library regenerates stripped sectors with.
#include "support/CdSectors.h"

#include <algorithm>
#include <cstring>

#include "image/CdSectorCodes.h"
#include "image/ContainerKinds.h"

namespace torva_test {
namespace {

unsigned char Bcd(uint32_t n) { return static_cast<unsigned char>(((n / 10) << 4) | (n % 10)); }

std::string Head(uint32_t nAddress, uint8_t nMode) {
  std::string sector(RAW_SECTOR, '\0');
  std::memcpy(&sector[0], SYNC_PATTERN, sizeof SYNC_PATTERN);
  const uint32_t nFrame = nAddress + 150;
  sector[12] = static_cast<char>(Bcd(nFrame / (60 * 75)));
  sector[13] = static_cast<char>(Bcd(nFrame / 75 % 60));
  sector[14] = static_cast<char>(Bcd(nFrame % 75));
  sector[15] = static_cast<char>(nMode);
  return sector;
}

void PutEdc(std::string& sector, size_t nBegin, size_t nEnd) {
  const uint32_t nEdc = SectorEdc(sector, nBegin, nEnd);
  for (int i = 0; i < 4; ++i) sector[nEnd + i] = static_cast<char>(nEdc >> (8 * i));
}

void PutEcc(std::string& sector) { CdPutEcc(reinterpret_cast<unsigned char*>(&sector[0])); }

struct Subheader {
  uint8_t nFile, nChannel, nSubmode;
};

// Either form: the subheader twice, then nCapacity bytes of data, and the
// EDC over both.
std::string Mode2Sector(uint32_t nAddress, const std::string& data, size_t nCapacity, const Subheader& head) {
  std::string sector = Head(nAddress, 2);
  const char subheader[4] = {static_cast<char>(head.nFile), static_cast<char>(head.nChannel),
                             static_cast<char>(head.nSubmode), 0};
  sector.replace(16, 4, subheader, 4);
  sector.replace(20, 4, subheader, 4);
  sector.replace(24, std::min(data.size(), nCapacity), data, 0, nCapacity);
  PutEdc(sector, 16, 24 + nCapacity);
  return sector;
}

}  // namespace

uint32_t SectorEdc(const std::string& sector, size_t nBegin, size_t nEnd) {
  return CdEdc(reinterpret_cast<const unsigned char*>(sector.data()) + nBegin, nEnd - nBegin);
}

std::string Mode1Sector(uint32_t nAddress, const std::string& data) {
  std::string sector = Head(nAddress, 1);
  sector.replace(16, std::min<size_t>(data.size(), 2048), data, 0, 2048);
  PutEdc(sector, 0, 2064);
  PutEcc(sector);
  return sector;
}

std::string Mode2Form1Sector(uint32_t nAddress, const std::string& data, uint8_t nSubmode, uint8_t nFileNumber,
                             uint8_t nChannel) {
  std::string sector =
      Mode2Sector(nAddress, data, 2048, {nFileNumber, nChannel, static_cast<uint8_t>(nSubmode & ~SUBMODE_FORM2)});
  // The address is no part of a Form 1 sector's ECC: the subheader is.
  PutEcc(sector);
  return sector;
}

std::string Mode2Form2Sector(uint32_t nAddress, const std::string& data, uint8_t nSubmode, uint8_t nFileNumber,
                             uint8_t nChannel) {
  return Mode2Sector(nAddress, data, FORM2_DATA,
                     {nFileNumber, nChannel, static_cast<uint8_t>(nSubmode | SUBMODE_FORM2)});
}

bool EccChecks(const std::string& sector) { return CdEccChecks(reinterpret_cast<const unsigned char*>(sector.data())); }

}  // namespace torva_test
