// Offsets of the ISO 9660 fields that the reader takes.
#pragma once

#include <cstdint>

constexpr uint32_t BLOCK_SIZE = 2048;

// Volume descriptor.
constexpr uint32_t VD_TYPE = 0;
constexpr uint32_t VD_PATH_TABLE_SIZE = 132;
constexpr uint32_t VD_PATH_TABLE_L = 140;
constexpr uint32_t VD_ROOT_RECORD = 156;
constexpr uint32_t VD_ROOT_RECORD_LENGTH = 34;
constexpr int VD_TYPE_BOOT = 0;
constexpr int VD_TYPE_PRIMARY = 1;
constexpr int VD_TYPE_SUPPLEMENTARY = 2;
constexpr int VD_TYPE_PARTITION = 3;
constexpr int VD_TYPE_TERMINATOR = 255;

// Directory record.
constexpr uint32_t DR_LENGTH = 0;
constexpr uint32_t DR_EXTENT = 2;
constexpr uint32_t DR_DATA_LENGTH = 10;
constexpr uint32_t DR_DATE = 18;
constexpr uint32_t DR_FLAGS = 25;
constexpr uint32_t DR_NAME_LENGTH = 32;
constexpr uint32_t DR_NAME = 33;
// 33 fixed bytes and the longest identifier.
constexpr uint32_t DR_BUFFER_SIZE = 289;
// The part of a directory's own record that the path table walk reads.
constexpr uint32_t DR_HEAD_SIZE = 32;

// Path table record, type L.
constexpr uint32_t PT_NAME_LENGTH = 0;
constexpr uint32_t PT_EXTENT = 2;
constexpr uint32_t PT_PARENT = 6;
constexpr uint32_t PT_FIXED_SIZE = 8;
constexpr uint32_t PT_ROOT_RECORD_SIZE = 10;

// System Use Sharing Protocol entries: a two-letter signature, the entry's
// length with its header, a version, then the entry's data.
constexpr uint32_t SU_SIGNATURE = 0;
constexpr uint32_t SU_LENGTH = 2;
constexpr uint32_t SU_HEADER_SIZE = 4;
// A CD-XA entry at the start of an area: 14 bytes with "XA" at offset 6.
constexpr uint32_t SU_XA_SIZE = 14;
constexpr uint32_t SU_XA_ATTRIBUTES = 4;
constexpr uint32_t SU_XA_SIGNATURE = 6;
// Attribute bits of the entry (big-endian) that mark a file's sectors.
constexpr uint16_t SU_XA_FORM2 = 0x1000;
constexpr uint16_t SU_XA_INTERLEAVED = 0x2000;
// In the data of a CE entry: where the continuation area lies.
constexpr uint32_t CE_BLOCK = 0;
constexpr uint32_t CE_OFFSET = 8;
constexpr uint32_t CE_LENGTH = 16;
constexpr uint32_t CE_DATA_SIZE = 24;
// In the data of the SP entry that opens the root's own record.
constexpr uint32_t SP_CHECK = 0;
constexpr uint32_t SP_SKIP = 2;
constexpr uint32_t SP_DATA_SIZE = 3;
constexpr uint8_t SP_CHECK_FIRST = 0xBE;
constexpr uint8_t SP_CHECK_SECOND = 0xEF;
// In the data of an ER entry: the lengths of identifier, description and
// source, the extension's version, then the identifier.
constexpr uint32_t ER_ID_LENGTH = 0;
constexpr uint32_t ER_ID = 4;
// In the data of an NM entry: flags, then the bytes of the name.
constexpr uint32_t NM_FLAGS = 0;
constexpr uint32_t NM_NAME = 1;
constexpr uint8_t NM_CONTINUE = 0x01;
constexpr uint8_t NM_CURRENT = 0x02;
constexpr uint8_t NM_PARENT = 0x04;
// In the data of a CL entry: the block of the relocated directory.
constexpr uint32_t CL_BLOCK = 0;
constexpr uint32_t CL_DATA_SIZE = 8;
// In the data of a ZF entry: the algorithm, the file header's size in
// 4-byte words, log2 of the block size, then the uncompressed size (both
// byte orders, the little-endian one first).
constexpr uint32_t ZF_ALGORITHM = 0;
constexpr uint32_t ZF_HEADER_WORDS = 2;
constexpr uint32_t ZF_BLOCK_LOG2 = 3;
constexpr uint32_t ZF_SIZE = 4;
constexpr uint32_t ZF_DATA_SIZE = 12;
// In the data of a PX entry: the file mode (both byte orders), then links,
// owner and group; the mode's type bits as POSIX has them.
constexpr uint32_t PX_MODE = 0;
constexpr uint32_t PX_MODE_SIZE = 8;
constexpr uint32_t PX_PERMISSIONS = 07777;
constexpr uint32_t PX_TYPE_MASK = 0170000;
constexpr uint32_t PX_TYPE_FILE = 0100000;
constexpr uint32_t PX_TYPE_DIRECTORY = 0040000;
constexpr uint32_t PX_TYPE_LINK = 0120000;
// In the data of an SL entry: flags, then component records of a flags
// byte, a length and that many bytes.
constexpr uint32_t SL_FLAGS = 0;
constexpr uint32_t SL_COMPONENTS = 1;
constexpr uint8_t SL_CONTINUE = 0x01;
constexpr uint32_t SLC_FLAGS = 0;
constexpr uint32_t SLC_LENGTH = 1;
constexpr uint32_t SLC_CONTENT = 2;
constexpr uint8_t SLC_CONTINUE = 0x01;
constexpr uint8_t SLC_CURRENT = 0x02;
constexpr uint8_t SLC_PARENT = 0x04;
constexpr uint8_t SLC_ROOT = 0x08;

// Escape sequences of a supplementary descriptor: the three levels of UCS-2.
constexpr uint32_t VD_ESCAPES = 88;
constexpr uint32_t VD_ESCAPES_LENGTH = 32;

// El Torito boot record (a descriptor of type 0) and boot catalog.
constexpr uint32_t BR_SYSTEM_ID = 7;
constexpr uint32_t BR_CATALOG = 0x47;
constexpr uint32_t VD_CREATION_DATE = 813;
constexpr uint32_t VD_DATE_DIGITS = 16;
constexpr uint32_t VD_DATE_OFFSET = 16;
constexpr uint32_t BC_ENTRY_SIZE = 32;
// At most this many blocks of a catalog are read.
constexpr uint32_t BC_MAX_BLOCKS = 4;
constexpr uint32_t BC_HEADER_ID = 0;
constexpr uint32_t BC_PLATFORM = 1;
constexpr uint32_t BC_KEY = 30;
constexpr uint8_t BC_VALIDATION = 0x01;
constexpr uint8_t BC_KEY_FIRST = 0x55;
constexpr uint8_t BC_KEY_SECOND = 0xAA;
constexpr uint8_t BC_SECTION_MORE = 0x90;
constexpr uint8_t BC_SECTION_LAST = 0x91;
constexpr uint32_t BC_SECTION_COUNT = 2;
constexpr uint8_t BC_EXTENSION = 0x44;
constexpr uint8_t BC_EXTENSION_MORE = 0x20;
// In an initial/default or section entry.
constexpr uint32_t BE_INDICATOR = 0;
constexpr uint8_t BE_BOOTABLE = 0x88;
constexpr uint8_t BE_NOT_BOOTABLE = 0x00;
constexpr uint32_t BE_MEDIA = 1;
constexpr uint8_t BE_MEDIA_TYPE = 0x0F;
constexpr uint8_t BE_EXTENSION_FOLLOWS = 0x20;
constexpr uint32_t BE_SECTOR_COUNT = 6;
constexpr uint32_t BE_LOAD_BLOCK = 8;
// The first sector of a boot image: a master boot record, or a FAT boot
// sector.
constexpr uint32_t MBR_SIZE = 512;
constexpr uint32_t MBR_PARTITIONS = 446;
constexpr uint32_t MBR_PARTITION_SIZE = 16;
constexpr uint32_t MBR_PARTITION_START = 8;
constexpr uint32_t MBR_PARTITION_SECTORS = 12;
constexpr uint32_t MBR_SIGNATURE = 510;
constexpr uint32_t FAT_BYTES_PER_SECTOR = 11;
constexpr uint32_t FAT_SECTORS_PER_CLUSTER = 13;
constexpr uint32_t FAT_RESERVED_SECTORS = 14;
constexpr uint32_t FAT_COUNT = 16;
constexpr uint32_t FAT_TOTAL_SECTORS_16 = 19;
constexpr uint32_t FAT_TOTAL_SECTORS_32 = 32;
