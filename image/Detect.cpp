// Container detection: a few fixed places of the file decide its kind.
#include "image/Detect.h"

#include <cstring>

#include "image/ContainerKinds.h"
#include "image/Disc.h"
#include "platform/File.h"
#include "torva.h"

namespace {

constexpr SectorGeometry GEOMETRY[] = {
    {KIND_ISO, 2048, 0, 0, 2048, 16, 0},
    {KIND_RAW_MODE1, 2352, 16, 288, 2048, 16, 0},
    {KIND_RAW_MODE2_FORM1, 2352, 24, 280, 2048, 16, 0},
    {KIND_RAW_MODE2_FORM2, 2352, 24, 4, 2324, 16, 0},
    {KIND_HEADERED, 2049, 1, 0, 2048, 16, HEADERED_IMAGE_OFFSET},
    {KIND_HEADERED_RAW, 2352, 16, 288, 2048, 16, HEADERED_IMAGE_OFFSET},
    {KIND_MODE2_2336, 2336, 8, 280, 2048, 16, 0},
    {KIND_RAW_SUBCHANNEL_MODE1, 2448, 16, 384, 2048, 16, 0},
    {KIND_RAW_SUBCHANNEL_MODE2, 2448, 24, 376, 2048, 16, 0},
};

constexpr uint32_t HEAD_BYTES = 48;
constexpr uint32_t RAW_MODE_BYTE = 15;
constexpr uint32_t PLAIN_IDENTIFIER_OFFSET = 16 * 2048 + 1;
constexpr uint32_t SUBCHANNEL_SECTOR_SIZE = 2448;
// Sectors of 2336 bytes: the subheader twice, then block 16's descriptor.
constexpr uint32_t COOKED_IDENTIFIER_OFFSET = 16 * 2336 + 8 + 1;

bool StartsWith(const unsigned char* pBytes, const void* pWanted, size_t nLength) {
  return std::memcmp(pBytes, pWanted, nLength) == 0;
}

bool IsAllZero(const unsigned char* pBytes, size_t nLength) {
  for (size_t i = 0; i < nLength; ++i)
    if (pBytes[i] != 0) return false;
  return true;
}

}  // namespace

const SectorGeometry* GeometryOfKind(int nKind) {
  for (const SectorGeometry& row : GEOMETRY)
    if (row.nKind == nKind) return &row;
  return nullptr;
}

namespace {

int DetectRaw(CFile& file, unsigned char nMode) {
  unsigned char next[sizeof SYNC_PATTERN] = {};
  file.Seek(SUBCHANNEL_SECTOR_SIZE, CFile::begin);
  file.Read(next, sizeof next);
  if (StartsWith(next, SYNC_PATTERN, sizeof SYNC_PATTERN))
    return nMode == 1 ? KIND_RAW_SUBCHANNEL_MODE1 : KIND_RAW_SUBCHANNEL_MODE2;
  if (nMode == 1) return KIND_RAW_MODE1;
  // Sectors that carry their subheaders are read by them, and volume
  // structures are Form 1; only images without any keep the older probe.
  CFileBytes bytes(file);
  CSectorLayout layout{};
  SectorLayoutOf(TRACK_MODE2, 2352, layout);
  return IsForm1Track(bytes, 0, layout) ? KIND_RAW_MODE2_FORM1 : KIND_RAW_MODE2_FORM2;
}

// A UDF volume without ISO 9660 descriptors begins its recognition
// sequence where the primary descriptor would be.
bool HasIdentifierAt(CFile& file, uint32_t nOffset) {
  unsigned char identifier[5] = {};
  file.Seek(nOffset, CFile::begin);
  file.Read(identifier, sizeof identifier);
  file.Seek(0, CFile::begin);
  return StartsWith(identifier, "CD001", 5) || StartsWith(identifier, "BEA01", 5);
}

// The two copies of the first subheader agree, and block 16 holds a
// descriptor where 2336-byte sectors put it.
bool IsCookedMode2(CFile& file, const unsigned char* pHead) {
  return std::memcmp(pHead, pHead + SUBHEADER_SIZE / 2, SUBHEADER_SIZE / 2) == 0 &&
         HasIdentifierAt(file, COOKED_IDENTIFIER_OFFSET);
}

bool IsHeaderFlagSet(CFile& file) {
  unsigned char flag = 0;
  file.Seek(HEADER_FLAG_OFFSET, CFile::begin);
  file.Read(&flag, 1);
  return flag == 1;
}

bool IsLockFieldSet(CFile& file) {
  unsigned char field[LOCK_FIELD_LENGTH] = {};
  file.Seek(HEADER_LOCK_OFFSET, CFile::begin);
  file.Read(field, LOCK_FIELD_LENGTH);
  return !StartsWith(field, LOCK_FIELD_UNSET, LOCK_FIELD_LENGTH) && !IsAllZero(field, LOCK_FIELD_LENGTH);
}

}  // namespace

int DetectContainer(CFile& file) {
  if (!file.IsOpen()) return KIND_NO_FILE;
  unsigned char head[HEAD_BYTES] = {};
  file.Read(head, HEAD_BYTES);
  file.Seek(0, CFile::begin);
  if (StartsWith(head, SYNC_PATTERN, sizeof SYNC_PATTERN)) return DetectRaw(file, head[RAW_MODE_BYTE]);
  if (IsAllZero(head, sizeof SYNC_PATTERN))
    return !HasIdentifierAt(file, PLAIN_IDENTIFIER_OFFSET) && IsCookedMode2(file, head) ? KIND_MODE2_2336 : KIND_ISO;
  if (StartsWith(head, HEADERED_SIGNATURE, HEADERED_SIGNATURE_LENGTH)) {
    if (IsHeaderFlagSet(file)) return DETECT_FLAGGED;
    if (IsLockFieldSet(file)) return DETECT_LOCKED;
    unsigned char first[HEAD_BYTES] = {};
    file.Seek(HEADERED_IMAGE_OFFSET, CFile::begin);
    file.Read(first, HEAD_BYTES);
    return StartsWith(first, SYNC_PATTERN, sizeof SYNC_PATTERN) ? KIND_HEADERED_RAW : KIND_HEADERED;
  }
  if (HasIdentifierAt(file, PLAIN_IDENTIFIER_OFFSET)) return KIND_ISO;
  if (IsCookedMode2(file, head)) return KIND_MODE2_2336;
  return DETECT_UNRECOGNISED;
}
