#include "image/AlcoholSheet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/ByteOrder.h"
#include "image/SheetFiles.h"
#include "image/Sheets.h"
#include "text/Utf8.h"

namespace {

constexpr char SIGNATURE[] = "MEDIA DESCRIPTOR";
constexpr size_t SIGNATURE_LENGTH = 16;
static_assert(sizeof(SIGNATURE) == SIGNATURE_LENGTH + 1, "16-byte signature");

// The header.
constexpr size_t HEADER_SIZE = 0x58;
constexpr size_t VERSION_OFFSET = 0x10;
constexpr uint8_t SUPPORTED_VERSION = 1;
constexpr size_t MEDIUM_TYPE_OFFSET = 0x12;
constexpr size_t SESSION_COUNT_OFFSET = 0x14;
constexpr size_t SESSIONS_OFFSET = 0x50;
constexpr uint16_t FIRST_DVD_MEDIUM = 0x10;

// A session block.
constexpr size_t SESSION_BLOCK_SIZE = 0x18;
constexpr size_t SESSION_NUMBER_OFFSET = 0x08;
constexpr size_t SESSION_BLOCK_COUNT_OFFSET = 0x0A;
constexpr size_t SESSION_TRACK_BLOCKS_OFFSET = 0x14;

// A track block; points 1 to 99 are tracks, the others lead-in entries.
constexpr size_t TRACK_BLOCK_SIZE = 0x50;
constexpr size_t TRACK_MODE_OFFSET = 0x00;
constexpr size_t TRACK_SUBCHANNEL_OFFSET = 0x01;
constexpr size_t TRACK_POINT_OFFSET = 0x04;
constexpr size_t TRACK_INDEX_BLOCK_OFFSET = 0x0C;
constexpr size_t TRACK_SECTOR_SIZE_OFFSET = 0x10;
constexpr size_t TRACK_START_SECTOR_OFFSET = 0x24;
constexpr size_t TRACK_START_OFFSET_OFFSET = 0x28;
constexpr size_t TRACK_NAME_COUNT_OFFSET = 0x30;
constexpr size_t TRACK_NAME_BLOCK_OFFSET = 0x34;
constexpr uint8_t FIRST_TRACK_POINT = 1;

// The index block: blocks of index 0 (the pregap, not in the file), then
// of index 1, stored from the track's start offset on.
constexpr size_t INDEX_BLOCK_SIZE = 8;
constexpr size_t INDEX1_BLOCKS_OFFSET = 4;

// The file name block and its string.
constexpr size_t NAME_BLOCK_SIZE = 0x10;
constexpr size_t NAME_STRING_OFFSET = 0x00;
constexpr size_t NAME_FORMAT_OFFSET = 0x04;
constexpr uint8_t NAME_NARROW = 0, NAME_WIDE = 1;
constexpr size_t MAX_NAME_CHARACTERS = 1024;

// Subchannel data: none, or 96 interleaved bytes after each 2352.
constexpr uint8_t SUBCHANNEL_NONE = 0, SUBCHANNEL_INTERLEAVED = 8;
constexpr uint32_t RAW_WITH_SUBCHANNEL = 2448;
constexpr uint32_t USER_DATA_ONLY = 2048;

struct CBytes {
  const unsigned char* p;
  size_t nSize;
  bool Holds(uint64_t nOffset, uint64_t nLength) const { return nOffset <= nSize && nLength <= nSize - nOffset; }
};

// Only the low half of the mode byte counts; 6 and 14 name no mode.
bool ModeOfByte(uint8_t nByte, int* pnMode) {
  switch (nByte & 0x0F) {
    case 0x1:
    case 0x9: *pnMode = TRACK_AUDIO; return true;
    case 0x2:
    case 0xA: *pnMode = TRACK_MODE1; return true;
    case 0x6:
    case 0xE: return false;
    default: *pnMode = TRACK_MODE2; return true;
  }
}

bool SectorSizeOf(const unsigned char* pBlock, uint32_t* pnSize) {
  const uint8_t nSubchannel = pBlock[TRACK_SUBCHANNEL_OFFSET];
  *pnSize = ReadLE16(pBlock, TRACK_SECTOR_SIZE_OFFSET);
  if (nSubchannel == SUBCHANNEL_INTERLEAVED) return *pnSize == RAW_WITH_SUBCHANNEL;
  return nSubchannel == SUBCHANNEL_NONE && *pnSize != RAW_WITH_SUBCHANNEL;
}

// A name ending in a zero character inside the sheet; wide names are
// UTF-16 and come out as UTF-8.
bool ReadName(const CBytes& sheet, uint64_t nOffset, uint8_t nFormat, std::string* pName) {
  if (nFormat != NAME_NARROW && nFormat != NAME_WIDE) return false;
  const size_t nUnit = nFormat == NAME_WIDE ? 2 : 1;
  for (size_t i = 0; i < MAX_NAME_CHARACTERS; ++i, nOffset += nUnit) {
    if (!sheet.Holds(nOffset, nUnit)) return false;
    const uint32_t nCode = nUnit == 2 ? ReadLE16(sheet.p, nOffset) : sheet.p[nOffset];
    if (nCode == 0) return !pName->empty();
    // Halves of surrogate pairs never name a file we could open.
    AppendUtf8(*pName, IsSurrogate(nCode) ? U'?' : char32_t{nCode});
  }
  return false;
}

// "*.mdf" names the file of the sheet's stem with that extension.
bool DataFileOf(const CBytes& sheet, const unsigned char* pBlock, const std::string& sheetPath, std::string* pPath) {
  const uint32_t nNames = ReadLE32(pBlock, TRACK_NAME_COUNT_OFFSET);
  const uint32_t nNameBlock = ReadLE32(pBlock, TRACK_NAME_BLOCK_OFFSET);
  if (nNames == 0 || !sheet.Holds(nNameBlock, NAME_BLOCK_SIZE)) return false;
  const unsigned char* pNameBlock = sheet.p + nNameBlock;
  std::string name;
  if (!ReadName(sheet, ReadLE32(pNameBlock, NAME_STRING_OFFSET), pNameBlock[NAME_FORMAT_OFFSET], &name)) return false;
  if (name.size() > 1 && name[0] == '*' && name[1] == '.') name = StemNameOf(sheetPath) + name.substr(1);
  *pPath = ResolveNamedFile(sheetPath, name);
  return true;
}

SheetResult ParseTrackBlock(const CBytes& sheet, const unsigned char* pBlock, int nSession, bool bDvd,
                            const std::string& sheetPath, CDiscLayout& out) {
  CTrack track;
  track.nSession = nSession;
  const uint32_t nStart = ReadLE32(pBlock, TRACK_START_SECTOR_OFFSET);
  if (nStart > INT32_MAX || !ModeOfByte(pBlock[TRACK_MODE_OFFSET], &track.nMode) ||
      !SectorSizeOf(pBlock, &track.nSectorSize) || !DataFileOf(sheet, pBlock, sheetPath, &track.file))
    return SHEET_BROKEN;
  // Sectors of user data alone read the same whatever their mode.
  if (track.nSectorSize == USER_DATA_ONLY) track.nMode = TRACK_MODE1;
  track.nDiscAddress = nStart;
  track.nFileOffset = ReadLE64(pBlock, TRACK_START_OFFSET_OFFSET);
  // A DVD's single track runs to the end of its file; CD tracks have their
  // length in the index block.
  const uint32_t nIndexBlock = ReadLE32(pBlock, TRACK_INDEX_BLOCK_OFFSET);
  if (!bDvd && nIndexBlock != 0) {
    if (!sheet.Holds(nIndexBlock, INDEX_BLOCK_SIZE)) return SHEET_BROKEN;
    track.nBlocks = ReadLE32(sheet.p, nIndexBlock + INDEX1_BLOCKS_OFFSET);
  }
  out.tracks.push_back(track);
  return SHEET_OK;
}

SheetResult ParseSession(const CBytes& sheet, const unsigned char* pSession, bool bDvd, const std::string& sheetPath,
                         CDiscLayout& out) {
  const int nSession = ReadLE16(pSession, SESSION_NUMBER_OFFSET);
  const uint32_t nBlocks = pSession[SESSION_BLOCK_COUNT_OFFSET];
  const uint32_t nFirstBlock = ReadLE32(pSession, SESSION_TRACK_BLOCKS_OFFSET);
  if (nSession < 1 || nSession > MAX_SESSIONS || !sheet.Holds(nFirstBlock, uint64_t{nBlocks} * TRACK_BLOCK_SIZE))
    return SHEET_BROKEN;
  for (uint32_t i = 0; i < nBlocks; ++i) {
    const unsigned char* pBlock = sheet.p + nFirstBlock + i * TRACK_BLOCK_SIZE;
    const uint8_t nPoint = pBlock[TRACK_POINT_OFFSET];
    if (nPoint < FIRST_TRACK_POINT || nPoint > MAX_TRACKS) continue;
    // A disc holds at most 99 tracks, however many sessions the sheet counts.
    if (out.tracks.size() >= size_t{MAX_TRACKS}) return SHEET_BROKEN;
    const SheetResult nResult = ParseTrackBlock(sheet, pBlock, nSession, bDvd, sheetPath, out);
    if (nResult != SHEET_OK) return nResult;
  }
  return SHEET_OK;
}

// Sheets without index blocks give no track lengths: a track then runs to
// the next one in its file, the last to the end of the file.
void FillMissingLengths(CDiscLayout& out) {
  for (CTrack& track : out.tracks) {
    if (track.nBlocks != 0 || track.nSectorSize == 0) continue;
    uint64_t nNext = UINT64_MAX;
    for (const CTrack& other : out.tracks)
      if (other.file == track.file && other.nFileOffset > track.nFileOffset) nNext = std::min(nNext, other.nFileOffset);
    if (nNext != UINT64_MAX)
      track.nBlocks =
          static_cast<uint32_t>(std::min<uint64_t>((nNext - track.nFileOffset) / track.nSectorSize, UINT32_MAX));
  }
}

}  // namespace

SheetResult ParseAlcoholSheet(const unsigned char* pBytes, size_t nSize, const std::string& sheetPath,
                              CDiscLayout& out) {
  out.tracks.clear();
  const CBytes sheet{pBytes, nSize};
  if (nSize < HEADER_SIZE || std::memcmp(pBytes, SIGNATURE, SIGNATURE_LENGTH) != 0 ||
      pBytes[VERSION_OFFSET] != SUPPORTED_VERSION)
    return SHEET_BROKEN;
  const uint32_t nSessions = ReadLE16(pBytes, SESSION_COUNT_OFFSET);
  const uint32_t nFirstSession = ReadLE32(pBytes, SESSIONS_OFFSET);
  const bool bDvd = ReadLE16(pBytes, MEDIUM_TYPE_OFFSET) >= FIRST_DVD_MEDIUM;
  if (nSessions == 0 || !sheet.Holds(nFirstSession, uint64_t{nSessions} * SESSION_BLOCK_SIZE)) return SHEET_BROKEN;
  for (uint32_t i = 0; i < nSessions; ++i) {
    const SheetResult nResult =
        ParseSession(sheet, pBytes + nFirstSession + i * SESSION_BLOCK_SIZE, bDvd, sheetPath, out);
    if (nResult != SHEET_OK) return nResult;
  }
  FillMissingLengths(out);
  return out.tracks.empty() ? SHEET_BROKEN : SHEET_OK;
}

SheetResult ReadAlcoholSheet(const std::string& sheetPath, const FileSizeLookup&, CDiscLayout& out) {
  std::vector<unsigned char> bytes;
  const SheetResult nResult = ReadSheetBytes(sheetPath, bytes);
  if (nResult != SHEET_OK) return nResult;
  return ParseAlcoholSheet(bytes.data(), bytes.size(), sheetPath, out);
}
