#include "image/NeroImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "image/ByteOrder.h"
#include "image/SheetFiles.h"
#include "image/Sheets.h"
#include "platform/File.h"

namespace {

constexpr size_t FOOTER_V1_SIZE = 8, FOOTER_V2_SIZE = 12;
constexpr size_t MAX_FOOTER_SIZE = FOOTER_V2_SIZE;
constexpr size_t FOOTER_OFFSET_FIELD = 4;
constexpr size_t CHUNK_HEADER_SIZE = 8;
constexpr size_t CHUNK_SIZE_FIELD = 4;

// Cue entries: 8 bytes; track and index in BCD, then the block as
// minutes, seconds and frames in BCD (CUES) or a signed 32-bit block
// (CUEX), both counting from 150 blocks before the first track.
constexpr size_t CUE_ENTRY_SIZE = 8;
constexpr size_t CUE_TRACK_FIELD = 1, CUE_INDEX_FIELD = 2;
constexpr size_t CUES_MINUTE_FIELD = 5, CUES_SECOND_FIELD = 6, CUES_FRAME_FIELD = 7;
constexpr size_t CUEX_BLOCK_FIELD = 4;
constexpr int64_t LEAD_IN_BLOCKS = 150;

// Disc-at-once information: a 22-byte head, then one entry per track.
constexpr size_t DAO_HEAD_SIZE = 22;
constexpr size_t DAO_FIRST_TRACK_FIELD = 20, DAO_LAST_TRACK_FIELD = 21;
constexpr size_t DAO_SECTOR_SIZE_FIELD = 12, DAO_MODE_FIELD = 14, DAO_OFFSETS_FIELD = 18;
constexpr size_t DAOI_ENTRY_SIZE = 30, DAOX_ENTRY_SIZE = 42;

// Track-at-once entries: offset, length in bytes, mode, first block. The
// block counts the sectors stored before the track; on the disc every
// track after the first follows a pregap the image does not store.
constexpr size_t ETNF_ENTRY_SIZE = 20, ETN2_ENTRY_SIZE = 32;
constexpr uint64_t TAO_PREGAP_BLOCKS = 150;
constexpr size_t SINF_COUNT_FIELD = 0;

struct CChain {
  const unsigned char* p;  // the chunks, from the first to the footer
  uint64_t nSize;
  uint64_t nStart;  // where they begin in the file, the end of the sectors
};

struct CNeroTrack {
  int nNumber = 0;  // 0 for track-at-once entries, which carry their block
  CTrack track;
};

struct CReading {
  std::map<int, int64_t> cueBlocks;  // index 1 of each track
  std::vector<CNeroTrack> tracks;
  std::vector<uint32_t> sessionSizes;
  bool bEnd = false;
};

bool IsChunk(const unsigned char* pChunk, const char* pszId) { return std::memcmp(pChunk, pszId, 4) == 0; }

int FromBcd(uint8_t nByte) {
  if ((nByte >> 4) > 9 || (nByte & 0x0F) > 9) return -1;
  return (nByte >> 4) * 10 + (nByte & 0x0F);
}

// The sector size and kind of a mode code; 2048-byte sectors hold user
// data alone, whatever their mode.
bool ModeOfCode(uint8_t nCode, uint32_t* pnSize, int* pnMode) {
  switch (nCode) {
    case 0x00:
    case 0x02: *pnSize = 2048, *pnMode = TRACK_MODE1; return true;
    case 0x03: *pnSize = 2336, *pnMode = TRACK_MODE2; return true;
    case 0x05: *pnSize = 2352, *pnMode = TRACK_MODE1; return true;
    case 0x06: *pnSize = 2352, *pnMode = TRACK_MODE2; return true;
    case 0x07: *pnSize = 2352, *pnMode = TRACK_AUDIO; return true;
    case 0x0F: *pnSize = 2448, *pnMode = TRACK_MODE1; return true;
    case 0x10: *pnSize = 2448, *pnMode = TRACK_AUDIO; return true;
    case 0x11: *pnSize = 2448, *pnMode = TRACK_MODE2; return true;
    default: return false;
  }
}

// A run of the file's sectors, which all lie before the chunks.
bool SetExtent(uint64_t nOffset, uint64_t nLength, const CChain& chain, CTrack* pTrack) {
  const uint64_t nBlocks = nLength / pTrack->nSectorSize;
  if (nBlocks == 0 || nBlocks > UINT32_MAX || nOffset > chain.nStart || nLength > chain.nStart - nOffset) return false;
  pTrack->nFileOffset = nOffset;
  pTrack->nBlocks = static_cast<uint32_t>(nBlocks);
  return true;
}

bool ReadCues(const unsigned char* pData, uint64_t nSize, bool bExtended, CReading* pReading) {
  if (nSize % CUE_ENTRY_SIZE != 0) return false;
  for (uint64_t nAt = 0; nAt < nSize; nAt += CUE_ENTRY_SIZE) {
    const unsigned char* pEntry = pData + nAt;
    const int nTrack = FromBcd(pEntry[CUE_TRACK_FIELD]);
    if (nTrack < 1 || nTrack > MAX_TRACKS || FromBcd(pEntry[CUE_INDEX_FIELD]) != 1) continue;
    int64_t nBlock = static_cast<int32_t>(ReadBE32(pEntry, CUEX_BLOCK_FIELD));
    if (!bExtended) {
      const int nMinute = FromBcd(pEntry[CUES_MINUTE_FIELD]), nSecond = FromBcd(pEntry[CUES_SECOND_FIELD]);
      const int nFrame = FromBcd(pEntry[CUES_FRAME_FIELD]);
      if (nMinute < 0 || nSecond < 0 || nFrame < 0) return false;
      nBlock = (nMinute * 60 + nSecond) * 75 + nFrame - LEAD_IN_BLOCKS;
    }
    if (nBlock < 0 || nBlock > INT32_MAX) return false;
    pReading->cueBlocks[nTrack] = nBlock;
  }
  return true;
}

bool ReadDao(const unsigned char* pData, uint64_t nSize, bool bExtended, const CChain& chain, CReading* pReading) {
  const size_t nEntrySize = bExtended ? DAOX_ENTRY_SIZE : DAOI_ENTRY_SIZE;
  if (nSize < DAO_HEAD_SIZE) return false;
  const int nFirst = pData[DAO_FIRST_TRACK_FIELD], nLast = pData[DAO_LAST_TRACK_FIELD];
  if (nFirst < 1 || nLast < nFirst || nLast > MAX_TRACKS) return false;
  if (DAO_HEAD_SIZE + static_cast<uint64_t>(nLast - nFirst + 1) * nEntrySize > nSize) return false;
  for (int nTrack = nFirst; nTrack <= nLast; ++nTrack) {
    const unsigned char* pEntry = pData + DAO_HEAD_SIZE + (nTrack - nFirst) * nEntrySize;
    CNeroTrack entry;
    entry.nNumber = nTrack;
    uint32_t nImpliedSize = 0;
    if (!ModeOfCode(pEntry[DAO_MODE_FIELD], &nImpliedSize, &entry.track.nMode)) return false;
    // Older images store every track in the sector size of the disc's
    // largest, so the entry's own size counts, not the one of its mode.
    entry.track.nSectorSize = ReadBE16(pEntry, DAO_SECTOR_SIZE_FIELD);
    if (entry.track.nSectorSize == 0) return false;
    const unsigned char* pOffsets = pEntry + DAO_OFFSETS_FIELD;
    const uint64_t nIndex0 = bExtended ? ReadBE64(pOffsets, 0) : ReadBE32(pOffsets, 0);
    const uint64_t nIndex1 = bExtended ? ReadBE64(pOffsets, 8) : ReadBE32(pOffsets, 4);
    const uint64_t nEnd = bExtended ? ReadBE64(pOffsets, 16) : ReadBE32(pOffsets, 8);
    if (nIndex0 > nIndex1 || nIndex1 > nEnd || !SetExtent(nIndex1, nEnd - nIndex1, chain, &entry.track)) return false;
    pReading->tracks.push_back(entry);
  }
  return true;
}

bool ReadTao(const unsigned char* pData, uint64_t nSize, bool bExtended, const CChain& chain, CReading* pReading) {
  const size_t nEntrySize = bExtended ? ETN2_ENTRY_SIZE : ETNF_ENTRY_SIZE;
  if (nSize == 0 || nSize % nEntrySize != 0) return false;
  uint64_t nPregaps = 0;
  for (uint64_t nAt = 0; nAt < nSize; nAt += nEntrySize, nPregaps += TAO_PREGAP_BLOCKS) {
    const unsigned char* pEntry = pData + nAt;
    const uint64_t nOffset = bExtended ? ReadBE64(pEntry, 0) : ReadBE32(pEntry, 0);
    const uint64_t nLength = bExtended ? ReadBE64(pEntry, 8) : ReadBE32(pEntry, 4);
    const size_t nFields = bExtended ? 16 : 8;
    const uint32_t nMode = ReadBE32(pEntry, nFields), nBlock = ReadBE32(pEntry, nFields + 4);
    CNeroTrack entry;
    if (nMode > 0xFF || !ModeOfCode(static_cast<uint8_t>(nMode), &entry.track.nSectorSize, &entry.track.nMode) ||
        nBlock + nPregaps > INT32_MAX || !SetExtent(nOffset, nLength, chain, &entry.track))
      return false;
    entry.track.nDiscAddress = static_cast<uint32_t>(nBlock + nPregaps);
    pReading->tracks.push_back(entry);
  }
  return true;
}

bool ReadChunk(const unsigned char* pChunk, uint64_t nSize, const CChain& chain, CReading* pReading) {
  const unsigned char* pData = pChunk + CHUNK_HEADER_SIZE;
  if (IsChunk(pChunk, "CUES") || IsChunk(pChunk, "CUEX")) return ReadCues(pData, nSize, pChunk[3] == 'X', pReading);
  if (IsChunk(pChunk, "DAOI") || IsChunk(pChunk, "DAOX"))
    return ReadDao(pData, nSize, pChunk[3] == 'X', chain, pReading);
  if (IsChunk(pChunk, "ETNF") || IsChunk(pChunk, "ETN2"))
    return ReadTao(pData, nSize, pChunk[3] == '2', chain, pReading);
  if (IsChunk(pChunk, "SINF")) {
    if (nSize < SINF_COUNT_FIELD + 4) return false;
    pReading->sessionSizes.push_back(ReadBE32(pData, SINF_COUNT_FIELD));
  }
  pReading->bEnd = IsChunk(pChunk, "END!");
  // MTYP, CDTX, DINF, TOCT, RELO, AFNM, VOLM and the like say nothing of
  // where sectors lie.
  return true;
}

// Every chunk must lie between the first and the footer; the chain ends at
// "END!".
bool WalkChain(const CChain& chain, CReading* pReading) {
  uint64_t nAt = 0;
  while (!pReading->bEnd) {
    if (chain.nSize - nAt < CHUNK_HEADER_SIZE) return false;
    const unsigned char* pChunk = chain.p + nAt;
    const uint64_t nSize = ReadBE32(pChunk, CHUNK_SIZE_FIELD);
    if (nSize > chain.nSize - nAt - CHUNK_HEADER_SIZE || !ReadChunk(pChunk, nSize, chain, pReading)) return false;
    nAt += CHUNK_HEADER_SIZE + nSize;
  }
  return true;
}

// Sessions hold the tracks in order, as many as each SINF says; tracks
// beyond the counts stay in the last session.
int SessionOf(const std::vector<uint32_t>& sessionSizes, size_t nTrack) {
  uint64_t nSeen = 0;
  for (size_t i = 0; i < sessionSizes.size() && i < size_t{MAX_SESSIONS}; ++i) {
    nSeen += sessionSizes[i];
    if (nTrack < nSeen) return static_cast<int>(i + 1);
  }
  return static_cast<int>(std::min<size_t>(std::max<size_t>(sessionSizes.size(), 1), size_t{MAX_SESSIONS}));
}

// Disc-at-once tracks take their first block from the cue sheet; without
// one they follow each other from block 0.
bool Finish(const CReading& reading, const std::string& imagePath, CDiscLayout& out) {
  // A disc holds at most 99 tracks, however many chunks describe them.
  if (reading.tracks.size() > size_t{MAX_TRACKS}) return false;
  uint64_t nNextBlock = 0;
  for (size_t i = 0; i < reading.tracks.size(); ++i) {
    const CNeroTrack& entry = reading.tracks[i];
    CTrack track = entry.track;
    track.file = imagePath;
    if (entry.nNumber != 0) {
      const auto cue = reading.cueBlocks.find(entry.nNumber);
      if (cue == reading.cueBlocks.end() && nNextBlock > INT32_MAX) return false;
      track.nDiscAddress = static_cast<uint32_t>(cue != reading.cueBlocks.end() ? cue->second : nNextBlock);
    }
    nNextBlock = uint64_t{track.nDiscAddress} + track.nBlocks;
    track.nSession = SessionOf(reading.sessionSizes, i);
    out.tracks.push_back(track);
  }
  return !out.tracks.empty();
}

enum FooterState { FOOTER_NONE, FOOTER_BAD, FOOTER_OK };

// Where the chain starts and how long the footer is. The last bytes of a
// file (pTail, up to its end) hold a footer of either version or none.
FooterState ReadFooter(const unsigned char* pTail, size_t nTail, uint64_t nFileSize, uint64_t* pnStart,
                       size_t* pnFooter) {
  if (nTail >= FOOTER_V2_SIZE && IsChunk(pTail + nTail - FOOTER_V2_SIZE, "NER5")) {
    *pnStart = ReadBE64(pTail, nTail - FOOTER_V2_SIZE + FOOTER_OFFSET_FIELD);
    *pnFooter = FOOTER_V2_SIZE;
  } else if (nTail >= FOOTER_V1_SIZE && IsChunk(pTail + nTail - FOOTER_V1_SIZE, "NERO")) {
    *pnStart = ReadBE32(pTail, nTail - FOOTER_V1_SIZE + FOOTER_OFFSET_FIELD);
    *pnFooter = FOOTER_V1_SIZE;
  } else {
    return FOOTER_NONE;
  }
  // A chain must start before the footer: one pointing at the footer
  // itself, or past it, describes nothing.
  const bool bFits =
      nFileSize >= *pnFooter && *pnStart < nFileSize - *pnFooter && nFileSize - *pnFooter - *pnStart <= MAX_SHEET_BYTES;
  return bFits ? FOOTER_OK : FOOTER_BAD;
}

SheetResult ParseChain(const CChain& chain, const std::string& imagePath, size_t nFooter, CDiscLayout& out) {
  out.nFormatVersion = nFooter == FOOTER_V2_SIZE ? 2 : 1;
  CReading reading;
  return WalkChain(chain, &reading) && Finish(reading, imagePath, out) ? SHEET_OK : SHEET_BROKEN;
}

}  // namespace

SheetResult ParseNeroImage(const unsigned char* pBytes, size_t nSize, const std::string& imagePath, CDiscLayout& out) {
  out.tracks.clear();
  uint64_t nStart = 0;
  size_t nFooter = 0;
  if (ReadFooter(pBytes, nSize, nSize, &nStart, &nFooter) != FOOTER_OK) return SHEET_BROKEN;
  const CChain chain{pBytes + nStart, nSize - nFooter - nStart, nStart};
  const SheetResult nResult = ParseChain(chain, imagePath, nFooter, out);
  if (nResult != SHEET_OK) return nResult;
  return CheckTracksAgainstFiles(out, [nSize](const std::string&, uint64_t* pnSize) {
    *pnSize = nSize;
    return true;
  });
}

SheetResult ReadNeroImage(const std::string& imagePath, const FileSizeLookup&, CDiscLayout& out) {
  out.tracks.clear();
  CFile file;
  if (!file.Open(imagePath.c_str(), CFile::modeRead | CFile::shareDenyNone)) return SHEET_OPEN_FAILED;
  try {
    const uint64_t nFileSize = file.Seek(0, CFile::end);
    unsigned char tail[MAX_FOOTER_SIZE] = {};
    const size_t nTail = static_cast<size_t>(std::min<uint64_t>(nFileSize, MAX_FOOTER_SIZE));
    file.Seek(static_cast<int64_t>(nFileSize - nTail), CFile::begin);
    uint64_t nStart = 0;
    size_t nFooter = 0;
    if (file.Read(tail, static_cast<uint32_t>(nTail)) != nTail) return SHEET_OPEN_FAILED;
    const FooterState footer = ReadFooter(tail, nTail, nFileSize, &nStart, &nFooter);
    if (footer != FOOTER_OK) return footer == FOOTER_NONE ? SHEET_NONE : SHEET_BROKEN;
    std::vector<unsigned char> chunks(static_cast<size_t>(nFileSize - nFooter - nStart));
    file.Seek(static_cast<int64_t>(nStart), CFile::begin);
    if (file.Read(chunks.data(), static_cast<uint32_t>(chunks.size())) != chunks.size()) return SHEET_BROKEN;
    file.Abort();
    return ParseChain(CChain{chunks.data(), chunks.size(), nStart}, imagePath, nFooter, out);
  } catch (const CFileException&) {
    return SHEET_OPEN_FAILED;
  }
}
