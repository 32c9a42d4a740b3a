#include "support/Containers.h"

#include <cstring>

#include "image/ContainerKinds.h"

namespace torva_test {
namespace {

constexpr size_t BLOCK = 2048;

struct Layout {
  size_t nOffset, nSector, nHeader, nData;
  int nMode;
};

Layout LayoutOf(Container kind) {
  switch (kind) {
    case Container::Plain: return {0, 2048, 0, 2048, 0};
    case Container::RawMode1: return {0, 2352, 16, 2048, 1};
    case Container::RawMode2Form1: return {0, 2352, 24, 2048, 2};
    case Container::RawMode2Form2: return {0, 2352, 24, 2324, 2};
    case Container::Headered: return {4096, 2049, 1, 2048, 0};
    case Container::HeaderedRaw: return {4096, 2352, 16, 2048, 1};
  }
  return {0, 2048, 0, 2048, 0};
}

unsigned char Bcd(size_t n) { return static_cast<unsigned char>(((n / 10) << 4) | (n % 10)); }

void PutRawHeader(char* pSector, size_t nSector, int nMode) {
  std::memcpy(pSector, SYNC_PATTERN, sizeof SYNC_PATTERN);
  const size_t nFrame = nSector + 150;
  pSector[12] = static_cast<char>(Bcd(nFrame / (60 * 75)));
  pSector[13] = static_cast<char>(Bcd(nFrame / 75 % 60));
  pSector[14] = static_cast<char>(Bcd(nFrame % 75));
  pSector[15] = static_cast<char>(nMode);
}

}  // namespace

size_t UserDataOffset(Container kind, size_t nBlock) {
  const Layout layout = LayoutOf(kind);
  return layout.nOffset + nBlock * layout.nSector + layout.nHeader;
}

std::string Wrap(const std::string& plain, Container kind) {
  const Layout layout = LayoutOf(kind);
  const size_t nBlocks = (plain.size() + BLOCK - 1) / BLOCK;
  std::string out(layout.nOffset + nBlocks * layout.nSector, '\0');
  if (layout.nOffset > 0) {
    std::memcpy(&out[0], HEADERED_SIGNATURE, HEADERED_SIGNATURE_LENGTH);
    std::memcpy(&out[HEADER_LOCK_OFFSET], LOCK_FIELD_UNSET, LOCK_FIELD_LENGTH);
  }
  for (size_t n = 0; n < nBlocks; ++n) {
    char* pSector = &out[layout.nOffset + n * layout.nSector];
    if (layout.nMode != 0) PutRawHeader(pSector, n, layout.nMode);
    const size_t nTake = std::min(BLOCK, plain.size() - n * BLOCK);
    std::memcpy(pSector + layout.nHeader, plain.data() + n * BLOCK, nTake);
  }
  // The value that marks Mode 2 sectors as Form 1 lies in the system area.
  if (kind == Container::RawMode2Form1 && !out.empty()) {
    out[130] = 0x00;
    out[131] = 0x08;
  }
  if (kind == Container::RawMode2Form2 && out.size() > 131 && out[130] == 0x00 && out[131] == 0x08) out[131] = 0;
  return out;
}

const char* NameOf(Container kind) {
  switch (kind) {
    case Container::Plain: return "Plain";
    case Container::RawMode1: return "RawMode1";
    case Container::RawMode2Form1: return "RawMode2Form1";
    case Container::RawMode2Form2: return "RawMode2Form2";
    case Container::Headered: return "Headered";
    case Container::HeaderedRaw: return "HeaderedRaw";
  }
  return "?";
}

}  // namespace torva_test
