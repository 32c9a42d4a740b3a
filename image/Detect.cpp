// Container detection: a few fixed places of the file decide its kind.
#include <cstring>

#include "image/ContainerKinds.h"
#include "image/Track.h"
#include "plugin/FileISO.h"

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

int CFileISO::DetectContainer() {
  if (!IsOpen()) return KIND_NO_FILE;
  unsigned char head[HEAD_BYTES] = {};
  Read(head, HEAD_BYTES);
  Seek(0, CFile::begin);
  if (StartsWith(head, SYNC_PATTERN, sizeof SYNC_PATTERN)) return m_nKind = DetectRaw(head[RAW_MODE_BYTE]);
  if (IsAllZero(head, sizeof SYNC_PATTERN))
    return m_nKind = !HasIdentifierAt(PLAIN_IDENTIFIER_OFFSET) && IsCookedMode2(head) ? KIND_MODE2_2336 : KIND_ISO;
  if (StartsWith(head, HEADERED_SIGNATURE, HEADERED_SIGNATURE_LENGTH)) {
    if (IsHeaderFlagSet()) return DETECT_FLAGGED;
    if (IsLockFieldSet()) return DETECT_LOCKED;
    m_nKind = KIND_HEADERED;
    unsigned char first[HEAD_BYTES] = {};
    Seek(HEADERED_IMAGE_OFFSET, CFile::begin);
    Read(first, HEAD_BYTES);
    if (StartsWith(first, SYNC_PATTERN, sizeof SYNC_PATTERN)) m_nKind = KIND_HEADERED_RAW;
    return m_nKind;
  }
  if (HasIdentifierAt(PLAIN_IDENTIFIER_OFFSET)) return m_nKind = KIND_ISO;
  if (IsCookedMode2(head)) return m_nKind = KIND_MODE2_2336;
  m_nKind = 0;
  return DETECT_UNRECOGNISED;
}

int CFileISO::DetectRaw(unsigned char nMode) {
  unsigned char next[sizeof SYNC_PATTERN] = {};
  Seek(SUBCHANNEL_SECTOR_SIZE, CFile::begin);
  Read(next, sizeof next);
  if (StartsWith(next, SYNC_PATTERN, sizeof SYNC_PATTERN))
    return nMode == 1 ? KIND_RAW_SUBCHANNEL_MODE1 : KIND_RAW_SUBCHANNEL_MODE2;
  if (nMode == 1) return KIND_RAW_MODE1;
  // Sectors that carry their subheaders are read by them, and volume
  // structures are Form 1; only images without any keep the older probe.
  CSectorLayout layout{};
  SectorLayoutOf(TRACK_MODE2, 2352, layout);
  return IsForm1Track(*this, 0, layout) ? KIND_RAW_MODE2_FORM1 : KIND_RAW_MODE2_FORM2;
}

// A UDF volume without ISO 9660 descriptors begins its recognition
// sequence where the primary descriptor would be.
bool CFileISO::HasIdentifierAt(uint32_t nOffset) {
  unsigned char identifier[5] = {};
  Seek(nOffset, CFile::begin);
  Read(identifier, sizeof identifier);
  Seek(0, CFile::begin);
  return StartsWith(identifier, "CD001", 5) || StartsWith(identifier, "BEA01", 5);
}

// The two copies of the first subheader agree, and block 16 holds a
// descriptor where 2336-byte sectors put it.
bool CFileISO::IsCookedMode2(const unsigned char* pHead) {
  return std::memcmp(pHead, pHead + SUBHEADER_SIZE / 2, SUBHEADER_SIZE / 2) == 0 &&
         HasIdentifierAt(COOKED_IDENTIFIER_OFFSET);
}

int CFileISO::IsHeaderFlagSet() {
  unsigned char flag = 0;
  Seek(HEADER_FLAG_OFFSET, CFile::begin);
  Read(&flag, 1);
  return flag == 1 ? 1 : 0;
}

int CFileISO::IsLockFieldSet() {
  unsigned char field[LOCK_FIELD_LENGTH] = {};
  Seek(HEADER_LOCK_OFFSET, CFile::begin);
  Read(field, LOCK_FIELD_LENGTH);
  if (StartsWith(field, LOCK_FIELD_UNSET, LOCK_FIELD_LENGTH)) return 0;
  return IsAllZero(field, LOCK_FIELD_LENGTH) ? 0 : 1;
}
