#include "image/EcmSource.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "image/CdSectorCodes.h"
#include "image/ContainerKinds.h"

namespace {

constexpr unsigned char SIGNATURE[4] = {'E', 'C', 'M', 0};
constexpr uint8_t LITERAL = 0, MODE1 = 1, FORM1 = 2;
// What each type stores of a sector and makes of it.
constexpr uint32_t STORED_SIZE[4] = {1, 3 + 2048, 4 + 2048, 4 + 2324};
constexpr uint32_t MADE_SIZE[4] = {1, 2352, 2336, 2336};
constexpr uint32_t END_OF_RECORDS = 0xFFFFFFFFu;
constexpr uint32_t EDC_SIZE = 4;
constexpr uint32_t UNITS_PER_BLOCK = 16;
constexpr uint64_t MAX_IMAGE = (uint64_t{1} << 32) * CD_RAW_SECTOR;
// A Mode 2 sector as it is rebuilt, from its subheader on.
constexpr size_t MODE2_SKIP = 16;
constexpr size_t SUBHEADER_AT = 0x10, DATA_AT = 0x18, FORM1_EDC_AT = 0x818, FORM2_EDC_AT = 0x92C;

// Rebuilds one sector of a type from what the record stores of it into a
// 2352-byte frame.
void RebuildSector(uint8_t nType, const unsigned char* pStored, unsigned char* pSector) {
  std::memset(pSector, 0, CD_RAW_SECTOR);
  std::memcpy(pSector, SYNC_PATTERN, sizeof SYNC_PATTERN);
  if (nType == MODE1) {
    std::memcpy(pSector + 12, pStored, 3);
    pSector[CD_MODE_OFFSET] = 1;
    std::memcpy(pSector + 16, pStored + 3, 2048);
    const uint32_t nEdc = CdEdc(pSector, 2064);
    for (int i = 0; i < 4; ++i) pSector[2064 + i] = static_cast<unsigned char>(nEdc >> (8 * i));
    CdPutEcc(pSector);
    return;
  }
  // Mode 2: the subheader twice, the data, and for Form 1 the codes a
  // Form 1 sector keeps; the address is not stored (nor made).
  pSector[CD_MODE_OFFSET] = 2;
  std::memcpy(pSector + SUBHEADER_AT, pStored, 4);
  std::memcpy(pSector + SUBHEADER_AT + 4, pStored, 4);
  const size_t nData = nType == FORM1 ? 2048 : 2324;
  std::memcpy(pSector + DATA_AT, pStored + 4, nData);
  const size_t nEdcAt = nType == FORM1 ? FORM1_EDC_AT : FORM2_EDC_AT;
  const uint32_t nEdc = CdEdc(pSector + SUBHEADER_AT, nEdcAt - SUBHEADER_AT);
  for (int i = 0; i < 4; ++i) pSector[nEdcAt + i] = static_cast<unsigned char>(nEdc >> (8 * i));
  if (nType == FORM1) CdPutEcc(pSector);
}

uint64_t MadeBytes(const CEcmSource::CRecord& record) { return uint64_t{record.nCount} * MADE_SIZE[record.nType]; }

}  // namespace

SourceStatus CEcmSource::Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CEcmSource>& out) {
  std::unique_ptr<CEcmSource> pSource(new CEcmSource);
  pSource->m_pInput = std::move(pInput);
  const SourceStatus status = pSource->ReadStructure();
  if (status == SourceStatus::ok) out = std::move(pSource);
  return status;
}

// A record's header: the type in the low two bits of the first byte, then
// the count less one, five bits of it there and seven in each byte after
// while the top bit is set.
SourceStatus CEcmSource::ReadRecordAt(uint64_t& nAt, CRecord& record, bool& bEnd) {
  unsigned char head[5] = {};
  const uint64_t nLeft = m_pInput->Size() - std::min(nAt, m_pInput->Size());
  const SourceStatus status = m_pInput->ReadAt(nAt, head, static_cast<uint32_t>(std::min<uint64_t>(5, nLeft)));
  if (status != SourceStatus::ok || nLeft == 0) return nLeft == 0 ? SourceStatus::damaged : status;
  record.nType = head[0] & 3;
  uint64_t nValue = (head[0] >> 2) & 0x1F;
  size_t nUsed = 1;
  for (unsigned nShift = 5; head[nUsed - 1] & 0x80; nShift += 7) {
    if (nUsed == 5 || nUsed >= nLeft) return SourceStatus::damaged;
    nValue |= uint64_t{head[nUsed++] & 0x7Fu} << nShift;
  }
  nAt += nUsed;
  bEnd = nValue == END_OF_RECORDS;
  if (bEnd) return SourceStatus::ok;
  if (nValue >= END_OF_RECORDS) return SourceStatus::damaged;
  record.nCount = static_cast<uint32_t>(nValue + 1);
  record.nData = nAt;
  const uint64_t nStored = uint64_t{record.nCount} * STORED_SIZE[record.nType];
  if (nStored > m_pInput->Size() - nAt) return SourceStatus::damaged;
  nAt += nStored;
  return SourceStatus::ok;
}

SourceStatus CEcmSource::ReadStructure() {
  unsigned char signature[4];
  if (m_pInput->Size() < sizeof signature) return SourceStatus::notFormat;
  SourceStatus status = m_pInput->ReadAt(0, signature, sizeof signature);
  if (status != SourceStatus::ok) return status;
  if (std::memcmp(signature, SIGNATURE, sizeof SIGNATURE) != 0) return SourceStatus::notFormat;
  const uint64_t nBlockBytes = uint64_t{UNITS_PER_BLOCK} * CD_RAW_SECTOR;
  uint64_t nAt = sizeof SIGNATURE;
  uint64_t nImage = 0;
  for (bool bEnd = false;;) {
    CRecord record;
    status = ReadRecordAt(nAt, record, bEnd);
    if (status != SourceStatus::ok) return status;
    if (bEnd) break;
    record.nImage = nImage;
    if (m_marks.empty() || nImage / nBlockBytes > m_marks.back().nImage / nBlockBytes) m_marks.push_back(record);
    nImage += MadeBytes(record);
    if (nImage > MAX_IMAGE) return SourceStatus::damaged;
  }
  // The EDC of the whole image follows the last record.
  if (m_pInput->Size() - nAt < EDC_SIZE) return SourceStatus::damaged;
  m_nEnd = nAt;
  SetShape(static_cast<uint32_t>(nBlockBytes), CD_RAW_SECTOR, nImage);
  return SourceStatus::ok;
}

namespace {

// The sectors of a record that bytes [nFrom, nTo) of what it makes lie in.
struct CSectorSpan {
  uint64_t nFirst;
  uint64_t nCount;
};
CSectorSpan SectorsOf(uint8_t nType, uint64_t nFrom, uint64_t nTo) {
  const uint64_t nFirst = nFrom / MADE_SIZE[nType];
  return {nFirst, (nTo - 1) / MADE_SIZE[nType] + 1 - nFirst};
}

// Makes bytes [nFrom, nTo) of what a record of a type makes from the
// stored sectors they lie in.
void ExpandPiece(const CStoredBlock::CPiece& piece, const unsigned char* pStored, unsigned char* pOut) {
  if (piece.nForm == LITERAL) {
    std::memcpy(pOut, pStored, piece.nTo - piece.nFrom);
    return;
  }
  const uint32_t nMade = MADE_SIZE[piece.nForm];
  const CSectorSpan span = SectorsOf(piece.nForm, piece.nFrom, piece.nTo);
  unsigned char sector[CD_RAW_SECTOR];
  const size_t nSkip = piece.nForm == MODE1 ? 0 : MODE2_SKIP;
  for (uint64_t n = span.nFirst; n < span.nFirst + span.nCount; ++n) {
    RebuildSector(piece.nForm, pStored + (n - span.nFirst) * STORED_SIZE[piece.nForm], sector);
    const uint64_t nStart = std::max(piece.nFrom, n * nMade), nStop = std::min(piece.nTo, (n + 1) * nMade);
    std::memcpy(pOut + (nStart - piece.nFrom), sector + nSkip + (nStart - n * nMade), nStop - nStart);
  }
}

}  // namespace

// Reads the stored sectors that bytes [nFrom, nTo) of what record makes lie
// in, after those stored already.
SourceStatus CEcmSource::FetchSpan(const CRecord& record, uint64_t nFrom, uint64_t nTo, CStoredBlock& stored) {
  const CSectorSpan span = SectorsOf(record.nType, nFrom, nTo);
  const uint64_t nAt = stored.bytes.size();
  const uint64_t nStored = span.nCount * STORED_SIZE[record.nType];
  stored.bytes.resize(nAt + nStored);
  stored.pieces.push_back({record.nType, nFrom, nTo});
  return m_pInput->ReadAt(record.nData + span.nFirst * STORED_SIZE[record.nType], &stored.bytes[nAt],
                          static_cast<uint32_t>(nStored));
}

SourceStatus CEcmSource::FetchBlock(uint64_t nBlock, CStoredBlock& stored) {
  stored.bytes.clear();
  stored.pieces.clear();
  const uint64_t nBegin = nBlock * BlockSize();
  const uint64_t nEnd = std::min(nBegin + BlockSize(), ByteCount());
  auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), nBegin,
                               [](uint64_t nImage, const CRecord& record) { return nImage < record.nImage; });
  CRecord record = *--mark;
  uint64_t nAt = record.nData + uint64_t{record.nCount} * STORED_SIZE[record.nType];
  for (;;) {
    const uint64_t nStop = record.nImage + MadeBytes(record);
    if (nStop > nBegin) {
      const uint64_t nFrom = std::max(nBegin, record.nImage), nTo = std::min(nEnd, nStop);
      const SourceStatus status = FetchSpan(record, nFrom - record.nImage, nTo - record.nImage, stored);
      if (status != SourceStatus::ok) return status;
    }
    if (nStop >= nEnd) return SourceStatus::ok;
    bool bEnd = false;
    const uint64_t nImage = nStop;
    const SourceStatus status = ReadRecordAt(nAt, record, bEnd);
    if (status != SourceStatus::ok || bEnd) return bEnd ? SourceStatus::damaged : status;
    record.nImage = nImage;
  }
}

// The pieces follow one another through the block, and their stored
// sectors through the stored bytes.
SourceStatus CEcmSource::ExpandBlock(uint64_t, const CStoredBlock& stored, CBlockDecoder*, unsigned char* pOut) const {
  size_t nStoredAt = 0;
  for (const CStoredBlock::CPiece& piece : stored.pieces) {
    ExpandPiece(piece, stored.bytes.data() + nStoredAt, pOut);
    pOut += piece.nTo - piece.nFrom;
    nStoredAt += SectorsOf(piece.nForm, piece.nFrom, piece.nTo).nCount * STORED_SIZE[piece.nForm];
  }
  return SourceStatus::ok;
}

std::string CEcmSource::Description() const {
  // Records of literal bytes alone may hold any image.
  if (ByteCount() % CD_RAW_SECTOR != 0) return "ECM, image of " + std::to_string(ByteCount()) + " bytes";
  return "ECM, raw CD image of " + std::to_string(UnitCount()) + " sectors";
}

SourceStatus CEcmSource::Verify() {
  std::vector<unsigned char> block(BlockSize());
  uint32_t nEdc = 0;
  const uint64_t nBlocks = (ByteCount() + BlockSize() - 1) / BlockSize();
  for (uint64_t n = 0; n < nBlocks; ++n) {
    const uint32_t nUnits =
        static_cast<uint32_t>(std::min<uint64_t>(UNITS_PER_BLOCK, UnitCount() - n * UNITS_PER_BLOCK));
    const CSourceRead read = Read(n * UNITS_PER_BLOCK, nUnits, block.data());
    if (read.status != SourceStatus::ok) return read.status;
    nEdc =
        CdEdc(block.data(), static_cast<size_t>(std::min<uint64_t>(BlockSize(), ByteCount() - n * BlockSize())), nEdc);
  }
  unsigned char kept[EDC_SIZE];
  const SourceStatus status = m_pInput->ReadAt(m_nEnd, kept, EDC_SIZE);
  if (status != SourceStatus::ok) return status;
  return ReadLE32(kept, 0) == nEdc ? SourceStatus::ok : SourceStatus::damaged;
}
