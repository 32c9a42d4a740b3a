#include "support/UdfWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace torva_test {
namespace {

// Blocks of the volume structure, whatever the block size.
constexpr uint32_t ANCHOR = 256;
constexpr uint32_t MAIN_SEQUENCE = 257;
constexpr uint32_t RESERVE_SEQUENCE = 273;
constexpr uint32_t SEQUENCE_BLOCKS = 16;
constexpr uint32_t INTEGRITY = 289;
constexpr uint32_t PARTITION = 300;
constexpr uint64_t RECOGNITION = 32768;
// In the physical partition of a metadata volume, before the metadata.
constexpr uint32_t METADATA_ENTRY = 0, MIRROR_ENTRY = 1, SPARE_BLOCK = 2, METADATA_START = 3;

constexpr uint16_t TAG_PRIMARY = 1, TAG_ANCHOR = 2, TAG_IMPLEMENTATION = 4, TAG_PARTITION = 5, TAG_LOGICAL = 6,
                   TAG_UNALLOCATED = 7, TAG_TERMINATOR = 8, TAG_INTEGRITY = 9, TAG_FILE_SET = 256, TAG_IDENTIFIER = 257,
                   TAG_ALLOCATION = 258, TAG_INDIRECT = 259, TAG_ENTRY = 261, TAG_EXTENDED_ENTRY = 266;
constexpr uint8_t TYPE_INDIRECT = 3, TYPE_DIRECTORY = 4, TYPE_FILE = 5, TYPE_METADATA = 250, TYPE_MIRROR = 251;
constexpr uint32_t EXTENT_CONTINUES = 3u << 30;
constexpr size_t ENTRY_HEADER = 176, EXTENDED_HEADER = 216, IDENTIFIER_HEADER = 38;

void Put8(std::string& s, size_t n, uint32_t v) { s[n] = static_cast<char>(v & 0xFF); }
void Put16(std::string& s, size_t n, uint32_t v) {
  for (int i = 0; i < 2; ++i) s[n + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put32(std::string& s, size_t n, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[n + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& s, size_t n, uint64_t v) {
  for (int i = 0; i < 8; ++i) s[n + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t Get16(const std::string& s, size_t n) {
  return static_cast<uint8_t>(s[n]) | static_cast<uint32_t>(static_cast<uint8_t>(s[n + 1])) << 8;
}
void PutBytes(std::string& s, size_t n, const std::string& bytes) { s.replace(n, bytes.size(), bytes); }

uint64_t BlocksFor(uint64_t nBytes, uint32_t nBlock) { return (nBytes + nBlock - 1) / nBlock; }
size_t Pad4(size_t n) { return (n + 3) & ~size_t{3}; }

uint8_t TagChecksum(const std::string& s, size_t nAt) {
  unsigned nSum = 0;
  for (size_t i = 0; i < 16; ++i)
    if (i != 4) nSum += static_cast<uint8_t>(s[nAt + i]);
  return static_cast<uint8_t>(nSum);
}

// The tag of the descriptor of nLength bytes at nAt, CRC over its body.
void Seal(std::string& s, size_t nAt, size_t nLength, uint16_t nId, uint16_t nVersion, uint32_t nLocation) {
  Put16(s, nAt, nId);
  Put16(s, nAt + 2, nVersion);
  Put16(s, nAt + 6, 1);
  Put16(s, nAt + 10, static_cast<uint32_t>(nLength - 16));
  Put32(s, nAt + 12, nLocation);
  UdfReseal(s, nAt);
}

void Break(std::string& s, size_t nAt, UdfBreak how) {
  switch (how) {
    case UdfBreak::NONE: return;
    case UdfBreak::CHECKSUM: s[nAt + 4] = static_cast<char>(s[nAt + 4] ^ 0x5A); return;
    case UdfBreak::CRC: Put16(s, nAt + 8, Get16(s, nAt + 8) ^ 0x1234); break;
    case UdfBreak::TAG_ID: Put16(s, nAt, Get16(s, nAt) + 100); break;
    case UdfBreak::LOCATION: s[nAt + 12] = static_cast<char>(s[nAt + 12] + 1); break;
  }
  s[nAt + 4] = static_cast<char>(TagChecksum(s, nAt));
}

// A fixed-size field of OSTA compressed Unicode, its used length last.
std::string DString(const std::string& text, size_t nSize) {
  std::string d(nSize, '\0');
  d[0] = 8;
  d.replace(1, text.size(), text);
  d[nSize - 1] = static_cast<char>(text.size() + 1);
  return d;
}

std::string CharSpec() {
  std::string c(64, '\0');
  c.replace(1, 23, "OSTA Compressed Unicode");
  return c;
}

// An entity identifier; the suffix of the UDF ones starts with the revision.
std::string RegId(const std::string& id, uint16_t nRevision) {
  std::string r(32, '\0');
  r.replace(1, id.size(), id);
  if (nRevision) Put16(r, 24, nRevision);
  return r;
}

std::string Timestamp(const UdfTime& t) {
  std::string s(12, '\0');
  const int nZone = t.bZoneUnspecified ? -2047 : t.nZoneMinutes;
  Put16(s, 0, static_cast<uint32_t>((t.nType << 12) | (nZone & 0xFFF)));
  Put16(s, 2, static_cast<uint32_t>(t.nYear));
  const int fields[5] = {t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond};
  for (int i = 0; i < 5; ++i) Put8(s, 4 + i, static_cast<uint32_t>(fields[i]));
  return s;
}

std::string Identifier(const UdfNode& node) {
  if (!node.rawName.empty()) return node.rawName;
  if (node.nCompression == 16) return std::string(1, '\x10') + Ucs2Be(node.name);
  std::string out(1, static_cast<char>(node.nCompression));
  const std::string units = Ucs2Be(node.name);
  for (size_t n = 0; n < units.size(); n += 2) {
    if (units[n] != 0) throw std::invalid_argument("not an 8-bit name: " + node.name);
    out += units[n + 1];
  }
  return out;
}

std::vector<UdfExtent> FileExtents(const UdfNode& node, UdfAd ad) {
  if (!node.extents.empty()) return node.extents;
  if (node.contents.empty() || ad == UdfAd::INLINE) return {};
  return {UdfRecorded(node.contents)};
}

// One node in the order of layout.
struct Item {
  const UdfNode* pNode = nullptr;
  std::string path;
  size_t nParent = 0;
  bool bLink = false;
  UdfAd ad = UdfAd::SHORT;
  uint32_t nFirst = 0;  // what its identifier names
  uint32_t nEntry = 0;
  std::vector<uint32_t> indirects;  // after the stale entry when there is one
  std::vector<uint32_t> continuations;
  uint32_t nDirData = 0;
  std::string dirBytes;  // directories: the identifiers
  std::vector<UdfExtent> extents;
  std::vector<uint32_t> extentBlocks;
  std::vector<size_t> children;
};

class Writer {
 public:
  explicit Writer(const UdfImage& image)
      : m_image(image), B(image.nBlockSize), m_bMeta(image.bMetadata), m_nVersion(image.nRevision < 0x0200 ? 2 : 3) {}
  UdfBytes Write(UdfPlacement* pPlacement);

 private:
  uint16_t MetaRef() const { return m_bMeta ? 1 : 0; }
  uint64_t MetaOffset(uint32_t nBlock) const {
    return (uint64_t{PARTITION} + (m_bMeta ? METADATA_START : 0) + nBlock) * B;
  }
  void Collect();
  void AllocateMetadata();
  void AllocateData();
  std::string IdentifierRecord(const Item& item, const std::string& name, uint8_t nFlags, uint32_t nIcb,
                               uint32_t nLocation) const;
  void BuildDirectory(Item& dir);
  std::string AllocationDescriptor(const Item& item, uint32_t nLength, uint32_t nType, uint32_t nBlock,
                                   uint16_t nRef) const;
  std::vector<std::string> DataDescriptors(const Item& item) const;
  std::string Entry(const Item& item, bool bStale, const std::string& ads, uint32_t nLocation) const;
  void WriteEntries(Item& item);
  void WriteChain(const Item& item);
  std::string PutMetadataBlock(uint32_t nBlock, std::string bytes);
  std::string FileSet() const;
  std::vector<std::string> VolumeSequence(uint32_t nStart, const std::map<int, UdfBreak>& breaks) const;
  std::string LogicalVolume(uint32_t nSequence, uint32_t nBlock) const;
  std::string Integrity() const;
  std::string MetadataEntry(bool bMirror) const;
  std::string Block(uint16_t nId, size_t nLength, uint32_t nLocation, std::string body) const;
  void Put(uint64_t nAt, std::string bytes) { m_out.pieces.emplace_back(nAt, std::move(bytes)); }
  void PutBlock(uint32_t nBlock, std::string bytes) { Put(uint64_t{nBlock} * B, std::move(bytes)); }
  void WriteRecognition(uint64_t nAt);
  std::string BridgePart(uint32_t nBlocks) const;
  void Place(UdfPlacement& placement) const;

  const UdfImage& m_image;
  const uint32_t B;
  const bool m_bMeta;
  const uint16_t m_nVersion;
  std::vector<Item> m_items;
  std::map<std::string, size_t> m_byPath;
  uint32_t m_nMetaBlocks = 0, m_nDataStart = 0, m_nPartitionLength = 0;
  std::string m_meta;
  UdfBytes m_out;
  uint32_t m_nFiles = 0, m_nDirs = 0;
};

void Writer::Collect() {
  m_items.push_back({});
  m_items[0].pNode = &m_image.root;
  for (size_t n = 0; n < m_items.size(); ++n) {
    const UdfNode& node = *m_items[n].pNode;
    m_items[n].bLink = node.linkTo.has_value();
    const UdfAd defaultAd = m_bMeta && !node.bDirectory ? UdfAd::LONG : UdfAd::SHORT;
    m_items[n].ad = node.ad.value_or(defaultAd);
    if (m_bMeta && !node.bDirectory && m_items[n].ad == UdfAd::SHORT)
      throw std::invalid_argument("file data of a metadata volume needs long or extended descriptors");
    m_byPath[m_items[n].path] = n;
    if (m_items[n].bLink) continue;
    (node.bDirectory ? m_nDirs : m_nFiles)++;
    for (const UdfNode& child : node.children) {
      Item item;
      item.pNode = &child;
      item.path = m_items[n].path.empty() ? child.name : m_items[n].path + "/" + child.name;
      item.nParent = n;
      m_items[n].children.push_back(m_items.size());
      m_items.push_back(item);
    }
  }
}

void Writer::AllocateMetadata() {
  uint32_t nNext = 2;  // the file set descriptor and its terminator
  for (Item& item : m_items) {
    if (item.bLink) continue;
    const UdfNode& node = *item.pNode;
    const bool bStale = node.bStaleEntry;
    const int nIndirect = std::max(node.nIndirect, bStale ? 1 : 0);
    item.nFirst = nNext;
    if (bStale) ++nNext;
    for (int i = 0; i < nIndirect; ++i) item.indirects.push_back(nNext++);
    item.nEntry = nNext++;
    // A reader of strategy 4096 looks for an indirect entry after the entry.
    if (nIndirect > 0) ++nNext;
    if (item.indirects.empty()) item.nFirst = item.nEntry;
    item.extents = FileExtents(node, item.ad);
    const size_t nAds = node.bDirectory ? (item.ad == UdfAd::INLINE ? 0 : 1) : item.extents.size();
    size_t nGroups = node.nAdsPerBlock ? (nAds + node.nAdsPerBlock - 1) / node.nAdsPerBlock : 1;
    if (node.bContinuationLoop) nGroups = std::max<size_t>(nGroups, 2);
    for (size_t i = 1; i < nGroups; ++i) item.continuations.push_back(nNext++);
    if (!node.bDirectory) continue;
    size_t nBytes = Pad4(IDENTIFIER_HEADER);
    for (size_t c : item.children) nBytes += Pad4(IDENTIFIER_HEADER + Identifier(*m_items[c].pNode).size());
    item.nDirData = nNext;
    if (item.ad != UdfAd::INLINE) nNext += static_cast<uint32_t>(BlocksFor(nBytes, B));
  }
  m_nMetaBlocks = nNext;
  m_nDataStart = m_bMeta ? METADATA_START + 2 * m_nMetaBlocks : m_nMetaBlocks;
}

void Writer::AllocateData() {
  uint32_t nNext = m_nDataStart;
  for (Item& item : m_items) {
    for (const UdfExtent& extent : item.extents) {
      const uint32_t nBlocks = static_cast<uint32_t>(BlocksFor(extent.nLength, B));
      uint32_t nBlock = 0;
      if (extent.kind != UdfExtent::UNALLOCATED) nBlock = extent.block.value_or(nNext);
      if (extent.kind != UdfExtent::UNALLOCATED && !extent.block) nNext += nBlocks;
      item.extentBlocks.push_back(nBlock);
    }
  }
  m_nPartitionLength = nNext;
}

std::string Writer::IdentifierRecord(const Item& item, const std::string& name, uint8_t nFlags, uint32_t nIcb,
                                     uint32_t nLocation) const {
  std::string r(Pad4(IDENTIFIER_HEADER + name.size()), '\0');
  Put16(r, 16, 1);
  Put8(r, 18, nFlags);
  Put8(r, 19, static_cast<uint32_t>(name.size()));
  Put32(r, 20, B);
  Put32(r, 24, nIcb);
  Put16(r, 28, MetaRef());
  PutBytes(r, IDENTIFIER_HEADER, name);
  Seal(r, 0, r.size(), TAG_IDENTIFIER, m_nVersion, nLocation);
  const UdfNode* pNode = item.pNode;
  if (pNode->nameLength || pNode->iuLength) {
    if (pNode->nameLength) Put8(r, 19, *pNode->nameLength);
    if (pNode->iuLength) Put16(r, 36, *pNode->iuLength);
    UdfReseal(r, 0);
  }
  Break(r, 0, pNode->fidBreak);
  return r;
}

void Writer::BuildDirectory(Item& dir) {
  const Item& parent = m_items[dir.nParent];
  auto location = [&](size_t nOffset) {
    return dir.ad == UdfAd::INLINE ? dir.nEntry : dir.nDirData + static_cast<uint32_t>(nOffset / B);
  };
  UdfNode none;
  Item self;
  self.pNode = &none;
  dir.dirBytes = IdentifierRecord(self, "", 0x0A, parent.nFirst, location(0));
  for (size_t c : dir.children) {
    const Item& child = m_items[c];
    const UdfNode& node = *child.pNode;
    uint32_t nIcb = child.bLink ? m_items.at(m_byPath.at(*node.linkTo)).nFirst : child.nFirst;
    if (node.icbBlock) nIcb = *node.icbBlock;
    const uint8_t nFlags = static_cast<uint8_t>((node.bHidden ? 1 : 0) | (node.bDirectory ? 2 : 0) |
                                                (node.bDeleted ? 4 : 0) | node.nCharacteristics);
    dir.dirBytes += IdentifierRecord(child, Identifier(node), nFlags, nIcb, location(dir.dirBytes.size()));
  }
}

std::string Writer::AllocationDescriptor(const Item& item, uint32_t nLength, uint32_t nType, uint32_t nBlock,
                                         uint16_t nRef) const {
  const uint32_t nField = (nType << 30) | (nLength & 0x3FFFFFFF);
  std::string d(item.ad == UdfAd::SHORT ? 8 : item.ad == UdfAd::LONG ? 16 : 20, '\0');
  Put32(d, 0, nField);
  if (item.ad == UdfAd::SHORT) {
    Put32(d, 4, nBlock);
  } else if (item.ad == UdfAd::LONG) {
    Put32(d, 4, nBlock);
    Put16(d, 8, nRef);
  } else {
    Put32(d, 4, nType == 0 ? nLength : 0);
    Put32(d, 8, nLength);
    Put32(d, 12, nBlock);
    Put16(d, 16, nRef);
  }
  return d;
}

// The descriptors of a directory's data or a file's extents, continuations
// left out.
std::vector<std::string> Writer::DataDescriptors(const Item& item) const {
  std::vector<std::string> ads;
  if (item.ad == UdfAd::INLINE) return ads;
  if (item.pNode->bDirectory) {
    const uint32_t nLength = item.pNode->dirExtentLength.value_or(static_cast<uint32_t>(item.dirBytes.size()));
    ads.push_back(AllocationDescriptor(item, nLength, 0, item.nDirData, MetaRef()));
    return ads;
  }
  for (size_t n = 0; n < item.extents.size(); ++n) {
    const UdfExtent& extent = item.extents[n];
    ads.push_back(
        AllocationDescriptor(item, static_cast<uint32_t>(extent.nLength), extent.kind, item.extentBlocks[n], 0));
  }
  return ads;
}

std::string Writer::Entry(const Item& item, bool bStale, const std::string& ads, uint32_t nLocation) const {
  const UdfNode& node = *item.pNode;
  const bool bExtended = node.bExtendedEntry;
  const size_t nHeader = bExtended ? EXTENDED_HEADER : ENTRY_HEADER;
  std::string inline_;
  if (!bStale && item.ad == UdfAd::INLINE) inline_ = node.bDirectory ? item.dirBytes : node.contents;
  const std::string& body = inline_.empty() ? ads : inline_;
  if (nHeader + body.size() > B) throw std::invalid_argument("entry does not fit its block: " + item.path);
  std::string e(nHeader + body.size(), '\0');
  // The ICB tag.
  Put16(e, 20, node.nIndirect > 0 || node.bStaleEntry ? 4096 : 4);
  Put16(e, 24, node.nIndirect > 0 || node.bStaleEntry ? 2 : 1);
  Put8(e, 27, node.bDirectory ? TYPE_DIRECTORY : TYPE_FILE);
  Put16(e, 34,
        static_cast<uint32_t>(item.ad == UdfAd::SHORT      ? 0
                              : item.ad == UdfAd::LONG     ? 1
                              : item.ad == UdfAd::EXTENDED ? 2
                                                           : 3));
  Put32(e, 36, 0xFFFFFFFF);
  Put32(e, 40, 0xFFFFFFFF);
  Put32(e, 44, 0x14A5);  // read and execute for everyone
  Put16(e, 48, 1);
  uint64_t nLength = 0, nRecorded = 0;
  if (node.bDirectory) {
    nLength = item.dirBytes.size();
    nRecorded = item.ad == UdfAd::INLINE ? 0 : BlocksFor(nLength, B);
  } else if (item.extents.empty()) {
    nLength = node.contents.size();
  }
  for (const UdfExtent& extent : item.extents) {
    nLength += extent.nLength;
    if (extent.kind != UdfExtent::UNALLOCATED) nRecorded += BlocksFor(extent.nLength, B);
  }
  nLength = node.informationLength.value_or(nLength);
  UdfTime date = node.date;
  if (bStale) {
    nLength = nRecorded = 0;
    date.nYear = 1999;
  }
  Put64(e, 56, nLength);
  const std::string time = Timestamp(date);
  const size_t nTimes = bExtended ? 80 : 72;
  Put64(e, bExtended ? 72 : 64, nRecorded);
  if (bExtended) Put64(e, 64, nLength);
  for (int i = 0; i < (bExtended ? 4 : 3); ++i) PutBytes(e, nTimes + 12 * i, time);
  PutBytes(e, bExtended ? 168 : 128, RegId("*torva test", 0));
  Put64(e, bExtended ? 200 : 160, 16 + item.nEntry);
  Put32(e, nHeader - 4, static_cast<uint32_t>(body.size()));
  if (!bStale && node.adLength) Put32(e, nHeader - 4, *node.adLength);
  PutBytes(e, nHeader, body);
  Seal(e, 0, e.size(), bExtended ? TAG_EXTENDED_ENTRY : TAG_ENTRY, m_nVersion, nLocation);
  return e;
}

std::string Writer::PutMetadataBlock(uint32_t nBlock, std::string bytes) {
  if (bytes.size() > B) throw std::invalid_argument("descriptor larger than a block");
  m_meta.replace(uint64_t{nBlock} * B, bytes.size(), bytes);
  return bytes;
}

// The entry, its continuation extents and the indirect entries before it.
void Writer::WriteEntries(Item& item) {
  const UdfNode& node = *item.pNode;
  std::vector<std::string> ads = DataDescriptors(item);
  const size_t nPer = node.nAdsPerBlock ? node.nAdsPerBlock : std::max<size_t>(ads.size(), 1);
  std::vector<std::string> groups(item.continuations.size() + 1);
  for (size_t n = 0; n < ads.size(); ++n) groups[std::min(n / nPer, groups.size() - 1)] += ads[n];
  for (size_t g = 0; g + 1 < groups.size(); ++g)
    groups[g] += AllocationDescriptor(item, B, 3, item.continuations[g], MetaRef());
  if (node.bContinuationLoop) groups.back() += AllocationDescriptor(item, B, 3, item.continuations[0], MetaRef());
  std::string entry = Entry(item, false, groups[0], item.nEntry);
  if (item.ad == UdfAd::INLINE && !groups[0].empty()) throw std::invalid_argument("inline data in extents");
  Break(entry, 0, node.entryBreak);
  PutMetadataBlock(item.nEntry, entry);
  uint32_t nPrevious = item.nEntry;
  for (size_t g = 1; g < groups.size(); ++g) {
    std::string d(24 + groups[g].size(), '\0');
    Put32(d, 16, nPrevious);
    Put32(d, 20, static_cast<uint32_t>(groups[g].size()));
    PutBytes(d, 24, groups[g]);
    nPrevious = item.continuations[g - 1];
    Seal(d, 0, d.size(), TAG_ALLOCATION, m_nVersion, nPrevious);
    PutMetadataBlock(nPrevious, d);
  }
  WriteChain(item);
}

void Writer::WriteChain(const Item& item) {
  const UdfNode& node = *item.pNode;
  if (node.bStaleEntry) PutMetadataBlock(item.nFirst, Entry(item, true, "", item.nFirst));
  for (size_t n = 0; n < item.indirects.size(); ++n) {
    uint32_t nTarget = n + 1 < item.indirects.size() ? item.indirects[n + 1] : item.nEntry;
    if (n + 1 == item.indirects.size() && node.indirectTo) nTarget = m_items.at(m_byPath.at(*node.indirectTo)).nFirst;
    std::string d(52, '\0');
    Put16(d, 20, 4096);
    Put16(d, 24, 2);
    Put8(d, 27, TYPE_INDIRECT);
    Put32(d, 36, B);
    Put32(d, 40, nTarget);
    Put16(d, 44, MetaRef());
    Seal(d, 0, d.size(), TAG_INDIRECT, m_nVersion, item.indirects[n]);
    PutMetadataBlock(item.indirects[n], d);
  }
}

std::string Writer::FileSet() const {
  std::string d(512, '\0');
  PutBytes(d, 16, Timestamp({}));
  Put16(d, 28, 3);
  Put16(d, 30, 3);
  Put32(d, 32, 1);
  Put32(d, 36, 1);
  PutBytes(d, 48, CharSpec());
  PutBytes(d, 112, DString(m_image.volumeId, 128));
  PutBytes(d, 240, CharSpec());
  PutBytes(d, 304, DString(m_image.volumeId, 32));
  Put32(d, 400, B);
  Put32(d, 404, m_items[0].nFirst);
  Put16(d, 408, MetaRef());
  PutBytes(d, 416, RegId("*OSTA UDF Compliant", m_image.nRevision));
  Seal(d, 0, d.size(), TAG_FILE_SET, m_nVersion, 0);
  Break(d, 0, m_image.fileSetBreak);
  return d;
}

std::string Writer::Block(uint16_t nId, size_t nLength, uint32_t nLocation, std::string body) const {
  body.resize(std::max(body.size(), nLength), '\0');
  Seal(body, 0, nLength, nId, m_nVersion, nLocation);
  return body;
}

std::string Writer::LogicalVolume(uint32_t nSequence, uint32_t nBlock) const {
  std::string maps(6, '\0');
  Put8(maps, 0, 1);
  Put8(maps, 1, 6);
  Put16(maps, 2, 1);
  if (m_image.nSparablePacket && !m_bMeta) {
    maps.assign(64, '\0');
    Put8(maps, 0, 2);
    Put8(maps, 1, 64);
    PutBytes(maps, 4, RegId("*UDF Sparable Partition", m_image.nRevision));
    Put16(maps, 36, 1);
    Put16(maps, 40, m_image.nSparablePacket);
  }
  if (m_bMeta) {
    std::string map(64, '\0');
    Put8(map, 0, 2);
    Put8(map, 1, 64);
    PutBytes(map, 4, RegId("*UDF Metadata Partition", m_image.nRevision));
    Put16(map, 36, 1);
    Put32(map, 40, METADATA_ENTRY);
    Put32(map, 44, MIRROR_ENTRY);
    Put32(map, 48, 0xFFFFFFFF);
    Put32(map, 52, 32);
    Put16(map, 56, 1);
    Put8(map, 58, 1);  // the mirror is a copy of its own
    maps += map;
  }
  std::string d(440 + maps.size(), '\0');
  Put32(d, 16, nSequence);
  PutBytes(d, 20, CharSpec());
  PutBytes(d, 84, DString(m_image.volumeId, 128));
  Put32(d, 212, B);
  PutBytes(d, 216, RegId("*OSTA UDF Compliant", m_image.nRevision));
  Put32(d, 248, B);
  Put16(d, 256, MetaRef());
  Put32(d, 264, static_cast<uint32_t>(maps.size()));
  Put32(d, 268, m_bMeta ? 2 : 1);
  PutBytes(d, 272, RegId("*torva test", 0));
  Put32(d, 432, 2 * B);
  Put32(d, 436, INTEGRITY);
  PutBytes(d, 440, maps);
  return Block(TAG_LOGICAL, d.size(), nBlock, d);
}

std::vector<std::string> Writer::VolumeSequence(uint32_t nStart, const std::map<int, UdfBreak>& breaks) const {
  std::vector<std::string> seq;
  std::string d(512, '\0');
  PutBytes(d, 24, DString(m_image.volumeId, 32));
  Put16(d, 56, 1);
  Put16(d, 58, 1);
  Put16(d, 60, 2);
  Put16(d, 62, 3);
  Put32(d, 64, 1);
  Put32(d, 68, 1);
  PutBytes(d, 72, DString("0123456789ABCDEF" + m_image.volumeId, 128));
  PutBytes(d, 200, CharSpec());
  PutBytes(d, 264, CharSpec());
  PutBytes(d, 344, RegId("*torva test", 0));
  PutBytes(d, 376, Timestamp({}));
  PutBytes(d, 388, RegId("*torva test", 0));
  seq.push_back(Block(TAG_PRIMARY, 512, nStart, d));

  d.assign(512, '\0');
  Put32(d, 16, 1);
  PutBytes(d, 20, RegId("*UDF LV Info", m_image.nRevision));
  PutBytes(d, 52, CharSpec());
  PutBytes(d, 116, DString(m_image.volumeId, 128));
  PutBytes(d, 352, RegId("*torva test", 0));
  seq.push_back(Block(TAG_IMPLEMENTATION, 512, nStart + 1, d));

  d.assign(512, '\0');
  Put32(d, 16, 2);
  Put16(d, 20, 1);
  PutBytes(d, 24, RegId(m_nVersion == 2 ? "+NSR02" : "+NSR03", 0));
  Put32(d, 184, 1);  // read only
  Put32(d, 188, PARTITION);
  Put32(d, 192, m_nPartitionLength);
  PutBytes(d, 196, RegId("*torva test", 0));
  seq.push_back(Block(TAG_PARTITION, 512, nStart + 2, d));

  seq.push_back(LogicalVolume(3, nStart + 3));
  d.assign(24, '\0');
  Put32(d, 16, 4);
  seq.push_back(Block(TAG_UNALLOCATED, 24, nStart + 4, d));
  seq.push_back(Block(TAG_TERMINATOR, 512, nStart + 5, ""));
  for (std::string& desc : seq) {
    auto it = breaks.find(static_cast<int>(Get16(desc, 0)));
    if (it != breaks.end()) Break(desc, 0, it->second);
  }
  return seq;
}

std::string Writer::Integrity() const {
  const uint32_t nMaps = m_bMeta ? 2 : 1;
  std::string d(80 + 8 * nMaps + 46, '\0');
  PutBytes(d, 16, Timestamp({}));
  Put32(d, 28, 1);  // closed
  Put64(d, 40, 16 + m_nMetaBlocks);
  Put32(d, 72, nMaps);
  Put32(d, 76, 46);
  Put32(d, 80 + 4 * nMaps, m_nPartitionLength);
  if (m_bMeta) Put32(d, 84 + 4 * nMaps, m_nMetaBlocks);
  const size_t nUse = 80 + 8 * nMaps;
  PutBytes(d, nUse, RegId("*torva test", 0));
  Put32(d, nUse + 32, m_nFiles);
  Put32(d, nUse + 36, m_nDirs);
  Put16(d, nUse + 40, m_image.nRevision);
  Put16(d, nUse + 42, m_image.nRevision);
  Put16(d, nUse + 44, m_image.nRevision);
  return Block(TAG_INTEGRITY, d.size(), INTEGRITY, d);
}

std::string Writer::MetadataEntry(bool bMirror) const {
  const uint32_t nSelf = bMirror ? MIRROR_ENTRY : METADATA_ENTRY;
  std::string e(EXTENDED_HEADER + 8, '\0');
  Put16(e, 20, 4);
  Put16(e, 24, 1);
  Put8(e, 27, bMirror ? TYPE_MIRROR : TYPE_METADATA);
  Put16(e, 48, 1);
  Put64(e, 56, uint64_t{m_nMetaBlocks} * B);
  Put64(e, 64, uint64_t{m_nMetaBlocks} * B);
  Put64(e, 72, m_nMetaBlocks);
  for (int i = 0; i < 4; ++i) PutBytes(e, 80 + 12 * i, Timestamp({}));
  PutBytes(e, 168, RegId("*torva test", 0));
  Put32(e, 212, 8);
  uint32_t nField = m_nMetaBlocks * B, nAt = METADATA_START + (bMirror ? m_nMetaBlocks : 0);
  if (m_image.metadataLoop == UdfMetadataLoop::CONTINUATION) {
    nField = EXTENT_CONTINUES | B;
    nAt = SPARE_BLOCK;
  } else if (m_image.metadataLoop == UdfMetadataLoop::OVER_ENTRIES) {
    nAt = nSelf;
  }
  Put32(e, 216, nField);
  Put32(e, 220, nAt);
  Seal(e, 0, e.size(), TAG_EXTENDED_ENTRY, m_nVersion, nSelf);
  Break(e, 0, bMirror ? m_image.mirrorBreak : m_image.metadataBreak);
  return e;
}

void Writer::WriteRecognition(uint64_t nAt) {
  const uint64_t nStride = std::max<uint32_t>(B, 2048);
  const char* ids[3] = {"BEA01", m_nVersion == 2 ? "NSR02" : "NSR03", "TEA01"};
  for (int i = 0; i < 3; ++i) {
    std::string d(2048, '\0');
    d.replace(1, 5, ids[i]);
    d[6] = 1;
    Put(nAt + nStride * i, d);
  }
}

std::string Recognition(const char* pszId) {
  std::string d(7, '\0');
  d.replace(1, 5, pszId);
  d[6] = 1;
  return d;
}

std::string Writer::BridgePart(uint32_t nBlocks) const {
  if (B != 2048) throw std::invalid_argument("a bridge image has 2048-byte blocks");
  IsoImage iso = *m_image.iso;
  if (iso.descriptors.empty()) {
    iso.descriptors.push_back({1, IsoDescriptor::PRIMARY_TREE, true, {}});
    if (iso.bJoliet) iso.descriptors.push_back({2, IsoDescriptor::JOLIET_TREE, true, {}});
    iso.descriptors.push_back({255, IsoDescriptor::NO_TREE, true, {}});
  }
  for (const char* pszId : {"BEA01", m_nVersion == 2 ? "NSR02" : "NSR03", "TEA01"})
    iso.descriptors.push_back({0, IsoDescriptor::NO_TREE, true, Recognition(pszId)});
  if (WriteImage(iso).size() > uint64_t{ANCHOR} * 2048) throw std::invalid_argument("ISO 9660 part beyond block 255");
  iso.nMinBlocks = nBlocks;
  return WriteImage(iso);
}

UdfBytes Writer::Write(UdfPlacement* pPlacement) {
  Collect();
  AllocateMetadata();
  AllocateData();
  m_meta.assign(uint64_t{m_nMetaBlocks} * B, '\0');
  PutMetadataBlock(0, FileSet());
  PutMetadataBlock(1, Block(TAG_TERMINATOR, 512, 1, ""));
  for (Item& item : m_items)
    if (!item.bLink && item.pNode->bDirectory) BuildDirectory(item);
  for (Item& item : m_items) {
    if (item.bLink) continue;
    WriteEntries(item);
    if (item.pNode->bDirectory && item.ad != UdfAd::INLINE)
      m_meta.replace(uint64_t{item.nDirData} * B, item.dirBytes.size(), item.dirBytes);
  }

  const uint64_t nPartitionEnd = uint64_t{PARTITION} + m_nPartitionLength;
  uint64_t nBlocks = nPartitionEnd + (m_image.bAnchorBeforeLast ? 257 : 0) + (m_image.bLastAnchor ? 1 : 0);
  nBlocks = std::max<uint64_t>(nBlocks, m_image.nMinBlocks);
  m_out.nSize = nBlocks * B;
  if (m_image.iso) {
    Put(0, BridgePart(static_cast<uint32_t>(nBlocks)));
  } else if (m_image.bRecognition) {
    WriteRecognition(RECOGNITION);
  }
  std::string anchor(512, '\0');
  Put32(anchor, 16, SEQUENCE_BLOCKS * B);
  Put32(anchor, 20, MAIN_SEQUENCE);
  Put32(anchor, 24, SEQUENCE_BLOCKS * B);
  Put32(anchor, 28, RESERVE_SEQUENCE);
  std::vector<uint64_t> anchors{ANCHOR};
  if (m_image.bAnchorBeforeLast) anchors.push_back(nBlocks - 257);
  if (m_image.bLastAnchor) anchors.push_back(nBlocks - 1);
  for (uint64_t nAt : anchors) {
    std::string a = Block(TAG_ANCHOR, 512, static_cast<uint32_t>(nAt), anchor);
    if (nAt == ANCHOR) Break(a, 0, m_image.anchorBreak);
    PutBlock(static_cast<uint32_t>(nAt), a);
  }
  for (uint32_t nStart : {MAIN_SEQUENCE, RESERVE_SEQUENCE}) {
    const auto seq = VolumeSequence(nStart, nStart == MAIN_SEQUENCE ? m_image.mainBreaks : m_image.reserveBreaks);
    for (size_t n = 0; n < seq.size(); ++n) PutBlock(nStart + static_cast<uint32_t>(n), seq[n]);
  }
  PutBlock(INTEGRITY, Integrity());
  PutBlock(INTEGRITY + 1, Block(TAG_TERMINATOR, 512, INTEGRITY + 1, ""));
  if (m_bMeta) {
    PutBlock(PARTITION + METADATA_ENTRY, MetadataEntry(false));
    PutBlock(PARTITION + MIRROR_ENTRY, MetadataEntry(true));
    if (m_image.metadataLoop == UdfMetadataLoop::CONTINUATION) {
      std::string d(24 + 8, '\0');
      Put32(d, 20, 8);
      Put32(d, 24, EXTENT_CONTINUES | B);
      Put32(d, 28, SPARE_BLOCK);
      Seal(d, 0, d.size(), TAG_ALLOCATION, m_nVersion, SPARE_BLOCK);
      PutBlock(PARTITION + SPARE_BLOCK, d);
    }
    PutBlock(PARTITION + METADATA_START + m_nMetaBlocks, m_meta);
  }
  PutBlock(PARTITION + (m_bMeta ? METADATA_START : 0), m_meta);
  for (const Item& item : m_items) {
    for (size_t n = 0; n < item.extents.size(); ++n) {
      const UdfExtent& extent = item.extents[n];
      if (extent.kind != UdfExtent::RECORDED) continue;
      const uint64_t nAt = (uint64_t{PARTITION} + item.extentBlocks[n]) * B;
      if (!extent.head.empty()) Put(nAt, extent.head);
      if (!extent.tail.empty()) Put(nAt + extent.nLength - extent.tail.size(), extent.tail);
    }
  }
  if (pPlacement) Place(*pPlacement);
  return std::move(m_out);
}

void Writer::Place(UdfPlacement& placement) const {
  placement.nPartitionStart = PARTITION;
  placement.nSize = m_out.nSize;
  if (m_bMeta) {
    placement.nMetadata = MetaOffset(0);
    placement.nMirror = MetaOffset(m_nMetaBlocks);
  }
  for (const Item& dir : m_items) {
    if (dir.bLink) continue;
    placement.entries[dir.path] = MetaOffset(dir.nEntry);
    if (!dir.extents.empty()) placement.data[dir.path] = (uint64_t{PARTITION} + dir.extentBlocks[0]) * B;
    if (!dir.pNode->bDirectory) continue;
    const uint64_t nBase = dir.ad == UdfAd::INLINE
                               ? MetaOffset(dir.nEntry) + (dir.pNode->bExtendedEntry ? EXTENDED_HEADER : ENTRY_HEADER)
                               : MetaOffset(dir.nDirData);
    uint64_t nAt = Pad4(IDENTIFIER_HEADER);
    for (size_t c : dir.children) {
      placement.identifiers[m_items[c].path] = nBase + nAt;
      nAt += Pad4(IDENTIFIER_HEADER + Identifier(*m_items[c].pNode).size());
    }
  }
}

}  // namespace

UdfExtent UdfRecorded(const std::string& bytes) {
  UdfExtent extent;
  extent.nLength = bytes.size();
  extent.head = bytes;
  return extent;
}

UdfExtent UdfZeros(uint64_t nLength, UdfExtent::Kind kind) {
  UdfExtent extent;
  extent.kind = kind;
  extent.nLength = nLength;
  return extent;
}

UdfNode UdfFile(const std::string& name, const std::string& contents) {
  UdfNode node;
  node.name = name;
  node.contents = contents;
  return node;
}

UdfNode UdfDir(const std::string& name, std::vector<UdfNode> children) {
  UdfNode node;
  node.bDirectory = true;
  node.name = name;
  node.children = std::move(children);
  return node;
}

UdfNode UdfExtentsFile(const std::string& name, std::vector<UdfExtent> extents) {
  UdfNode node;
  node.name = name;
  node.extents = std::move(extents);
  return node;
}

std::string UdfBytes::Flat() const {
  std::string out(nSize, '\0');
  for (const auto& [nAt, bytes] : pieces) {
    if (nAt >= nSize) continue;
    const size_t nCount = std::min<uint64_t>(bytes.size(), nSize - nAt);
    out.replace(nAt, nCount, bytes, 0, nCount);
  }
  return out;
}

void UdfBytes::WriteSparse(const std::string& path) const {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [nAt, bytes] : pieces) {
      if (nAt >= nSize) continue;
      out.seekp(static_cast<std::streamoff>(nAt));
      out.write(bytes.data(), static_cast<std::streamsize>(std::min<uint64_t>(bytes.size(), nSize - nAt)));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  std::filesystem::resize_file(path, nSize);
}

UdfBytes WriteUdf(const UdfImage& image, UdfPlacement* pPlacement) { return Writer(image).Write(pPlacement); }

std::string WriteUdfImage(const UdfImage& image, UdfPlacement* pPlacement) {
  return WriteUdf(image, pPlacement).Flat();
}

void WriteUdfFile(const UdfImage& image, const std::string& path, UdfPlacement* pPlacement) {
  WriteUdf(image, pPlacement).WriteSparse(path);
}

uint16_t UdfCrc(const std::string& bytes, size_t nFrom, size_t nLength) {
  uint32_t nCrc = 0;
  for (size_t n = nFrom; n < nFrom + nLength && n < bytes.size(); ++n) {
    nCrc ^= static_cast<uint32_t>(static_cast<uint8_t>(bytes[n])) << 8;
    for (int i = 0; i < 8; ++i) nCrc = (nCrc & 0x8000) ? ((nCrc << 1) ^ 0x1021) : (nCrc << 1);
    nCrc &= 0xFFFF;
  }
  return static_cast<uint16_t>(nCrc);
}

void UdfReseal(std::string& image, size_t nOffset) {
  const size_t nLength = Get16(image, nOffset + 10);
  Put16(image, nOffset + 8, UdfCrc(image, nOffset + 16, nLength));
  image[nOffset + 4] = static_cast<char>(TagChecksum(image, nOffset));
}

}  // namespace torva_test
