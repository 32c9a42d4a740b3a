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

// Bytes [nFrom, nTo) of what record makes, into pOut.
SourceStatus CEcmSource::DecodeSpan(const CRecord& record, uint64_t nFrom, uint64_t nTo, unsigned char* pOut) {
  const uint32_t nMade = MADE_SIZE[record.nType];
  const uint64_t nFirst = nFrom / nMade, nLast = (nTo - 1) / nMade;
  const uint64_t nStored = (nLast - nFirst + 1) * STORED_SIZE[record.nType];
  m_stored.resize(nStored);
  const SourceStatus status = m_pInput->ReadAt(record.nData + nFirst * STORED_SIZE[record.nType], m_stored.data(),
                                               static_cast<uint32_t>(nStored));
  if (status != SourceStatus::ok || record.nType == LITERAL) {
    if (status == SourceStatus::ok) std::memcpy(pOut, m_stored.data(), nTo - nFrom);
    return status;
  }
  unsigned char sector[CD_RAW_SECTOR];
  const size_t nSkip = record.nType == MODE1 ? 0 : MODE2_SKIP;
  for (uint64_t n = nFirst; n <= nLast; ++n) {
    RebuildSector(record.nType, &m_stored[(n - nFirst) * STORED_SIZE[record.nType]], sector);
    const uint64_t nStart = std::max(nFrom, n * nMade), nStop = std::min(nTo, (n + 1) * nMade);
    std::memcpy(pOut + (nStart - nFrom), sector + nSkip + (nStart - n * nMade), nStop - nStart);
  }
  return SourceStatus::ok;
}

SourceStatus CEcmSource::DecodeBlock(uint64_t nBlock, unsigned char* pOut) {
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
      const SourceStatus status =
          DecodeSpan(record, nFrom - record.nImage, nTo - record.nImage, pOut + (nFrom - nBegin));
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
