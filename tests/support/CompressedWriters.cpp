#include "support/CompressedWriters.h"

#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "image/CdSectorCodes.h"
#include "image/ContainerKinds.h"
#include "image/Crc16.h"
#include "support/CdSectors.h"

namespace torva_test {
namespace {

void PutBE(std::string& out, uint64_t nValue, int nBytes) {
  for (int i = nBytes - 1; i >= 0; --i) out += static_cast<char>(nValue >> (8 * i));
}

void PutLE(std::string& out, uint64_t nValue, int nBytes) {
  for (int i = 0; i < nBytes; ++i) out += static_cast<char>(nValue >> (8 * i));
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Deflate(const std::string& in) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, in.size()), '\0');
  stream.next_in = const_cast<Bytef*>(Bytes(in));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Zstd(const std::string& in) {
  std::string out(ZSTD_compressBound(in.size()), '\0');
  out.resize(ZSTD_compress(&out[0], out.size(), in.data(), in.size(), 3));
  return out;
}

std::string Lz4(const std::string& in) {
  std::string out(LZ4_compressBound(static_cast<int>(in.size())), '\0');
  out.resize(LZ4_compress_default(in.data(), &out[0], static_cast<int>(in.size()), static_cast<int>(out.size())));
  return out;
}

// A CD hunk: no frame's codes taken out (all flags clear), the length of
// the compressed sectors, then they and the compressed subchannel.
std::string CompressCdHunk(const std::string& hunk, bool bZstd) {
  const size_t nFrames = hunk.size() / 2448;
  std::string sectors, subchannel;
  for (size_t i = 0; i < nFrames; ++i) {
    sectors += hunk.substr(i * 2448, 2352);
    subchannel += hunk.substr(i * 2448 + 2352, 96);
  }
  const std::string base = bZstd ? Zstd(sectors) : Deflate(sectors);
  std::string out((nFrames + 7) / 8, '\0');
  PutBE(out, base.size(), hunk.size() < 65536 ? 2 : 3);
  return out + base + (bZstd ? Zstd(subchannel) : Deflate(subchannel));
}

std::string Compress(const std::string& codec, const std::string& hunk) {
  if (codec == "zlib") return Deflate(hunk);
  if (codec == "zstd") return Zstd(hunk);
  return CompressCdHunk(hunk, codec == "cdzs");
}

class CBitWriter {
 public:
  void Put(uint64_t nValue, unsigned nBits) {
    for (unsigned i = nBits; i-- > 0; ++m_nBits) {
      if (m_nBits % 8 == 0) m_bytes += '\0';
      if ((nValue >> i) & 1) m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> (m_nBits % 8)));
    }
  }
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  uint64_t m_nBits = 0;
};

constexpr unsigned LENGTH_BITS = 20, SELF_BITS = 24, PARENT_BITS = 24;

struct CRawEntry {
  uint32_t nCode, nLength;
  uint64_t nOffset;
  uint16_t nCrc;
};

// Every code 4 bits long, written as the map's run coding stores lengths;
// the codes are then the symbols themselves.
std::string EncodeMap(const std::vector<ChdHunk>& hunks, const std::vector<CRawEntry>& raw, uint64_t nFirst) {
  CBitWriter bits;
  for (int i = 0; i < 16; ++i) bits.Put(4, 4);
  for (const ChdHunk& hunk : hunks) bits.Put(hunk.nCode, 4);
  uint16_t nCrc = 0xFFFF;
  for (size_t n = 0; n < hunks.size(); ++n) {
    const ChdHunk& hunk = hunks[n];
    if (hunk.nCode < CHD_STORED) bits.Put(raw[n].nLength, LENGTH_BITS);
    if (hunk.nCode <= CHD_STORED) bits.Put(raw[n].nCrc, 16);
    if (hunk.nCode == CHD_SELF) bits.Put(hunk.nTarget, SELF_BITS);
    if (hunk.nCode == CHD_PARENT) bits.Put(hunk.nTarget, PARENT_BITS);
    std::string entry;
    PutBE(entry, raw[n].nCode, 1);
    PutBE(entry, raw[n].nLength, 3);
    PutBE(entry, raw[n].nOffset, 6);
    PutBE(entry, raw[n].nCrc, 2);
    nCrc = Crc16(Bytes(entry), entry.size(), nCrc);
  }
  std::string map;
  PutBE(map, bits.Bytes().size(), 4);
  PutBE(map, nFirst, 6);
  PutBE(map, nCrc, 2);
  map += static_cast<char>(LENGTH_BITS);
  map += static_cast<char>(SELF_BITS);
  map += static_cast<char>(PARENT_BITS);
  map += '\0';
  return map + bits.Bytes();
}

// The entries as the map's CRC covers them, references resolved to
// their code and target as the reader makes them.
std::vector<CRawEntry> LayHunks(const ChdPlan& plan, std::vector<ChdHunk>& hunks, std::string& data, uint64_t nFirst) {
  std::vector<CRawEntry> raw;
  uint64_t nNext = nFirst;
  uint64_t nLastSelf = 0;
  for (size_t n = 0; n < hunks.size(); ++n) {
    ChdHunk& hunk = hunks[n];
    std::string bytes = plan.data.substr(n * plan.nHunkBytes, plan.nHunkBytes);
    bytes.resize(plan.nHunkBytes, '\0');
    const uint16_t nCrc = static_cast<uint16_t>(Crc16(Bytes(bytes), bytes.size()) + hunk.nCrcChange);
    std::string stored = bytes;
    // A hunk the codec does not make smaller is stored as it is, as chdman
    // does.
    if (hunk.nCode < CHD_STORED) {
      stored = Compress(plan.codecs.at(hunk.nCode), bytes);
      if (stored.size() >= bytes.size()) {
        hunk.nCode = CHD_STORED;
        stored = bytes;
      }
    }
    CRawEntry entry{hunk.nCode, 0, nNext, nCrc};
    if (hunk.nCode <= CHD_STORED) {
      data += stored;
      entry.nLength = static_cast<uint32_t>(static_cast<int64_t>(stored.size()) + hunk.nLengthChange);
      nNext += entry.nLength;
    } else {
      if (hunk.nCode == CHD_SELF) nLastSelf = hunk.nTarget;
      if (hunk.nCode == CHD_SELF_NEXT) ++nLastSelf;
      entry.nCode = hunk.nCode == CHD_PARENT ? CHD_PARENT : CHD_SELF;
      entry.nOffset = hunk.nCode == CHD_PARENT ? hunk.nTarget : nLastSelf;
      entry.nCrc = 0;
    }
    raw.push_back(entry);
  }
  return raw;
}

std::string Metadata(const ChdPlan& plan, uint64_t nAt) {
  std::string out;
  for (size_t i = 0; i < plan.metadata.size(); ++i) {
    const auto& [tag, text] = plan.metadata[i];
    const uint64_t nNext = i + 1 < plan.metadata.size() ? nAt + out.size() + 16 + text.size() + 1 : 0;
    out += tag.substr(0, 4);
    PutBE(out, 0, 1);
    PutBE(out, text.size() + 1, 3);
    PutBE(out, nNext, 8);
    out += text;
    out += '\0';
  }
  return out;
}

std::string Header(const ChdPlan& plan, uint64_t nMap, uint64_t nMeta) {
  std::string head = "MComprHD";
  PutBE(head, 124, 4);
  PutBE(head, 5, 4);
  for (size_t i = 0; i < 4; ++i) {
    const std::string name = i < plan.codecs.size() ? plan.codecs[i] : std::string();
    PutBE(
        head,
        name.empty() ? 0 : uint64_t{Bytes(name)[0]} << 24 | Bytes(name)[1] << 16 | Bytes(name)[2] << 8 | Bytes(name)[3],
        4);
  }
  PutBE(head, plan.data.size(), 8);
  PutBE(head, nMap, 8);
  PutBE(head, nMeta, 8);
  PutBE(head, plan.nHunkBytes, 4);
  PutBE(head, plan.nUnitBytes, 4);
  head += std::string(40, '\0');
  head += std::string(20, plan.bParent ? '\x5A' : '\0');
  return head;
}

}  // namespace

ChdImage WriteChd(const ChdPlan& plan) {
  const size_t nHunks = (plan.data.size() + plan.nHunkBytes - 1) / plan.nHunkBytes;
  std::vector<ChdHunk> hunks = plan.hunks;
  hunks.resize(nHunks);
  std::string data;
  std::string map;
  if (plan.codecs.empty()) {
    // Positions in hunks: data starts at the first whole hunk after the
    // header and the map.
    const uint64_t nFirst = (124 + 4 * nHunks + plan.nHunkBytes - 1) / plan.nHunkBytes;
    for (size_t n = 0; n < nHunks; ++n) PutBE(map, nFirst + n, 4);
    std::string padded = plan.data;
    padded.resize(nHunks * plan.nHunkBytes, '\0');
    data = std::string(nFirst * plan.nHunkBytes - 124 - map.size(), '\0') + padded;
    const std::string head = Header(plan, 124, 0);
    return {head + map + data + Metadata(plan, 0), 124};
  }
  const uint64_t nFirst = static_cast<uint64_t>(124 + plan.nFirstOffsetChange);
  const std::vector<CRawEntry> raw = LayHunks(plan, hunks, data, nFirst);
  map = EncodeMap(hunks, raw, nFirst);
  const uint64_t nMap = 124 + data.size();
  const uint64_t nMeta = plan.metadata.empty() ? 0 : nMap + map.size();
  return {Header(plan, nMap, nMeta) + data + map + Metadata(plan, nMeta), nMap};
}

namespace {

std::string LegacyHeader(const ChdPlan& plan, int nVersion, size_t nHunks, uint64_t nMeta) {
  std::string head = "MComprHD";
  PutBE(head, nVersion == 3 ? 120 : 108, 4);
  PutBE(head, nVersion, 4);
  PutBE(head, plan.bParent ? 1 : 0, 4);
  PutBE(head, plan.codecs.empty() ? 0 : 1, 4);
  PutBE(head, nHunks, 4);
  PutBE(head, plan.data.size(), 8);
  PutBE(head, nMeta, 8);
  if (nVersion == 3) head += std::string(32, '\0');
  PutBE(head, plan.nHunkBytes, 4);
  head += std::string(nVersion == 3 ? 40 : 60, '\0');
  return head;
}

// One entry: position, CRC-32, length (low 16 bits), flags, length (high 8).
std::string LegacyEntry(uint64_t nOffset, uint32_t nCrc, uint32_t nLength, uint8_t nKind) {
  std::string entry;
  PutBE(entry, nOffset, 8);
  PutBE(entry, nCrc, 4);
  PutBE(entry, nLength & 0xFFFF, 2);
  entry += static_cast<char>(nKind);
  entry += static_cast<char>(nLength >> 16);
  return entry;
}

}  // namespace

ChdImage WriteLegacyChd(const ChdPlan& plan, int nVersion) {
  const size_t nHunks = (plan.data.size() + plan.nHunkBytes - 1) / plan.nHunkBytes;
  std::vector<ChdHunk> hunks = plan.hunks;
  hunks.resize(nHunks);
  const uint64_t nHeader = nVersion == 3 ? 120 : 108;
  std::string map, data;
  for (size_t n = 0; n < nHunks; ++n) {
    const ChdHunk& hunk = hunks[n];
    std::string bytes = plan.data.substr(n * plan.nHunkBytes, plan.nHunkBytes);
    bytes.resize(plan.nHunkBytes, '\0');
    const uint32_t nCrc =
        static_cast<uint32_t>(crc32(0, Bytes(bytes), static_cast<uInt>(bytes.size())) + hunk.nCrcChange);
    const uint64_t nAt = nHeader + 16 * nHunks + data.size();
    if (hunk.nCode == CHD_SELF || hunk.nCode == CHD_PARENT) {
      map += LegacyEntry(hunk.nTarget, 0, 0, hunk.nCode == CHD_SELF ? 4 : 5);
    } else if (hunk.nCode == CHD_MINI) {
      uint64_t nValue = 0;
      for (int i = 0; i < 8; ++i) nValue = nValue << 8 | Bytes(bytes)[i];
      map += LegacyEntry(nValue, nCrc, 0, 3);
    } else {
      const bool bStored = plan.codecs.empty() || hunk.nCode == CHD_STORED;
      const std::string stored = bStored ? bytes : Deflate(bytes);
      data += stored;
      map += LegacyEntry(nAt, nCrc, static_cast<uint32_t>(static_cast<int64_t>(stored.size()) + hunk.nLengthChange),
                         bStored ? 2 : 1);
    }
  }
  const uint64_t nMeta = plan.metadata.empty() ? 0 : nHeader + map.size() + data.size();
  return {LegacyHeader(plan, nVersion, nHunks, nMeta) + map + data + Metadata(plan, nMeta), nHeader};
}

std::string ChdFrames(const std::string& sectors) {
  std::string out;
  for (size_t i = 0; i < sectors.size(); i += 2352) out += sectors.substr(i, 2352) + std::string(96, '\0');
  return out;
}

ChdPlan ReferencingPlan(const std::string& data) {
  ChdPlan plan;
  plan.data = data;
  plan.codecs = {"zstd", "zlib"};
  plan.hunks.resize(10);
  plan.hunks[1].nCode = CHD_STORED;
  plan.hunks[3].nCode = CHD_SLOT0 + 1;
  plan.hunks[5] = {CHD_SELF, 1};
  plan.hunks[6] = {CHD_SELF_NEXT};
  plan.hunks[7] = {CHD_SELF_NEXT};
  return plan;
}

std::string ChdTrackText(const char* pszType, size_t nFrames) {
  return std::string("TRACK:1 TYPE:") + pszType + " SUBTYPE:NONE FRAMES:" + std::to_string(nFrames) +
         " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
}

ChdPlan CdPlan(const std::string& raw, const std::vector<std::string>& codecs, const char* pszType) {
  ChdPlan plan;
  plan.data = ChdFrames(raw);
  plan.nHunkBytes = 8 * 2448;
  plan.nUnitBytes = 2448;
  plan.codecs = codecs;
  plan.metadata = {{"CHT2", ChdTrackText(pszType, raw.size() / 2352)}};
  return plan;
}

std::string WriteCso(const std::string& plain, CsoKind kind, uint32_t nBlockSize, unsigned nShift) {
  const size_t nBlocks = (plain.size() + nBlockSize - 1) / nBlockSize;
  std::string head = kind == CsoKind::Zso ? "ZISO" : "CISO";
  PutLE(head, 24, 4);
  PutLE(head, plain.size(), 8);
  PutLE(head, nBlockSize, 4);
  head += static_cast<char>(kind == CsoKind::V2 ? 2 : 1);
  head += static_cast<char>(nShift);
  head += std::string(2, '\0');
  const uint64_t nAlign = uint64_t{1} << nShift;
  std::string data((24 + 4 * (nBlocks + 1) + nAlign - 1) / nAlign * nAlign - 24 - 4 * (nBlocks + 1), '\0');
  std::string index;
  const uint64_t nDataStart = 24 + 4 * (nBlocks + 1);
  for (size_t n = 0; n < nBlocks; ++n) {
    std::string block = plain.substr(n * nBlockSize, nBlockSize);
    block.resize(nBlockSize, '\0');
    const bool bLz4 = kind == CsoKind::Zso || (kind == CsoKind::V2 && n % 2 == 1);
    std::string stored = bLz4 ? Lz4(block) : Deflate(block);
    bool bPlain = stored.size() >= nBlockSize;
    if (bPlain) stored = block;
    // Version 2 marks LZ4 blocks; the others mark blocks stored as they are.
    const bool bFlag = kind == CsoKind::V2 ? bLz4 && !bPlain : bPlain;
    PutLE(index, ((nDataStart + data.size()) >> nShift) | (bFlag ? 0x80000000u : 0), 4);
    data += stored;
    data.resize((data.size() + nDataStart + nAlign - 1) / nAlign * nAlign - nDataStart, '\0');
  }
  PutLE(index, (nDataStart + data.size()) >> nShift, 4);
  return head + index + data;
}

namespace {

bool EdcAt(const std::string& sector, size_t nBegin, size_t nEnd) {
  const uint32_t nEdc = SectorEdc(sector, nBegin, nEnd);
  for (int i = 0; i < 4; ++i)
    if (static_cast<unsigned char>(sector[nEnd + i]) != ((nEdc >> (8 * i)) & 0xFF)) return false;
  return true;
}

// The record type a whole sector can be stored as, 0 for none.
int TypeOf(const std::string& sector) {
  if (sector.compare(0, 12, std::string(reinterpret_cast<const char*>(SYNC_PATTERN), 12)) != 0) return 0;
  if (sector[15] == 1)
    return EdcAt(sector, 0, 2064) && sector.compare(2068, 8, std::string(8, '\0')) == 0 && EccChecks(sector) ? 1 : 0;
  if (sector[15] != 2 || sector.compare(16, 4, sector, 20, 4) != 0) return 0;
  if (EdcAt(sector, 16, 2072) && EccChecks(sector)) return 2;
  return EdcAt(sector, 16, 2348) ? 3 : 0;
}

void PutRecordHead(std::string& out, int nType, uint64_t nCount) {
  uint64_t nValue = nCount - 1;
  unsigned char c = static_cast<unsigned char>(nType | ((nValue & 0x1F) << 2));
  nValue >>= 5;
  while (nValue) {
    out += static_cast<char>(c | 0x80);
    c = static_cast<unsigned char>(nValue & 0x7F);
    nValue >>= 7;
  }
  out += static_cast<char>(c);
}

}  // namespace

std::string WriteEcm(const std::string& raw) {
  std::string out("ECM\0", 4);
  // The record being gathered: literal bytes, or sectors of one type.
  int nType = 0;
  uint64_t nCount = 0;
  std::string pending;
  auto flush = [&]() {
    if (nCount > 0) PutRecordHead(out, nType, nCount);
    out += pending;
    pending.clear();
    nCount = 0;
  };
  auto add = [&](int nNext, const std::string& bytes, uint64_t nItems) {
    if (nNext != nType) flush();
    nType = nNext;
    nCount += nItems;
    pending += bytes;
  };
  for (size_t n = 0; n < raw.size(); n += 2352) {
    const std::string sector = raw.substr(n, 2352);
    const int nSector = sector.size() == 2352 ? TypeOf(sector) : 0;
    if (nSector == 0) {
      add(0, sector, sector.size());
    } else if (nSector == 1) {
      add(1, sector.substr(12, 3) + sector.substr(16, 2048), 1);
    } else {
      // A Mode 2 record makes the sector from its subheader on: the sync
      // and header stay literal.
      add(0, sector.substr(0, 16), 16);
      add(nSector, sector.substr(16, 4) + sector.substr(24, nSector == 2 ? 2048 : 2324), 1);
    }
  }
  flush();
  out += std::string("\xFC\xFF\xFF\xFF\x3F", 5);
  PutLE(out, CdEdc(Bytes(raw), raw.size()), 4);
  return out;
}

}  // namespace torva_test
