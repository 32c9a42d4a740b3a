// Offsets of the UDF fields that the test writer records and the tests
// patch beyond those the reader takes (udf/Layout.h, used as they are),
// per descriptor, counted from the descriptor's first byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "udf/Layout.h"

namespace torva_test::udf_layout {

// Descriptor tag.
constexpr size_t TAG_VERSION = 2;
constexpr size_t TAG_SERIAL = 6;
// The anchor, the primary, implementation use, partition and terminating
// descriptors, and the file set descriptor.
constexpr size_t DESCRIPTOR_SIZE = 512;

// Tag identifiers the reader has no use for.
constexpr uint16_t TAG_PRIMARY = 1;
constexpr uint16_t TAG_IMPLEMENTATION_USE = 4;
constexpr uint16_t TAG_UNALLOCATED_SPACE = 7;
constexpr uint16_t TAG_INTEGRITY = 9;

// Volume structure descriptor of the recognition sequence.
constexpr size_t VRS_VERSION = 6;
constexpr size_t VRS_SIZE = 2048;

// Entity identifier (regid), character set (charspec), timestamp.
constexpr size_t REGID_IDENTIFIER = 1;
constexpr size_t REGID_IDENTIFIER_LENGTH = 23;
constexpr size_t REGID_SUFFIX = 24;
constexpr size_t REGID_SIZE = 32;
constexpr size_t CHARSPEC_INFORMATION = 1;
constexpr size_t CHARSPEC_SIZE = 64;
constexpr size_t TS_DAY = 5;
constexpr size_t TS_SIZE = 12;
// The OSTA compression identifier starts a dstring; its used length ends it.
constexpr size_t DSTRING_COMPRESSION = 0;

// Primary volume descriptor.
constexpr size_t PVD_IDENTIFIER = 24;
constexpr size_t PVD_SEQUENCE_NUMBER = 56;
constexpr size_t PVD_MAX_SEQUENCE_NUMBER = 58;
constexpr size_t PVD_INTERCHANGE_LEVEL = 60;
constexpr size_t PVD_MAX_INTERCHANGE_LEVEL = 62;
constexpr size_t PVD_CHARSET_LIST = 64;
constexpr size_t PVD_MAX_CHARSET_LIST = 68;
constexpr size_t PVD_VOLUME_SET = 72;
constexpr size_t PVD_DESCRIPTOR_CHARSET = 200;
constexpr size_t PVD_EXPLANATORY_CHARSET = 264;
constexpr size_t PVD_APPLICATION = 344;
constexpr size_t PVD_RECORDING_TIME = 376;
constexpr size_t PVD_IMPLEMENTATION = 388;

// Implementation use volume descriptor with the logical volume information.
constexpr size_t IUVD_IDENTIFIER = 20;
constexpr size_t IUVD_LV_CHARSET = 52;
constexpr size_t IUVD_LV_IDENTIFIER = 116;
constexpr size_t IUVD_IMPLEMENTATION = 352;

// Partition descriptor.
constexpr size_t PD_FLAGS = 20;
constexpr size_t PD_CONTENTS = 24;
constexpr size_t PD_ACCESS_TYPE = 184;
constexpr size_t PD_IMPLEMENTATION = 196;

// Logical volume descriptor, its file set given as a long_ad and its
// integrity sequence as an extent_ad.
constexpr size_t LVD_CHARSET = 20;
constexpr size_t LVD_IDENTIFIER = 84;
constexpr size_t LVD_DOMAIN = 216;
constexpr size_t LVD_IMPLEMENTATION = 272;
constexpr size_t LVD_INTEGRITY = 432;

// Partition maps: the volume sequence number of both types, the partition
// type identifier (a regid) of type 2, the fields of the metadata map.
constexpr size_t MAP1_VOLUME_SEQUENCE = 2;
constexpr size_t MAP1_SIZE = 6;
constexpr size_t MAP2_TYPE_IDENTIFIER = 4;
constexpr size_t MAP2_VOLUME_SEQUENCE = 36;
constexpr size_t METADATA_BITMAP = 48;
constexpr size_t METADATA_ALLOCATION_UNIT = 52;
constexpr size_t METADATA_ALIGNMENT_UNIT = 56;
constexpr size_t METADATA_FLAGS = 58;

// Unallocated space descriptor without descriptors.
constexpr size_t USD_SIZE = 24;

// Logical volume integrity descriptor; its implementation use follows the
// free space and size tables, one word per partition each.
constexpr size_t LVID_RECORDING_TIME = 16;
constexpr size_t LVID_INTEGRITY_TYPE = 28;
constexpr size_t LVID_NEXT_UNIQUE_ID = 40;
constexpr size_t LVID_PARTITION_COUNT = 72;
constexpr size_t LVID_IU_LENGTH = 76;
constexpr size_t LVID_TABLES = 80;
constexpr size_t LVIU_FILES = 32;
constexpr size_t LVIU_DIRECTORIES = 36;
constexpr size_t LVIU_MIN_READ_REVISION = 40;
constexpr size_t LVIU_MIN_WRITE_REVISION = 42;
constexpr size_t LVIU_MAX_WRITE_REVISION = 44;
constexpr size_t LVIU_SIZE = 46;

// File set descriptor.
constexpr size_t FSD_RECORDING_TIME = 16;
constexpr size_t FSD_INTERCHANGE_LEVEL = 28;
constexpr size_t FSD_MAX_INTERCHANGE_LEVEL = 30;
constexpr size_t FSD_CHARSET_LIST = 32;
constexpr size_t FSD_MAX_CHARSET_LIST = 36;
constexpr size_t FSD_LV_CHARSET = 48;
constexpr size_t FSD_LV_IDENTIFIER = 112;
constexpr size_t FSD_CHARSET = 240;
constexpr size_t FSD_IDENTIFIER = 304;
constexpr size_t FSD_DOMAIN = 416;

// File identifier descriptor.
constexpr size_t FID_VERSION = 16;

// ICB tag, inside every entry.
constexpr size_t ICB_MAX_ENTRIES = udf::ICB_TAG + 8;
constexpr uint16_t STRATEGY_DIRECT = 4;
constexpr uint8_t FILE_TYPE_INDIRECT = 3;
constexpr uint8_t FILE_TYPE_DIRECTORY = 4;
constexpr uint8_t FILE_TYPE_FILE = 5;
constexpr uint8_t FILE_TYPE_METADATA = 250;
constexpr uint8_t FILE_TYPE_MIRROR = 251;
constexpr size_t IE_SIZE = 52;

// File entry and extended file entry.
constexpr size_t FE_UID = 36;
constexpr size_t FE_GID = 40;
constexpr size_t FE_PERMISSIONS = 44;
constexpr size_t FE_LINK_COUNT = 48;
constexpr size_t FE_BLOCKS_RECORDED = 64;
constexpr size_t FE_ACCESS_TIME = 72;
constexpr size_t FE_IMPLEMENTATION = 128;
constexpr size_t FE_UNIQUE_ID = 160;
constexpr size_t EFE_OBJECT_SIZE = 64;
constexpr size_t EFE_BLOCKS_RECORDED = 72;
constexpr size_t EFE_ACCESS_TIME = 80;
constexpr size_t EFE_IMPLEMENTATION = 168;
constexpr size_t EFE_UNIQUE_ID = 200;

// Allocation extent descriptor.
constexpr size_t AED_PREVIOUS = 16;

// Allocation descriptors: the type in the length's top two bits, and the
// two lengths an ext_ad records besides the extent's.
constexpr uint32_t AD_TYPE_SHIFT = 30;
constexpr size_t EXT_AD_RECORDED_LENGTH = 4;
constexpr size_t EXT_AD_INFORMATION_LENGTH = 8;

// Sparing table entry.
constexpr size_t ST_ORIGINAL = 0;

}  // namespace torva_test::udf_layout
