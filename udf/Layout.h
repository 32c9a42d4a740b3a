// Offsets of the UDF (ECMA-167 with the OSTA rules) fields that the reader
// takes, per descriptor, counted from the descriptor's first byte.
#pragma once

#include <cstdint>

namespace udf {

// The image object's blocks: every UDF byte address becomes one of these
// and an offset into its user data.
constexpr uint32_t CONTAINER_BLOCK = 2048;
// Logical block sizes tried, optical media first.
constexpr uint32_t BLOCK_SIZES[] = {2048, 512, 1024, 4096};
constexpr uint32_t MAX_BLOCK_SIZE = 4096;

// Volume recognition sequence: descriptors from byte 32768 of the volume's
// track on, where the image object's first descriptor is.
constexpr uint32_t VRS_IDENTIFIER = 1;
constexpr uint32_t VRS_IDENTIFIER_LENGTH = 5;
// More than any recorder writes: the ISO 9660 set, its terminator, BEA01, NSR0x, TEA01.
constexpr uint32_t VRS_MAX_DESCRIPTORS = 64;

// Descriptor tag.
constexpr uint32_t TAG_IDENTIFIER = 0;
constexpr uint32_t TAG_CHECKSUM = 4;
constexpr uint32_t TAG_CRC = 8;
constexpr uint32_t TAG_CRC_LENGTH = 10;
constexpr uint32_t TAG_LOCATION = 12;
constexpr uint32_t TAG_SIZE = 16;

constexpr uint16_t TAG_SPARING_TABLE = 0;
constexpr uint16_t TAG_ANCHOR = 2;
constexpr uint16_t TAG_POINTER = 3;
constexpr uint16_t TAG_PARTITION = 5;
constexpr uint16_t TAG_LOGICAL_VOLUME = 6;
constexpr uint16_t TAG_TERMINATING = 8;
constexpr uint16_t TAG_FILE_SET = 256;
constexpr uint16_t TAG_FILE_IDENTIFIER = 257;
constexpr uint16_t TAG_ALLOCATION_EXTENT = 258;
constexpr uint16_t TAG_INDIRECT_ENTRY = 259;
constexpr uint16_t TAG_FILE_ENTRY = 261;
constexpr uint16_t TAG_EXTENDED_FILE_ENTRY = 266;

// Anchor volume descriptor pointer: extent_ads of the two sequences.
constexpr uint32_t ANCHOR_BLOCK = 256;
constexpr uint32_t AVDP_MAIN_VDS = 16;
constexpr uint32_t AVDP_RESERVE_VDS = 24;
// extent_ad.
constexpr uint32_t EXTENT_LENGTH = 0;
constexpr uint32_t EXTENT_LOCATION = 4;

// Volume descriptor sequence.
constexpr uint32_t VD_SEQUENCE_NUMBER = 16;
constexpr uint32_t VDP_NEXT_EXTENT = 20;
// The sequence is at least 16 blocks; a sequence that claims more is read this far.
constexpr uint32_t VDS_MAX_BLOCKS = 256;
constexpr uint32_t VDS_MAX_POINTERS = 16;

// Partition descriptor.
constexpr uint32_t PD_NUMBER = 22;
constexpr uint32_t PD_START = 188;
constexpr uint32_t PD_LENGTH = 192;

// Logical volume descriptor.
constexpr uint32_t LVD_BLOCK_SIZE = 212;
constexpr uint32_t LVD_FILE_SET = 248;
constexpr uint32_t LVD_MAP_TABLE_LENGTH = 264;
constexpr uint32_t LVD_MAP_COUNT = 268;
constexpr uint32_t LVD_MAPS = 440;

// Partition maps. Volumes have one to three; the tables of more would be
// read for nothing.
constexpr uint32_t MAX_PARTITION_MAPS = 16;
constexpr uint32_t MAP_TYPE = 0;
constexpr uint32_t MAP_LENGTH = 1;
constexpr uint32_t MAP1_PARTITION = 4;
constexpr uint32_t MAP2_IDENTIFIER = 5;
constexpr uint32_t MAP2_PARTITION = 38;
constexpr uint32_t MAP2_SIZE = 64;
constexpr uint32_t SPARABLE_PACKET_LENGTH = 40;
constexpr uint32_t SPARABLE_TABLE_COUNT = 42;
constexpr uint32_t SPARABLE_TABLE_SIZE = 44;
constexpr uint32_t SPARABLE_TABLES = 48;
constexpr uint32_t SPARABLE_MAX_TABLES = 4;
constexpr uint32_t METADATA_FILE = 40;
constexpr uint32_t METADATA_MIRROR = 44;

// Sparing table.
constexpr uint32_t ST_IDENTIFIER = 17;
constexpr uint32_t ST_ENTRY_COUNT = 48;
constexpr uint32_t ST_ENTRIES = 56;
constexpr uint32_t ST_ENTRY_SIZE = 8;
constexpr uint32_t ST_MAPPED = 4;
// Original locations of entries that map nothing: free or defective.
constexpr uint32_t ST_UNUSED_FROM = 0xFFFFFFF0u;

// Virtual allocation table: the 2.00 header and the 1.50 trailer.
constexpr uint32_t VAT_HEADER_LENGTH = 0;
constexpr uint32_t VAT150_TRAILER = 36;
// 152 fixed bytes and the longest implementation use.
constexpr uint32_t VAT_MAX_HEADER = 152 + 0xFFFF;
constexpr uint32_t VAT_UNUSED = 0xFFFFFFFFu;
// How far before the image's last block the table's entry is looked for.
constexpr uint32_t VAT_SEARCH_BLOCKS = 256;
// Four bytes an entry; more entries than 2^24 blocks of 2048 bytes hold is no table.
constexpr uint64_t VAT_MAX_BYTES = uint64_t{64} << 20;

// long_ad and short_ad; the top two bits of a length give the extent's type.
constexpr uint32_t AD_LENGTH = 0;
constexpr uint32_t AD_POSITION = 4;
constexpr uint32_t LONG_AD_PARTITION = 8;
constexpr uint32_t SHORT_AD_SIZE = 8;
constexpr uint32_t LONG_AD_SIZE = 16;
constexpr uint32_t EXT_AD_SIZE = 20;
constexpr uint32_t EXT_AD_LOCATION = 12;
constexpr uint32_t EXT_AD_PARTITION = 16;
constexpr uint32_t AD_LENGTH_MASK = 0x3FFFFFFFu;
constexpr uint32_t EXTENT_RECORDED = 0;
constexpr uint32_t EXTENT_CONTINUATION = 3;

// File set descriptor.
constexpr uint32_t FSD_ROOT_ICB = 400;

// ICB tag, inside every entry.
constexpr uint32_t ICB_TAG = 16;
constexpr uint32_t ICB_STRATEGY = ICB_TAG + 4;
constexpr uint32_t ICB_FILE_TYPE = ICB_TAG + 11;
constexpr uint32_t ICB_FLAGS = ICB_TAG + 18;
constexpr uint16_t ICB_AD_MASK = 0x0007;
constexpr uint16_t AD_SHORT = 0;
constexpr uint16_t AD_LONG = 1;
constexpr uint16_t AD_EXTENDED = 2;
constexpr uint16_t AD_IN_ENTRY = 3;
constexpr uint16_t STRATEGY_CHAINED = 4096;
constexpr uint8_t FILE_TYPE_VAT150 = 0;
constexpr uint8_t FILE_TYPE_VAT = 248;
// Indirect entry: where the next entry of the ICB lies.
constexpr uint32_t IE_NEXT = 36;
// Entries followed from one identifier: indirect entries and the chain of
// strategy 4096 both stop here.
constexpr uint32_t MAX_ICB_STEPS = 64;

// File entry and extended file entry.
constexpr uint32_t FE_INFORMATION_LENGTH = 56;
constexpr uint32_t FE_MODIFICATION_TIME = 84;
constexpr uint32_t FE_EA_LENGTH = 168;
constexpr uint32_t FE_AD_LENGTH = 172;
constexpr uint32_t FE_FIXED_SIZE = 176;
constexpr uint32_t EFE_MODIFICATION_TIME = 92;
constexpr uint32_t EFE_EA_LENGTH = 208;
constexpr uint32_t EFE_AD_LENGTH = 212;
constexpr uint32_t EFE_FIXED_SIZE = 216;

// Allocation extent descriptor.
constexpr uint32_t AED_AD_LENGTH = 20;
constexpr uint32_t AED_FIXED_SIZE = 24;
// Continuation extents followed for one entry.
constexpr uint32_t MAX_CONTINUATIONS = 4096;

// Timestamp.
constexpr uint32_t TS_TYPE_AND_ZONE = 0;
constexpr uint32_t TS_YEAR = 2;
constexpr uint32_t TS_MONTH = 4;
constexpr int TS_ZONE_UNSPECIFIED = -2047;

// File identifier descriptor.
constexpr uint32_t FID_CHARACTERISTICS = 18;
constexpr uint32_t FID_NAME_LENGTH = 19;
constexpr uint32_t FID_ICB = 20;
constexpr uint32_t FID_IU_LENGTH = 36;
constexpr uint32_t FID_FIXED_SIZE = 38;
constexpr uint8_t FID_HIDDEN = 0x01;
constexpr uint8_t FID_DIRECTORY = 0x02;
constexpr uint8_t FID_DELETED = 0x04;
constexpr uint8_t FID_PARENT = 0x08;
constexpr uint8_t FID_METADATA = 0x10;

}  // namespace udf
