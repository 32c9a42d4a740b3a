#include "ContainerKind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "SheetKind.h"
#include "SheetProbe.h"

namespace {

constexpr unsigned char SYNC_PATTERN[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr char HEADERED_SIGNATURE[] = "TORVA Headered Disc Image Container v1.00";
constexpr size_t RAW_MODE_BYTE = 15;
// A Form 1 sector's subheader and the start of its data read as 2048 here.
constexpr size_t FORM_PROBE_OFFSET = 130;
constexpr uint16_t FORM1_PROBE_VALUE = 2048;
constexpr size_t HEADERED_IMAGE_OFFSET = 4096;
constexpr size_t PLAIN_IDENTIFIER_OFFSET = 16 * 2048 + 1;
// Sector 16's subheader in raw Mode 2 sectors: any byte set means the
// sectors carry subheaders, which make their volume structures Form 1.
constexpr size_t RAW_DESCRIPTOR_SUBHEADER = 16 * 2352 + 16;
constexpr size_t SUBHEADER_SIZE = 8;
constexpr size_t SUBCHANNEL_SECTOR = 2448;
constexpr size_t COOKED_IDENTIFIER_OFFSET = 16 * 2336 + 8 + 1;
constexpr size_t PROBE_BYTES = RAW_DESCRIPTOR_SUBHEADER + SUBHEADER_SIZE;

bool HasSync(const std::vector<unsigned char>& bytes, size_t nOffset) {
  return std::memcmp(bytes.data() + nOffset, SYNC_PATTERN, sizeof SYNC_PATTERN) == 0;
}

bool IsZero(const std::vector<unsigned char>& bytes, size_t nOffset, size_t nLength) {
  return std::all_of(bytes.begin() + static_cast<long>(nOffset), bytes.begin() + static_cast<long>(nOffset + nLength),
                     [](unsigned char c) { return c == 0; });
}

bool HasIdentifier(const std::vector<unsigned char>& bytes, size_t nOffset) {
  return std::memcmp(bytes.data() + nOffset, "CD001", 5) == 0;
}

// The two copies of the first subheader agree and block 16 holds a
// descriptor where 2336-byte sectors put it.
bool IsCookedMode2(const std::vector<unsigned char>& bytes) {
  return std::memcmp(bytes.data(), bytes.data() + SUBHEADER_SIZE / 2, SUBHEADER_SIZE / 2) == 0 &&
         HasIdentifier(bytes, COOKED_IDENTIFIER_OFFSET);
}

enum class Kind {
  NONE,
  PLAIN,
  COOKED_MODE2,
  RAW_MODE1,
  RAW_MODE2_FORM1,
  RAW_MODE2_FORM2,
  SUBCHANNEL_MODE1,
  SUBCHANNEL_MODE2,
  HEADERED,
  HEADERED_RAW,
};

Kind RawKind(const std::vector<unsigned char>& bytes) {
  const bool bMode1 = bytes[RAW_MODE_BYTE] == 1;
  if (HasSync(bytes, SUBCHANNEL_SECTOR)) return bMode1 ? Kind::SUBCHANNEL_MODE1 : Kind::SUBCHANNEL_MODE2;
  if (bMode1) return Kind::RAW_MODE1;
  if (!IsZero(bytes, RAW_DESCRIPTOR_SUBHEADER, SUBHEADER_SIZE)) return Kind::RAW_MODE2_FORM1;
  const unsigned nProbe = bytes[FORM_PROBE_OFFSET] | (bytes[FORM_PROBE_OFFSET + 1] << 8);
  return nProbe == FORM1_PROBE_VALUE ? Kind::RAW_MODE2_FORM1 : Kind::RAW_MODE2_FORM2;
}

// The kind of a data file read by its content, as the plug-in tells it.
Kind KindOf(const std::string& imagePath) {
  std::ifstream file(imagePath, std::ios::binary);
  // Short files read as zeros, as they do for the plug-in.
  std::vector<unsigned char> bytes(PROBE_BYTES, 0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (HasSync(bytes, 0)) return RawKind(bytes);
  const bool bPlainIdentifier = HasIdentifier(bytes, PLAIN_IDENTIFIER_OFFSET);
  if (IsZero(bytes, 0, sizeof SYNC_PATTERN))
    return !bPlainIdentifier && IsCookedMode2(bytes) ? Kind::COOKED_MODE2 : Kind::PLAIN;
  if (std::memcmp(bytes.data(), HEADERED_SIGNATURE, sizeof HEADERED_SIGNATURE - 1) == 0)
    return HasSync(bytes, HEADERED_IMAGE_OFFSET) ? Kind::HEADERED_RAW : Kind::HEADERED;
  if (bPlainIdentifier) return Kind::PLAIN;
  if (IsCookedMode2(bytes)) return Kind::COOKED_MODE2;
  return Kind::NONE;
}

struct KindRow {
  Kind kind;
  const char* pszText;
  CSectorGeometry geometry;
};

constexpr KindRow KINDS[] = {
    {Kind::PLAIN, "plain image (2048 bytes a sector)", {0, 2048, 0, false}},
    {Kind::COOKED_MODE2, "Mode 2 sectors without sync and header (2336 bytes a sector)", {0, 2336, 8, false}},
    {Kind::RAW_MODE1, "raw CD sectors, Mode 1 (2352 bytes a sector)", {0, 2352, 16, true}},
    {Kind::RAW_MODE2_FORM1, "raw CD sectors, Mode 2 Form 1 (2352 bytes a sector)", {0, 2352, 24, true}},
    {Kind::RAW_MODE2_FORM2, "raw CD sectors, Mode 2 Form 2 (2352 bytes a sector, 2324 of data)", {0, 2352, 24, true}},
    {Kind::SUBCHANNEL_MODE1, "raw CD sectors with subchannel, Mode 1 (2448 bytes a sector)", {0, 2448, 16, true}},
    {Kind::SUBCHANNEL_MODE2, "raw CD sectors with subchannel, Mode 2 (2448 bytes a sector)", {0, 2448, 24, true}},
    {Kind::HEADERED, "headered container (2049 bytes a sector)", {HEADERED_IMAGE_OFFSET, 2049, 1, false}},
    {Kind::HEADERED_RAW,
     "headered container of raw CD sectors (2352 bytes a sector)",
     {HEADERED_IMAGE_OFFSET, 2352, 16, true}},
};

const KindRow* RowOf(Kind kind) {
  for (const KindRow& row : KINDS)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace

std::string DescribeContainer(const std::string& imagePath) {
  const std::string sheet = DescribeSheet(imagePath);
  if (!sheet.empty()) return sheet;
  const std::string sheetImage = DescribeSheetImage(imagePath);
  if (!sheetImage.empty()) return sheetImage;
  const KindRow* pRow = RowOf(KindOf(imagePath));
  return pRow ? pRow->pszText : std::string();
}

bool ContainerGeometry(const std::string& imagePath, CSectorGeometry* pGeometry) {
  if (!DescribeSheet(imagePath).empty() || !DescribeSheetImage(imagePath).empty()) return false;
  const KindRow* pRow = RowOf(KindOf(imagePath));
  if (pRow) *pGeometry = pRow->geometry;
  return pRow != nullptr;
}
