// Container kinds, their sector geometry and the fixed values of the
// headered container's header.
#pragma once

#include <cstdint>

enum ContainerKind : int {
  KIND_ISO = 100,
  KIND_RAW_MODE1 = 200,
  KIND_RAW_MODE2_FORM1 = 221,
  KIND_RAW_MODE2_FORM2 = 222,
  // Mode 2 sectors without sync and header: subheader, then data.
  KIND_MODE2_2336 = 236,
  // Raw sectors followed by 96 bytes of subchannel.
  KIND_RAW_SUBCHANNEL_MODE1 = 250,
  KIND_RAW_SUBCHANNEL_MODE2 = 251,
  KIND_HEADERED = 300,
  KIND_HEADERED_RAW = 350,
  KIND_NO_FILE = 400,
  // Tracks that a sheet describes.
  KIND_SHEET = 500,
  // Compressed containers, whatever their content: CHD hunks, CSO and ZSO
  // blocks, ECM records.
  KIND_CHD = 600,
  KIND_CSO = 700,
  KIND_ZSO = 710,
  KIND_ECM = 800,
};

struct SectorGeometry {
  int nKind;
  uint32_t nSectorSize, nHeaderSize, nTailSize, nDataSize, nFirstDescriptor, nImageOffset;
};

// The geometry of a recognised kind, or null for any other value.
const SectorGeometry* GeometryOfKind(int nKind);

constexpr unsigned char SYNC_PATTERN[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr char HEADERED_SIGNATURE[] = "TORVA Headered Disc Image Container v1.00";
constexpr char LOCK_FIELD_UNSET[] = "UNLOCKEDUNLOCKEDUNLOCKEDUNLOCKED";
constexpr uint32_t HEADERED_SIGNATURE_LENGTH = 41;
constexpr uint32_t LOCK_FIELD_LENGTH = 32;
static_assert(sizeof(HEADERED_SIGNATURE) == HEADERED_SIGNATURE_LENGTH + 1, "41-byte signature");
static_assert(sizeof(LOCK_FIELD_UNSET) == LOCK_FIELD_LENGTH + 1, "32-byte lock value");

// Offsets in the file of the headered container's header fields.
constexpr uint32_t HEADER_FLAG_OFFSET = 151;
constexpr uint32_t HEADER_LOCK_OFFSET = 3991;
constexpr uint32_t HEADERED_IMAGE_OFFSET = 4096;
