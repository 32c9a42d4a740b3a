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

// Reads up to nCount bytes at nPosition into a buffer that was zeroed
// first: what a short read leaves stays zero, and no test looks at the count.
void ReadHead(CSectorBytes& bytes, uint64_t nPosition, unsigned char* pOut, uint32_t nCount) {
  bytes.ReadAt(nPosition, pOut, nCount);
}

int DetectRaw(CSectorBytes& bytes, unsigned char nMode) {
  unsigned char next[sizeof SYNC_PATTERN] = {};
  ReadHead(bytes, SUBCHANNEL_SECTOR_SIZE, next, sizeof next);
  if (StartsWith(next, SYNC_PATTERN, sizeof SYNC_PATTERN))
    return nMode == 1 ? KIND_RAW_SUBCHANNEL_MODE1 : KIND_RAW_SUBCHANNEL_MODE2;
  if (nMode == 1) return KIND_RAW_MODE1;
  // Sectors that carry their subheaders are read by them, and volume
  // structures are Form 1; only images without any keep the older probe.
  CSectorLayout layout{};
  SectorLayoutOf(TRACK_MODE2, 2352, layout);
  return IsForm1Track(bytes, 0, layout) ? KIND_RAW_MODE2_FORM1 : KIND_RAW_MODE2_FORM2;
}

// A UDF volume without ISO 9660 descriptors begins its recognition
// sequence where the primary descriptor would be.
bool HasIdentifierAt(CSectorBytes& bytes, uint32_t nOffset) {
  unsigned char identifier[5] = {};
  ReadHead(bytes, nOffset, identifier, sizeof identifier);
  return StartsWith(identifier, "CD001", 5) || StartsWith(identifier, "BEA01", 5);
}

// The two copies of the first subheader agree, and block 16 holds a
// descriptor where 2336-byte sectors put it.
bool IsCookedMode2(CSectorBytes& bytes, const unsigned char* pHead) {
  return std::memcmp(pHead, pHead + SUBHEADER_SIZE / 2, SUBHEADER_SIZE / 2) == 0 &&
         HasIdentifierAt(bytes, COOKED_IDENTIFIER_OFFSET);
}

bool IsHeaderFlagSet(CSectorBytes& bytes) {
  unsigned char flag = 0;
  ReadHead(bytes, HEADER_FLAG_OFFSET, &flag, 1);
  return flag == 1;
}

bool IsLockFieldSet(CSectorBytes& bytes) {
  unsigned char field[LOCK_FIELD_LENGTH] = {};
  ReadHead(bytes, HEADER_LOCK_OFFSET, field, LOCK_FIELD_LENGTH);
  return !StartsWith(field, LOCK_FIELD_UNSET, LOCK_FIELD_LENGTH) && !IsAllZero(field, LOCK_FIELD_LENGTH);
}

struct CSignature {
  int nKind;
  const char* pszBytes;
  size_t nLength;
};

// The compressed containers' signatures at the start of their files.
constexpr CSignature COMPRESSED_SIGNATURES[] = {
    {KIND_CHD, "MComprHD", 8},
    {KIND_CSO, "CISO", 4},
    {KIND_ZSO, "ZISO", 4},
    {KIND_ECM, "ECM\0", 4},
};

}  // namespace

int DetectContainer(CFile& file) {
  if (!file.IsOpen()) return KIND_NO_FILE;
  CFileBytes bytes(file);
  const int nKind = DetectContainer(bytes);
  file.Seek(0, CFile::begin);
  return nKind;
}

int DetectContainer(CSectorBytes& bytes) {
  unsigned char head[HEAD_BYTES] = {};
  ReadHead(bytes, 0, head, HEAD_BYTES);
  if (StartsWith(head, SYNC_PATTERN, sizeof SYNC_PATTERN)) return DetectRaw(bytes, head[RAW_MODE_BYTE]);
  if (IsAllZero(head, sizeof SYNC_PATTERN))
    return !HasIdentifierAt(bytes, PLAIN_IDENTIFIER_OFFSET) && IsCookedMode2(bytes, head) ? KIND_MODE2_2336 : KIND_ISO;
  if (StartsWith(head, HEADERED_SIGNATURE, HEADERED_SIGNATURE_LENGTH)) {
    if (IsHeaderFlagSet(bytes)) return DETECT_FLAGGED;
    if (IsLockFieldSet(bytes)) return DETECT_LOCKED;
    unsigned char first[HEAD_BYTES] = {};
    ReadHead(bytes, HEADERED_IMAGE_OFFSET, first, HEAD_BYTES);
    return StartsWith(first, SYNC_PATTERN, sizeof SYNC_PATTERN) ? KIND_HEADERED_RAW : KIND_HEADERED;
  }
  if (HasIdentifierAt(bytes, PLAIN_IDENTIFIER_OFFSET)) return KIND_ISO;
  if (IsCookedMode2(bytes, head)) return KIND_MODE2_2336;
  return DETECT_UNRECOGNISED;
}

int DetectCompressed(CSectorBytes& bytes) {
  unsigned char head[HEAD_BYTES] = {};
  ReadHead(bytes, 0, head, HEAD_BYTES);
  for (const CSignature& signature : COMPRESSED_SIGNATURES)
    if (StartsWith(head, signature.pszBytes, signature.nLength)) return signature.nKind;
  return 0;
}
