/*
 * Turns the El Torito boot images of a disc into a folder of file nodes. The descriptor scan
 * yields the catalog's block and a date. The catalog is then read into one buffer, its validation
 * entry is checked, and the default entry and the section entries behind it become image records
 * with a name, a start block and a size. Sizes are partly derived from each image's first sector,
 * since the catalog's own count can be too small. The last step makes nodes from those records,
 * all carrying the volume's date.
 */
#include "iso9660/BootCatalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "iso9660/Layout.h"
#include "tree/Allowance.h"
#include "tree/Node.h"
#include "tree/Tree.h"

namespace {

// A descriptor set longer than this is no set that holds a boot record.
constexpr uint32_t MAX_DESCRIPTORS = 64;
// Both the catalog's counts and the partition table's numbers are taken in this unit, not in
// blocks of BLOCK_SIZE.
constexpr uint32_t SECTOR = 512;
constexpr uint8_t PLATFORM_BIOS = 0x00, PLATFORM_POWERPC = 0x01, PLATFORM_MAC = 0x02, PLATFORM_UEFI = 0xEF;
constexpr uint8_t MEDIA_NONE = 0, MEDIA_HARD_DISK = 4;
constexpr uint32_t FLOPPY_SIZES[] = {0, 1228800, 1474560, 2949120};

bool IsUdfRecognition(const unsigned char* pBlock) {
  // The identifier stands behind the type byte, hence the comparison from byte 1.
  for (const char* pszId : {"BEA01", "NSR02", "NSR03", "TEA01", "BOOT2", "CDW02"})
    if (std::memcmp(pBlock + 1, pszId, 5) == 0) return true;
  return false;
}

// Finds the boot record's catalog block and the primary descriptor's
// creation date; false without a boot record.
bool ScanDescriptors(CDisc& disc, uint32_t* pnCatalog, unsigned char* pDate) {
  unsigned char block[BLOCK_SIZE];
  bool bFound = false, bDated = false;
  for (uint32_t n = 0; n < MAX_DESCRIPTORS; ++n) {
    std::memset(block, 0, sizeof block);
    // A short read ends the scan but keeps what was found so far, so a cut image can still give
    // its boot images.
    if (disc.ReadUserData(disc.GetFirstDescriptor() + n, 0, block, BLOCK_SIZE) < BLOCK_SIZE) break;
    // UDF's volume recognition sequence may stand among the descriptors.
    if (IsUdfRecognition(block)) continue;
    // The identifier is checked before the type is used: a block of zeros would otherwise pass for
    // a boot record, whose type is 0.
    if (std::memcmp(block + 1, "CD001", 5) != 0 || block[VD_TYPE] == VD_TYPE_TERMINATOR) break;
    static const char BOOT_SYSTEM[] = "EL TORITO SPECIFICATION";
    // The first matching boot record wins. The comparison leaves out the literal's closing zero,
    // so the padding behind the name does not matter.
    if (block[VD_TYPE] == VD_TYPE_BOOT && !bFound &&
        std::memcmp(block + BR_SYSTEM_ID, BOOT_SYSTEM, sizeof BOOT_SYSTEM - 1) == 0) {
      *pnCatalog = ReadLE32(block, BR_CATALOG);
      bFound = true;
    }
    if (block[VD_TYPE] == VD_TYPE_PRIMARY && !bDated) {
      // Set before the digits are checked: a first primary descriptor with an unusable date leaves
      // the caller's zeros in place, and no later one replaces them.
      bDated = true;
      const unsigned char* pDigits = block + VD_CREATION_DATE;
      if (std::all_of(pDigits, pDigits + VD_DATE_DIGITS, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        auto number = [&](int nAt, int nCount) {
          int nValue = 0;
          for (int i = 0; i < nCount; ++i) nValue = nValue * 10 + (pDigits[nAt + i] - '0');
          return nValue;
        };
        // The record form counts years from 1900: the digits "2024" give 124. The offset byte
        // behind the digits is binary already and is copied unchanged.
        const int nFields[6] = {number(0, 4) - 1900, number(4, 2),  number(6, 2),
                                number(8, 2),        number(10, 2), number(12, 2)};
        for (int i = 0; i < 6; ++i) pDate[i] = static_cast<unsigned char>(nFields[i]);
        pDate[6] = pDigits[VD_DATE_OFFSET];
      }
    }
  }
  return bFound;
}

bool IsValidationEntry(const unsigned char* pEntry) {
  if (pEntry[BC_HEADER_ID] != BC_VALIDATION || pEntry[BC_KEY] != BC_KEY_FIRST || pEntry[BC_KEY + 1] != BC_KEY_SECOND)
    return false;
  // The entry's 16-bit words must add up to 0 modulo 65536. With 0x0001 for header and platform,
  // 0xAA55 for the key and a checksum of 0x55AA, the sum is 0x10000, which wraps to 0.
  uint16_t nSum = 0;
  for (uint32_t n = 0; n < BC_ENTRY_SIZE; n += 2) nSum = static_cast<uint16_t>(nSum + ReadLE16(pEntry, n));
  return nSum == 0;
}

bool IsBootEntry(const unsigned char* pEntry) {
  return pEntry[BE_INDICATOR] == BE_BOOTABLE || pEntry[BE_INDICATOR] == BE_NOT_BOOTABLE;
}

std::string PlatformName(uint8_t nPlatform) {
  switch (nPlatform) {
    case PLATFORM_BIOS: return "BIOS";
    case PLATFORM_POWERPC: return "PowerPC";
    case PLATFORM_MAC: return "Mac";
    case PLATFORM_UEFI: return "UEFI";
    default: {
      // Two hex digits and the closing zero: an unlisted platform 0x12 is named "12".
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", nPlatform);
      return hex;
    }
  }
}

// Types above hard disk emulation are named and sized as no emulation.
uint8_t MediaOf(const unsigned char* pEntry) {
  // The mask drops the flag bits that share this byte, among them the one ReadSections tests for
  // extension entries.
  const uint8_t nMedia = pEntry[BE_MEDIA] & BE_MEDIA_TYPE;
  return nMedia > MEDIA_HARD_DISK ? MEDIA_NONE : nMedia;
}

// Indexes without a check, so it relies on a value from MediaOf, which is at most MEDIA_HARD_DISK.
const char* MediaName(uint8_t nMedia) {
  static const char* const NAMES[] = {"NoEmulation", "Floppy1.2M", "Floppy1.44M", "Floppy2.88M", "HardDisk"};
  return NAMES[nMedia];
}

// The bytes of user data from nBlock to the end of the disc.
uint64_t BytesFrom(CDisc& disc, uint32_t nBlock) { return disc.UserBytesFrom(nBlock); }

// A FAT boot sector, as EFI system partitions are: their size is what the
// catalog's count (often 0 or 1) does not tell.
uint64_t FatVolumeSize(const unsigned char* pSector) {
  const uint32_t nBytesPerSector = ReadLE16(pSector, FAT_BYTES_PER_SECTOR);
  const uint32_t nPerCluster = pSector[FAT_SECTORS_PER_CLUSTER];
  const bool bJump = pSector[0] == 0xEB || pSector[0] == 0xE9;
  const bool bSectorSize =
      nBytesPerSector >= 512 && nBytesPerSector <= 4096 && (nBytesPerSector & (nBytesPerSector - 1)) == 0;
  // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4 and is refused.
  const bool bCluster = nPerCluster != 0 && (nPerCluster & (nPerCluster - 1)) == 0;
  // Each test must hold before the size fields are believed. The result 0 lets the catalog's count
  // win in MakeImage.
  if (!bJump || !bSectorSize || !bCluster || ReadLE16(pSector, FAT_RESERVED_SECTORS) == 0 || pSector[FAT_COUNT] == 0 ||
      pSector[MBR_SIGNATURE] != BC_KEY_FIRST || pSector[MBR_SIGNATURE + 1] != BC_KEY_SECOND)
    return 0;
  // A 16-bit total of 0 means that the 32-bit field holds the count. A floppy-sized volume of 2880
  // sectors of 512 bytes gives 1474560.
  const uint32_t nSectors16 = ReadLE16(pSector, FAT_TOTAL_SECTORS_16);
  return uint64_t{nBytesPerSector} * (nSectors16 != 0 ? nSectors16 : ReadLE32(pSector, FAT_TOTAL_SECTORS_32));
}

// Up to the end of the first partition with sectors that the master boot
// record names; without one, what the catalog counts.
uint64_t HardDiskSize(const unsigned char* pSector, uint64_t nCounted) {
  if (pSector[MBR_SIGNATURE] != BC_KEY_FIRST || pSector[MBR_SIGNATURE + 1] != BC_KEY_SECOND) return nCounted;
  for (uint32_t n = 0; n < 4; ++n) {
    const unsigned char* pPartition = pSector + MBR_PARTITIONS + n * MBR_PARTITION_SIZE;
    const uint32_t nSectors = ReadLE32(pPartition, MBR_PARTITION_SECTORS);
    // The start is counted from the image's first sector, so the boot record and any gap before
    // the partition are included: start 2048 with 4096 sectors gives 6144 * 512 = 3145728 bytes.
    // The sum is made in 64 bits, as two 32-bit values could overflow.
    if (nSectors != 0) return (uint64_t{ReadLE32(pPartition, MBR_PARTITION_START)} + nSectors) * SECTOR;
  }
  return nCounted;
}

// The number becomes the leading part of the name and keeps names distinct when platform and media
// are equal.
CBootImage MakeImage(CDisc& disc, const unsigned char* pEntry, uint8_t nPlatform, size_t nNumber) {
  const uint8_t nMedia = MediaOf(pEntry);
  CBootImage boot;
  boot.name = std::to_string(nNumber) + "-" + PlatformName(nPlatform) + "-" + MediaName(nMedia) + ".img";
  boot.nBlock = ReadLE32(pEntry, BE_LOAD_BLOCK);
  // A 16-bit count reaches no further than 65535 * 512 = 33553920 bytes, so larger images need the
  // size found in their first sector.
  const uint64_t nCounted = uint64_t{ReadLE16(pEntry, BE_SECTOR_COUNT)} * SECTOR;
  // Zeroed so that a read that delivers nothing leaves no jump and no signature, and the size
  // falls back to the catalog's count.
  unsigned char sector[MBR_SIZE] = {};
  uint64_t nSize = nCounted;
  if (nMedia == MEDIA_NONE || nMedia == MEDIA_HARD_DISK) disc.ReadUserData(boot.nBlock, 0, sector, MBR_SIZE);
  if (nMedia == MEDIA_NONE)
    nSize = std::max(nCounted, FatVolumeSize(sector));
  else if (nMedia == MEDIA_HARD_DISK)
    nSize = HardDiskSize(sector, nCounted);
  else
    nSize = FLOPPY_SIZES[nMedia];
  // The size comes from the image's own data and may claim anything; it is capped at what the disc
  // holds from the load block on.
  boot.nSize = static_cast<uint32_t>(std::min(nSize, BytesFrom(disc, boot.nBlock)));
  return boot;
}

// The section headers behind the initial/default entry, each followed by
// its entries and their extension entries, up to the last header.
void ReadSections(CDisc& disc, const unsigned char* pCatalog, uint32_t nLength, CBootCatalog& catalog) {
  // Skips the validation entry and the default entry, which ReadBootCatalog has handled.
  uint32_t nAt = 2 * BC_ENTRY_SIZE;
  while (nAt + BC_ENTRY_SIZE <= nLength) {
    const unsigned char* pHeader = pCatalog + nAt;
    if (pHeader[BC_HEADER_ID] != BC_SECTION_MORE && pHeader[BC_HEADER_ID] != BC_SECTION_LAST) return;
    const uint8_t nPlatform = pHeader[BC_PLATFORM];
    uint32_t nEntries = ReadLE16(pHeader, BC_SECTION_COUNT);
    nAt += BC_ENTRY_SIZE;
    // The header's count is bounded by the bytes actually read, so an excessive one cannot lead
    // past the buffer's filled part.
    while (nEntries > 0 && nAt + BC_ENTRY_SIZE <= nLength) {
      const unsigned char* pEntry = pCatalog + nAt;
      // An entry with another indicator ends the whole walk, not just this section, because the
      // position of the next header is then unknown.
      if (!IsBootEntry(pEntry)) return;
      catalog.images.push_back(MakeImage(disc, pEntry, nPlatform, catalog.images.size() + 1));
      --nEntries;
      nAt += BC_ENTRY_SIZE;
      bool bMore = (pEntry[BE_MEDIA] & BE_EXTENSION_FOLLOWS) != 0;
      // Extension entries are passed over without lowering nEntries. If the flag promises one but
      // another type follows, the position stays there and that entry is read as the next one.
      while (bMore && nAt + BC_ENTRY_SIZE <= nLength && pCatalog[nAt] == BC_EXTENSION) {
        bMore = (pCatalog[nAt + 1] & BC_EXTENSION_MORE) != 0;
        nAt += BC_ENTRY_SIZE;
      }
    }
    // After a header that announces more, nAt stands on the next header; a section with a count of
    // 0 leads straight to it.
    if (pHeader[BC_HEADER_ID] == BC_SECTION_LAST) return;
  }
}

}  // namespace

CBootCatalog ReadBootCatalog(CDisc& disc) {
  CBootCatalog catalog;
  std::memset(catalog.date, 0, sizeof catalog.date);
  uint32_t nCatalog = 0;
  // The date may be filled in even here; callers tell a missing catalog by the empty image list.
  if (!ScanDescriptors(disc, &nCatalog, catalog.date)) return catalog;
  std::vector<unsigned char> bytes(BC_MAX_BLOCKS * BLOCK_SIZE, 0);
  const uint32_t nLength = disc.ReadUserData(nCatalog, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Two whole entries must have been read, since the default entry is looked at next.
  if (nLength < 2 * BC_ENTRY_SIZE || !IsValidationEntry(bytes.data())) return catalog;
  const unsigned char* pDefault = bytes.data() + BC_ENTRY_SIZE;
  if (!IsBootEntry(pDefault)) return catalog;
  // The default entry has no section header, so its platform comes from the validation entry at
  // the start of the buffer.
  catalog.images.push_back(MakeImage(disc, pDefault, bytes[BC_PLATFORM], 1));
  ReadSections(disc, bytes.data(), nLength, catalog);
  return catalog;
}

// The folder is returned without being linked into the tree; placing it is left to the caller.
CNode* MakeBootFolder(CDisc& disc, CTreeISO& tree) {
  const CBootCatalog catalog = ReadBootCatalog(disc);
  if (catalog.images.empty()) return nullptr;
  auto* pFolder = new CNode;
  pFolder->SetFlags(FLAG_DIRECTORY);
  pFolder->SetDate(catalog.date);
  pFolder->SetName(u"[BOOT]");
  // Its files are known from the start: expanding it reads nothing.
  pFolder->SetExpanded(1);
  // Linked in front of each other: the last entry first, so that the folder
  // lists them in catalog order.
  for (auto it = catalog.images.rbegin(); it != catalog.images.rend(); ++it) {
    auto* pFile = new CNode;
    pFile->SetDate(catalog.date);
    // Widening char by char is enough, as MakeImage builds names from ASCII alone.
    const std::u16string name(it->name.begin(), it->name.end());
    pFile->SetName(name.c_str());
    pFile->SetExtent(it->nBlock);
    // One piece covers the whole image, which lies in consecutive blocks from nBlock on.
    pFile->SetPieces({CPiece{it->nBlock, it->nSize, 0, PIECE_DATA, 0}}, it->nSize);
    pFile->SetOutsideReader();
    tree.Insert(pFile, pFolder);
  }
  return pFolder;
}
