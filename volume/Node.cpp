#include "volume/Node.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "image/ByteOrder.h"
#include "platform/CodePage.h"
#include "volume/Layout.h"

static_assert(sizeof(void*) != 4 || sizeof(ItemRecord) == 280, "32-bit record is 280 bytes");
static_assert(sizeof(void*) != 4 || offsetof(ItemRecord, pNode) == 276, "pNode at 276");
static_assert(sizeof(void*) != 8 || sizeof(ItemRecord) == 288, "64-bit record is 288 bytes");
static_assert(sizeof(void*) != 8 || offsetof(ItemRecord, pNode) == 280, "pNode at 280");
static_assert(offsetof(ItemRecord, byYear) == 256 && offsetof(ItemRecord, bHidden) == 264 &&
                  offsetof(ItemRecord, dwSize) == 272,
              "record field offsets");

namespace {
constexpr uint32_t UNSATURATED_MAX = 0xFFFFFFFFu;
}

CNode::CNode(const unsigned char* pRecord, int nVolumeType) {
  Reset();
  m_nDataLength = ReadLE32(pRecord, DR_DATA_LENGTH);
  std::memcpy(m_date, pRecord + DR_DATE, DR_DATE_LENGTH);
  m_nFlags = pRecord[DR_FLAGS];
  if (IsDirectory()) SetDirectoryLength(m_nDataLength);
  DecodeName(pRecord + DR_NAME, pRecord[DR_NAME_LENGTH], nVolumeType);
  m_nExtent = ReadLE32(pRecord, DR_EXTENT);
  m_bValid = 1;
}

CNode::CNode(uint8_t nNameLength, uint32_t nDataLength, uint32_t nExtent, const unsigned char* pIdentifier,
             const unsigned char* pDate, uint8_t nFlags, int nVolumeType) {
  Reset();
  m_nFlags = nFlags;
  if (IsDirectory()) SetDirectoryLength(nDataLength);
  if (pDate) std::memcpy(m_date, pDate, DR_DATE_LENGTH);
  DecodeName(pIdentifier, nNameLength, nVolumeType);
  m_nExtent = nExtent;
  m_bValid = 1;
}

CNode::~CNode() = default;

void CNode::Reset() {
  m_bValid = 0;
  m_bExpanded = 0;
  m_nExtent = 0;
  m_pFirstChild = m_pNextSibling = m_pPrev = nullptr;
  m_nDataLength = 0;
  std::memset(m_date, 0, sizeof m_date);
  m_nFlags = 0;
  m_nNameLength = 0;
  std::memset(m_szName, 0, sizeof m_szName);
  m_nReserved = 1000;
  m_pPieces.reset();
  m_nFullLength = 0;
}

void CNode::SetDirectoryLength(uint32_t nLength) {
  // Rounded up to whole blocks and held in 32 bits: above 2^32 - 2048 that is 0.
  m_nDataLength = static_cast<uint32_t>((uint64_t{nLength} + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE);
}

void CNode::DecodeName(const unsigned char* pIdentifier, uint8_t nLength, int nVolumeType) {
  m_nNameLength = nLength;
  size_t nChars = 0;
  if (nVolumeType == 2) {
    for (; nChars < nLength / 2u; ++nChars) m_szName[nChars] = ReadBE16(pIdentifier, nChars * 2);
  } else {
    // Precomposed, so that every name the code page can hold comes back byte for byte.
    nChars = platform::AnsiToWide(reinterpret_cast<const char*>(pIdentifier), nLength, m_szName, nLength);
  }
  m_szName[nChars] = 0;
  m_szName[nLength] = 0;
  if (char16_t* pCut = std::find(m_szName, m_szName + nChars, u';'); pCut != m_szName + nChars) {
    *pCut = 0;
    m_nNameLength = static_cast<uint8_t>(pCut - m_szName);
  }
  if (char16_t* pQuery = std::find(m_szName, m_szName + nChars, u'?'); pQuery != m_szName + nChars) *pQuery = u'~';
}

void CNode::SetName(const char16_t* pszName) {
  std::memset(m_szName, 0, sizeof m_szName);
  size_t n = 0;
  for (; n < NAME_CAPACITY - 1 && pszName[n] != 0; ++n) m_szName[n] = pszName[n];
  m_nNameLength = static_cast<uint8_t>(n);
}

void CNode::GetFlagBytes(unsigned char* pBytes) const {
  for (int i = 0; i < 8; ++i)
    if (m_nFlags & (1u << i)) pBytes[i] = 1;
}

std::string CNode::GetNameAnsi() const { return platform::WideToAnsi(m_szName, MAX_ANSI_NAME); }

std::vector<CExtentPiece> CNode::GetPieces() const {
  if (m_pPieces) return *m_pPieces;
  return {CExtentPiece{m_nExtent, m_nDataLength}};
}

uint64_t CNode::GetFullLength() const { return m_pPieces ? m_nFullLength : m_nDataLength; }

void CNode::JoinPiece(const CNode& next) {
  if (!m_pPieces) {
    m_pPieces = std::make_unique<std::vector<CExtentPiece>>(1, CExtentPiece{m_nExtent, m_nDataLength});
    m_nFullLength = m_nDataLength;
  }
  m_pPieces->push_back(CExtentPiece{next.m_nExtent, next.m_nDataLength});
  m_nFullLength += next.m_nDataLength;
  m_nDataLength = static_cast<uint32_t>(std::min<uint64_t>(m_nFullLength, UNSATURATED_MAX));
}

bool CNode::HasSameName(const CNode& other) const {
  return std::memcmp(m_szName, other.m_szName, sizeof m_szName) == 0;
}

void CNode::FillRecord(ItemRecord* pRecord, size_t nDateBytes) const {
  const std::string name = GetNameAnsi();
  auto* pBytes = reinterpret_cast<unsigned char*>(pRecord);
  std::memset(pRecord, 0, sizeof *pRecord);
  GetFlagBytes(pBytes + offsetof(ItemRecord, bHidden));
  pRecord->dwSize = m_nDataLength;
  pRecord->pNode = const_cast<CNode*>(this);
  std::memcpy(pRecord->szName, name.c_str(), name.size() + 1);
  std::memcpy(pBytes + offsetof(ItemRecord, byYear), m_date, nDateBytes);
}

ItemRecord* CNode::FillItemRecord() {
  FillRecord(&m_item, 6);
  return &m_item;
}

void CNode::FillCallbackRecord(ItemRecord* pRecord) const { FillRecord(pRecord, 7); }
