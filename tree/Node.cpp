#include "tree/Node.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/CodePage.h"
#include "text/Utf8.h"

static_assert(sizeof(void*) != 4 || sizeof(ItemRecord) == 280, "32-bit record is 280 bytes");
static_assert(sizeof(void*) != 4 || offsetof(ItemRecord, pNode) == 276, "pNode at 276");
static_assert(sizeof(void*) != 8 || sizeof(ItemRecord) == 288, "64-bit record is 288 bytes");
static_assert(sizeof(void*) != 8 || offsetof(ItemRecord, pNode) == 280, "pNode at 280");
static_assert(offsetof(ItemRecord, byYear) == 256 && offsetof(ItemRecord, bHidden) == 264 &&
                  offsetof(ItemRecord, dwSize) == 272,
              "record field offsets");
static_assert(sizeof(CNode) <= sizeof(ItemRecord) + 24, "a node is its record and little more");

namespace {
constexpr uint32_t UNSATURATED_MAX = 0xFFFFFFFFu;
// Directories show whole blocks of the image.
constexpr uint32_t BLOCK_SIZE = 2048;
constexpr size_t DATE_BYTES = 6;

// The eight flag bytes follow one another from bHidden on; reached from the
// record's start, so that the compiler sees eight bytes of the record
// rather than writes past the end of one member.
unsigned char* FlagBytes(ItemRecord& record) {
  return reinterpret_cast<unsigned char*>(&record) + offsetof(ItemRecord, bHidden);
}
const unsigned char* FlagBytes(const ItemRecord& record) {
  return reinterpret_cast<const unsigned char*>(&record) + offsetof(ItemRecord, bHidden);
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

uint32_t Saturated(uint64_t nValue) { return static_cast<uint32_t>(std::min<uint64_t>(nValue, UNSATURATED_MAX)); }
}  // namespace

CNode::CNode() : m_nState(0), m_nUnix(0) { Reset(); }

CNode::~CNode() { DropExtra(); }

void CNode::Reset() {
  std::memset(&m_item, 0, sizeof m_item);
  m_item.pNode = this;
  m_hFirstChild = m_hNextSibling = m_hPrev = m_hParent = 0;
  DropExtra();
  m_nExtent = 0;
  m_nGmtOffset = 0;
  m_nState = 0;
  m_nUnix = 0;
}

void CNode::SetExpanded(int bExpanded) {
  m_nState = static_cast<uint8_t>(bExpanded ? (m_nState | STATE_EXPANDED) : (m_nState & ~STATE_EXPANDED));
}

void CNode::SetDataLength(uint32_t nLength) {
  m_item.dwSize = nLength;
  // Rounded up to whole blocks and held in 32 bits: above 2^32 - 2048 that is 0.
  if (IsDirectory())
    m_item.dwSize = static_cast<uint32_t>((uint64_t{nLength} + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE);
}

CNode::CDate CNode::GetDate() const {
  CDate date{};
  std::memcpy(date.bytes, &m_item.byYear, DATE_BYTES);
  date.bytes[DATE_BYTES] = static_cast<unsigned char>(m_nGmtOffset);
  return date;
}

void CNode::SetDate(const unsigned char* pDate) {
  std::memcpy(&m_item.byYear, pDate, DATE_BYTES);
  m_nGmtOffset = static_cast<signed char>(pDate[DATE_BYTES]);
}

uint8_t CNode::GetFlags() const {
  uint8_t nFlags = 0;
  for (int i = 0; i < 8; ++i)
    if (FlagBytes(m_item)[i]) nFlags |= static_cast<uint8_t>(1u << i);
  return nFlags;
}

void CNode::SetFlags(uint8_t nFlags) {
  for (int i = 0; i < 8; ++i) FlagBytes(m_item)[i] = (nFlags >> i) & 1;
}

void CNode::SetName(const char16_t* pName, size_t nChars) {
  nChars = std::min(nChars, NAME_CAPACITY - 1);
  const std::u16string wide(pName, std::find(pName, pName + nChars, u'\0'));
  const std::string ansi = platform::WideToAnsi(wide.c_str(), MAX_ANSI_NAME);
  std::memset(m_item.szName, 0, sizeof m_item.szName);
  std::memcpy(m_item.szName, ansi.data(), ansi.size());
  if (CExtra* pExtra = const_cast<CExtra*>(FindExtra())) {
    pExtra->lossless.clear();
    pExtra->nameBytes.clear();
  }
  // The record's bytes are read back the way they were written, so that
  // the disk gets the same name whatever the thread's code page is by then.
  m_nState &= static_cast<uint8_t>(~(STATE_NAME_UTF8 | STATE_NAME_LATIN1));
  const platform::ECodePage codePage = platform::CurrentCodePage();
  if (codePage == platform::ECodePage::UTF8) m_nState |= STATE_NAME_UTF8;
  if (codePage == platform::ECodePage::LATIN1) m_nState |= STATE_NAME_LATIN1;
  // Kept only when the code page lost characters or the cut lost some, or
  // the bytes could read otherwise later: the file system still gets the
  // whole name.
  if (AnsiNameAsWide() != wide || (codePage == platform::ECodePage::OTHER && !IsAscii(ansi)))
    Extra().lossless = Utf16ToUtf8(wide);
  WriteLinkTail();
}

void CNode::SetName(const char16_t* pszName) {
  size_t n = 0;
  while (n < NAME_CAPACITY - 1 && pszName[n] != 0) ++n;
  SetName(pszName, n);
}

std::u16string CNode::GetWideName() const {
  if (const CExtra* pExtra = FindExtra(); pExtra && !pExtra->lossless.empty()) return Utf8ToUtf16(pExtra->lossless);
  return AnsiNameAsWide();
}

std::u16string CNode::AnsiNameAsWide() const {
  const size_t nLength = std::strlen(m_item.szName);
  if (m_nState & STATE_NAME_UTF8) return Utf8ToUtf16(std::string(m_item.szName, nLength));
  if (m_nState & STATE_NAME_LATIN1)
    return std::u16string(reinterpret_cast<const unsigned char*>(m_item.szName),
                          reinterpret_cast<const unsigned char*>(m_item.szName) + nLength);
  char16_t wide[NAME_CAPACITY * 2] = {};
  const size_t nChars = platform::AnsiToWide(m_item.szName, nLength, wide, NAME_CAPACITY * 2);
  return std::u16string(wide, nChars);
}

bool CNode::HasSameName(const CNode& other) const {
  if (std::strcmp(m_item.szName, other.m_item.szName) != 0) return false;
  const std::string none;
  const CExtra* pMine = FindExtra();
  const CExtra* pTheirs = other.FindExtra();
  return (pMine ? pMine->lossless : none) == (pTheirs ? pTheirs->lossless : none);
}

std::string CNode::GetNameBytes() const {
  const CExtra* pExtra = FindExtra();
  return pExtra ? pExtra->nameBytes : std::string();
}

void CNode::SetNameBytes(const std::string& bytes) { Extra().nameBytes = bytes; }

void CNode::SetMode(uint16_t nMode) {
  m_nUnix = static_cast<uint16_t>((m_nUnix & ~UNIX_PERMISSIONS) | (nMode & UNIX_PERMISSIONS) | UNIX_MODE);
}

std::string CNode::GetLinkTarget() const {
  const CExtra* pExtra = FindExtra();
  return pExtra && IsLink() ? pExtra->linkTarget : std::string();
}

void CNode::SetLinkTarget(const std::string& target) {
  Extra().linkTarget = target;
  m_nUnix |= UNIX_LINK;
  SetPieces(std::vector<CPiece>{}, 0);
  WriteLinkTail();
}

void CNode::SetSpecial() {
  m_nUnix |= UNIX_SPECIAL;
  SetPieces(std::vector<CPiece>{}, 0);
}

uint8_t CNode::GetItemKind() const { return IsLink() ? ITEM_LINK : IsSpecial() ? ITEM_SPECIAL : ITEM_PLAIN; }

void CNode::WriteLinkTail() {
  if (!IsLink()) return;
  const std::string target = GetLinkTarget();
  const size_t nName = std::strlen(m_item.szName);
  char* pTail = m_item.szName + nName + 1;
  std::memset(pTail, 0, sizeof m_item.szName - nName - 1);
  if (nName + 1 + target.size() < sizeof m_item.szName) std::memcpy(pTail, target.data(), target.size());
}

std::vector<CPiece> CNode::GetPieces() const {
  if (const CExtra* pExtra = FindExtra(); pExtra && pExtra->bPieces) return *pExtra->pPieces;
  return {CPiece{m_nExtent, m_item.dwSize, 0, PIECE_DATA, 0}};
}

uint64_t CNode::GetFullLength() const {
  const CExtra* pExtra = FindExtra();
  return (pExtra && pExtra->bPieces) ? pExtra->nFullLength : m_item.dwSize;
}

void CNode::JoinPiece(const CNode& next) {
  CExtra& extra = Extra();
  if (!extra.bPieces) {
    extra.pPieces = std::make_shared<std::vector<CPiece>>(1, CPiece{m_nExtent, m_item.dwSize, 0, PIECE_DATA, 0});
    extra.nFullLength = m_item.dwSize;
    extra.bPieces = true;
  }
  // Pieces joined record by record belong to this node alone (made here,
  // never const).
  if (extra.pPieces.use_count() > 1) extra.pPieces = std::make_shared<std::vector<CPiece>>(*extra.pPieces);
  const_cast<std::vector<CPiece>&>(*extra.pPieces)
      .push_back(CPiece{next.m_nExtent, next.m_item.dwSize, 0, PIECE_DATA, 0});
  extra.nFullLength += next.m_item.dwSize;
  m_item.dwSize = Saturated(extra.nFullLength);
}

void CNode::SetPieces(std::vector<CPiece> pieces, uint64_t nFullLength) {
  pieces.shrink_to_fit();
  SetPieces(std::make_shared<std::vector<CPiece>>(std::move(pieces)), nFullLength);
}

void CNode::SetPieces(std::shared_ptr<const std::vector<CPiece>> pPieces, uint64_t nFullLength) {
  // One plain run of the whole file is what most files are: it stays inline.
  // Not for a directory, whose shown size is rounded up to whole blocks: its
  // pieces must end where its recorded length does.
  const std::vector<CPiece>& pieces = *pPieces;
  if (!IsDirectory() && HoldsInline(pieces, nFullLength)) {
    if (CExtra* pExtra = const_cast<CExtra*>(FindExtra())) {
      pExtra->bPieces = false;
      pExtra->pPieces.reset();
    }
    m_nExtent = pieces[0].nBlock;
    m_item.dwSize = pieces[0].nLength;
    return;
  }
  CExtra& extra = Extra();
  extra.pPieces = std::move(pPieces);
  extra.nFullLength = nFullLength;
  extra.bPieces = true;
  m_item.dwSize = Saturated(nFullLength);
}

bool CNode::HoldsInline(const std::vector<CPiece>& pieces, uint64_t nFullLength) {
  return pieces.size() == 1 && pieces[0].nKind == PIECE_DATA && pieces[0].nOffset == 0 && pieces[0].nForm == 0 &&
         pieces[0].nLength == nFullLength;
}

void CNode::SetZisofs(uint32_t nSize, CZisofs zisofs) {
  CExtra& extra = Extra();
  if (!extra.bPieces) {
    extra.pPieces = std::make_shared<std::vector<CPiece>>(1, CPiece{m_nExtent, m_item.dwSize, 0, PIECE_DATA, 0});
    extra.bPieces = true;
  }
  extra.nFullLength = nSize;
  extra.zisofs = zisofs;
  m_item.dwSize = nSize;
}

bool CNode::IsZisofs() const {
  const CExtra* pExtra = FindExtra();
  return pExtra && pExtra->zisofs.nBlockLog2 != 0;
}

CNode::CZisofs CNode::GetZisofs() const {
  const CExtra* pExtra = FindExtra();
  return pExtra ? pExtra->zisofs : CZisofs{0, 0};
}

ItemRecord* CNode::FillItemRecord() {
  m_item.byGmtOffset = 0;
  m_item.byReserved = GetItemKind();
  m_item.pNode = this;
  return &m_item;
}

void CNode::FillCallbackRecord(ItemRecord* pRecord) const {
  std::memcpy(pRecord, &m_item, sizeof *pRecord);
  pRecord->byGmtOffset = m_nGmtOffset;
  pRecord->byReserved = GetItemKind();
  pRecord->pNode = const_cast<CNode*>(this);
}
