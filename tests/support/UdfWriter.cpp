#include "support/UdfWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/UdfLayout.h"

namespace torva_test {
namespace {

// Fields the reader has no name for; its own are udf::.
namespace L = udf_layout;

// Blocks of the volume structure, whatever the block size.
constexpr uint32_t ANCHOR = udf::ANCHOR_BLOCK;
constexpr uint32_t MAIN_SEQUENCE = 257;
constexpr uint32_t RESERVE_SEQUENCE = 273;
constexpr uint32_t SEQUENCE_BLOCKS = 16;
constexpr uint32_t INTEGRITY = 289;
constexpr uint32_t PARTITION = 300;
constexpr uint64_t RECOGNITION = 32768;
// In the physical partition of a metadata volume, before the metadata.
constexpr uint32_t METADATA_ENTRY = 0, MIRROR_ENTRY = 1, SPARE_BLOCK = 2, METADATA_START = 3;

constexpr uint32_t EXTENT_CONTINUES = udf::EXTENT_CONTINUATION << L::AD_TYPE_SHIFT;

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
// The ICB tag of an entry of strategy 4 or, chained, 4096 (two entries).
void PutIcbTag(std::string& e, bool bChained, uint8_t nFileType) {
  Put16(e, udf::ICB_STRATEGY, bChained ? udf::STRATEGY_CHAINED : L::STRATEGY_DIRECT);
  Put16(e, L::ICB_MAX_ENTRIES, bChained ? 2 : 1);
  Put8(e, udf::ICB_FILE_TYPE, nFileType);
}
// A long_ad: the length field, the block and the partition reference.
void PutLongAd(std::string& s, size_t n, uint32_t nLength, uint32_t nBlock, uint16_t nRef) {
  Put32(s, n + udf::AD_LENGTH, nLength);
  Put32(s, n + udf::AD_POSITION, nBlock);
  Put16(s, n + udf::LONG_AD_PARTITION, nRef);
}
uint32_t Get16(const std::string& s, size_t n) {
  return static_cast<uint8_t>(s[n]) | static_cast<uint32_t>(static_cast<uint8_t>(s[n + 1])) << 8;
}
void PutBytes(std::string& s, size_t n, const std::string& bytes) { s.replace(n, bytes.size(), bytes); }

uint64_t BlocksFor(uint64_t nBytes, uint32_t nBlock) { return (nBytes + nBlock - 1) / nBlock; }
size_t Pad4(size_t n) { return (n + 3) & ~size_t{3}; }

uint8_t TagChecksum(const std::string& s, size_t nAt) {
  unsigned nSum = 0;
  for (size_t i = 0; i < udf::TAG_SIZE; ++i)
    if (i != udf::TAG_CHECKSUM) nSum += static_cast<uint8_t>(s[nAt + i]);
  return static_cast<uint8_t>(nSum);
}

// The tag of the descriptor of nLength bytes at nAt, CRC over its body.
void Seal(std::string& s, size_t nAt, size_t nLength, uint16_t nId, uint16_t nVersion, uint32_t nLocation) {
  Put16(s, nAt + udf::TAG_IDENTIFIER, nId);
  Put16(s, nAt + L::TAG_VERSION, nVersion);
  Put16(s, nAt + L::TAG_SERIAL, 1);
  Put16(s, nAt + udf::TAG_CRC_LENGTH, static_cast<uint32_t>(nLength - udf::TAG_SIZE));
  Put32(s, nAt + udf::TAG_LOCATION, nLocation);
  UdfReseal(s, nAt);
}

void Break(std::string& s, size_t nAt, UdfBreak how) {
  switch (how) {
    case UdfBreak::NONE: return;
    case UdfBreak::CHECKSUM: s[nAt + udf::TAG_CHECKSUM] ^= 0x5A; return;
    case UdfBreak::CRC: Put16(s, nAt + udf::TAG_CRC, Get16(s, nAt + udf::TAG_CRC) ^ 0x1234); break;
    case UdfBreak::TAG_ID: Put16(s, nAt + udf::TAG_IDENTIFIER, Get16(s, nAt + udf::TAG_IDENTIFIER) + 100); break;
    case UdfBreak::LOCATION: ++s[nAt + udf::TAG_LOCATION]; break;
  }
  Put8(s, nAt + udf::TAG_CHECKSUM, TagChecksum(s, nAt));
}

// A fixed-size field of OSTA compressed Unicode, its used length last.
std::string DString(const std::string& text, size_t nSize) {
  std::string d(nSize, '\0');
  Put8(d, L::DSTRING_COMPRESSION, 8);
  d.replace(L::DSTRING_COMPRESSION + 1, text.size(), text);
  Put8(d, nSize - 1, static_cast<uint32_t>(text.size() + 1));
  return d;
}

std::string CharSpec() {
  std::string c(L::CHARSPEC_SIZE, '\0');
  c.replace(L::CHARSPEC_INFORMATION, 23, "OSTA Compressed Unicode");
  return c;
}

// An entity identifier; the suffix of the UDF ones starts with the revision.
std::string RegId(const std::string& id, uint16_t nRevision) {
  std::string r(L::REGID_SIZE, '\0');
  r.replace(L::REGID_IDENTIFIER, id.size(), id);
  if (nRevision) Put16(r, L::REGID_SUFFIX, nRevision);
  return r;
}

std::string Timestamp(const UdfTime& t) {
  std::string s(L::TS_SIZE, '\0');
  const int nZone = t.bZoneUnspecified ? udf::TS_ZONE_UNSPECIFIED : t.nZoneMinutes;
  Put16(s, udf::TS_TYPE_AND_ZONE, static_cast<uint32_t>((t.nType << 12) | (nZone & 0xFFF)));
  Put16(s, udf::TS_YEAR, static_cast<uint32_t>(t.nYear));
  // Month, day, hour, minute and second, a byte each.
  const int fields[5] = {t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond};
  for (int i = 0; i < 5; ++i) Put8(s, udf::TS_MONTH + i, static_cast<uint32_t>(fields[i]));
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
  std::string Primary() const;
  std::vector<std::string> VolumeSequence(uint32_t nStart, const std::map<int, UdfBreak>& breaks) const;
  std::string Map2(const std::string& type) const;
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
    size_t nBytes = Pad4(udf::FID_FIXED_SIZE);
    for (size_t c : item.children) nBytes += Pad4(udf::FID_FIXED_SIZE + Identifier(*m_items[c].pNode).size());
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
  std::string r(Pad4(udf::FID_FIXED_SIZE + name.size()), '\0');
  Put16(r, L::FID_VERSION, 1);
  Put8(r, udf::FID_CHARACTERISTICS, nFlags);
  Put8(r, udf::FID_NAME_LENGTH, static_cast<uint32_t>(name.size()));
  PutLongAd(r, udf::FID_ICB, B, nIcb, MetaRef());
  PutBytes(r, udf::FID_FIXED_SIZE, name);
  Seal(r, 0, r.size(), udf::TAG_FILE_IDENTIFIER, m_nVersion, nLocation);
  const UdfNode* pNode = item.pNode;
  if (pNode->nameLength || pNode->iuLength) {
    if (pNode->nameLength) Put8(r, udf::FID_NAME_LENGTH, *pNode->nameLength);
    if (pNode->iuLength) Put16(r, udf::FID_IU_LENGTH, *pNode->iuLength);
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
  dir.dirBytes = IdentifierRecord(self, "", udf::FID_DIRECTORY | udf::FID_PARENT, parent.nFirst, location(0));
  for (size_t c : dir.children) {
    const Item& child = m_items[c];
    const UdfNode& node = *child.pNode;
    uint32_t nIcb = child.bLink ? m_items.at(m_byPath.at(*node.linkTo)).nFirst : child.nFirst;
    if (node.icbBlock) nIcb = *node.icbBlock;
    const uint8_t nFlags =
        static_cast<uint8_t>((node.bHidden ? udf::FID_HIDDEN : 0) | (node.bDirectory ? udf::FID_DIRECTORY : 0) |
                             (node.bDeleted ? udf::FID_DELETED : 0) | node.nCharacteristics);
    dir.dirBytes += IdentifierRecord(child, Identifier(node), nFlags, nIcb, location(dir.dirBytes.size()));
  }
}

std::string Writer::AllocationDescriptor(const Item& item, uint32_t nLength, uint32_t nType, uint32_t nBlock,
                                         uint16_t nRef) const {
  const uint32_t nField = (nType << L::AD_TYPE_SHIFT) | (nLength & udf::AD_LENGTH_MASK);
  if (item.ad == UdfAd::LONG) {
    std::string d(udf::LONG_AD_SIZE, '\0');
    PutLongAd(d, 0, nField, nBlock, nRef);
    return d;
  }
  std::string d(item.ad == UdfAd::SHORT ? udf::SHORT_AD_SIZE : udf::EXT_AD_SIZE, '\0');
  Put32(d, udf::AD_LENGTH, nField);
  if (item.ad == UdfAd::SHORT) {
    Put32(d, udf::AD_POSITION, nBlock);
  } else {
    Put32(d, L::EXT_AD_RECORDED_LENGTH, nType == udf::EXTENT_RECORDED ? nLength : 0);
    Put32(d, L::EXT_AD_INFORMATION_LENGTH, nLength);
    Put32(d, udf::EXT_AD_LOCATION, nBlock);
    Put16(d, udf::EXT_AD_PARTITION, nRef);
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
  const size_t nHeader = bExtended ? udf::EFE_FIXED_SIZE : udf::FE_FIXED_SIZE;
  std::string inline_;
  if (!bStale && item.ad == UdfAd::INLINE) inline_ = node.bDirectory ? item.dirBytes : node.contents;
  const std::string& body = inline_.empty() ? ads : inline_;
  if (nHeader + body.size() > B) throw std::invalid_argument("entry does not fit its block: " + item.path);
  std::string e(nHeader + body.size(), '\0');
  const bool bChained = node.nIndirect > 0 || node.bStaleEntry;
  PutIcbTag(e, bChained, node.bDirectory ? L::FILE_TYPE_DIRECTORY : L::FILE_TYPE_FILE);
  Put16(e, udf::ICB_FLAGS,
        item.ad == UdfAd::SHORT      ? udf::AD_SHORT
        : item.ad == UdfAd::LONG     ? udf::AD_LONG
        : item.ad == UdfAd::EXTENDED ? udf::AD_EXTENDED
                                     : udf::AD_IN_ENTRY);
  Put32(e, L::FE_UID, 0xFFFFFFFF);
  Put32(e, L::FE_GID, 0xFFFFFFFF);
  Put32(e, L::FE_PERMISSIONS, 0x14A5);  // read and execute for everyone
  Put16(e, L::FE_LINK_COUNT, 1);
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
  Put64(e, udf::FE_INFORMATION_LENGTH, nLength);
  const std::string time = Timestamp(date);
  // Access, modification, attribute and (extended only) creation time.
  const size_t nTimes = bExtended ? L::EFE_ACCESS_TIME : L::FE_ACCESS_TIME;
  Put64(e, bExtended ? L::EFE_BLOCKS_RECORDED : L::FE_BLOCKS_RECORDED, nRecorded);
  if (bExtended) Put64(e, L::EFE_OBJECT_SIZE, nLength);
  for (int i = 0; i < (bExtended ? 4 : 3); ++i) PutBytes(e, nTimes + L::TS_SIZE * i, time);
  PutBytes(e, bExtended ? L::EFE_IMPLEMENTATION : L::FE_IMPLEMENTATION, RegId("*torva test", 0));
  Put64(e, bExtended ? L::EFE_UNIQUE_ID : L::FE_UNIQUE_ID, 16 + item.nEntry);
  const size_t nAdLength = bExtended ? udf::EFE_AD_LENGTH : udf::FE_AD_LENGTH;
  Put32(e, nAdLength, static_cast<uint32_t>(body.size()));
  if (!bStale && node.adLength) Put32(e, nAdLength, *node.adLength);
  PutBytes(e, nHeader, body);
  Seal(e, 0, e.size(), bExtended ? udf::TAG_EXTENDED_FILE_ENTRY : udf::TAG_FILE_ENTRY, m_nVersion, nLocation);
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
    groups[g] += AllocationDescriptor(item, B, udf::EXTENT_CONTINUATION, item.continuations[g], MetaRef());
  if (node.bContinuationLoop)
    groups.back() += AllocationDescriptor(item, B, udf::EXTENT_CONTINUATION, item.continuations[0], MetaRef());
  std::string entry = Entry(item, false, groups[0], item.nEntry);
  if (item.ad == UdfAd::INLINE && !groups[0].empty()) throw std::invalid_argument("inline data in extents");
  Break(entry, 0, node.entryBreak);
  PutMetadataBlock(item.nEntry, entry);
  uint32_t nPrevious = item.nEntry;
  for (size_t g = 1; g < groups.size(); ++g) {
    std::string d(udf::AED_FIXED_SIZE + groups[g].size(), '\0');
    Put32(d, L::AED_PREVIOUS, nPrevious);
    Put32(d, udf::AED_AD_LENGTH, static_cast<uint32_t>(groups[g].size()));
    PutBytes(d, udf::AED_FIXED_SIZE, groups[g]);
    nPrevious = item.continuations[g - 1];
    Seal(d, 0, d.size(), udf::TAG_ALLOCATION_EXTENT, m_nVersion, nPrevious);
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
    std::string d(L::IE_SIZE, '\0');
    PutIcbTag(d, true, L::FILE_TYPE_INDIRECT);
    PutLongAd(d, udf::IE_NEXT, B, nTarget, MetaRef());
    Seal(d, 0, d.size(), udf::TAG_INDIRECT_ENTRY, m_nVersion, item.indirects[n]);
    PutMetadataBlock(item.indirects[n], d);
  }
}

std::string Writer::FileSet() const {
  std::string d(L::DESCRIPTOR_SIZE, '\0');
  PutBytes(d, L::FSD_RECORDING_TIME, Timestamp({}));
  Put16(d, L::FSD_INTERCHANGE_LEVEL, 3);
  Put16(d, L::FSD_MAX_INTERCHANGE_LEVEL, 3);
  Put32(d, L::FSD_CHARSET_LIST, 1);
  Put32(d, L::FSD_MAX_CHARSET_LIST, 1);
  PutBytes(d, L::FSD_LV_CHARSET, CharSpec());
  PutBytes(d, L::FSD_LV_IDENTIFIER, DString(m_image.volumeId, 128));
  PutBytes(d, L::FSD_CHARSET, CharSpec());
  PutBytes(d, L::FSD_IDENTIFIER, DString(m_image.volumeId, 32));
  PutLongAd(d, udf::FSD_ROOT_ICB, B, m_items[0].nFirst, MetaRef());
  PutBytes(d, L::FSD_DOMAIN, RegId("*OSTA UDF Compliant", m_image.nRevision));
  Seal(d, 0, d.size(), udf::TAG_FILE_SET, m_nVersion, 0);
  Break(d, 0, m_image.fileSetBreak);
  return d;
}

std::string Writer::Block(uint16_t nId, size_t nLength, uint32_t nLocation, std::string body) const {
  body.resize(std::max(body.size(), nLength), '\0');
  Seal(body, 0, nLength, nId, m_nVersion, nLocation);
  return body;
}

// A partition map of type 2 of volume 1 with its partition type identifier.
std::string Writer::Map2(const std::string& type) const {
  std::string map(udf::MAP2_SIZE, '\0');
  Put8(map, udf::MAP_TYPE, 2);
  Put8(map, udf::MAP_LENGTH, udf::MAP2_SIZE);
  PutBytes(map, L::MAP2_TYPE_IDENTIFIER, RegId(type, m_image.nRevision));
  Put16(map, L::MAP2_VOLUME_SEQUENCE, 1);
  return map;
}

std::string Writer::LogicalVolume(uint32_t nSequence, uint32_t nBlock) const {
  std::string maps(L::MAP1_SIZE, '\0');
  Put8(maps, udf::MAP_TYPE, 1);
  Put8(maps, udf::MAP_LENGTH, L::MAP1_SIZE);
  Put16(maps, L::MAP1_VOLUME_SEQUENCE, 1);
  if (m_image.nSparablePacket && !m_bMeta) {
    maps = Map2("*UDF Sparable Partition");
    Put16(maps, udf::SPARABLE_PACKET_LENGTH, m_image.nSparablePacket);
  }
  if (m_bMeta) {
    std::string map = Map2("*UDF Metadata Partition");
    Put32(map, udf::METADATA_FILE, METADATA_ENTRY);
    Put32(map, udf::METADATA_MIRROR, MIRROR_ENTRY);
    Put32(map, L::METADATA_BITMAP, 0xFFFFFFFF);
    Put32(map, L::METADATA_ALLOCATION_UNIT, 32);
    Put16(map, L::METADATA_ALIGNMENT_UNIT, 1);
    Put8(map, L::METADATA_FLAGS, 1);  // the mirror is a copy of its own
    maps += map;
  }
  std::string d(udf::LVD_MAPS + maps.size(), '\0');
  Put32(d, udf::VD_SEQUENCE_NUMBER, nSequence);
  PutBytes(d, L::LVD_CHARSET, CharSpec());
  PutBytes(d, L::LVD_IDENTIFIER, DString(m_image.volumeId, 128));
  Put32(d, udf::LVD_BLOCK_SIZE, B);
  PutBytes(d, L::LVD_DOMAIN, RegId("*OSTA UDF Compliant", m_image.nRevision));
  PutLongAd(d, udf::LVD_FILE_SET, B, 0, MetaRef());
  Put32(d, udf::LVD_MAP_TABLE_LENGTH, static_cast<uint32_t>(maps.size()));
  Put32(d, udf::LVD_MAP_COUNT, m_bMeta ? 2 : 1);
  PutBytes(d, L::LVD_IMPLEMENTATION, RegId("*torva test", 0));
  Put32(d, L::LVD_INTEGRITY + udf::EXTENT_LENGTH, 2 * B);
  Put32(d, L::LVD_INTEGRITY + udf::EXTENT_LOCATION, INTEGRITY);
  PutBytes(d, udf::LVD_MAPS, maps);
  return Block(udf::TAG_LOGICAL_VOLUME, d.size(), nBlock, d);
}

std::string Writer::Primary() const {
  std::string d(L::DESCRIPTOR_SIZE, '\0');
  PutBytes(d, L::PVD_IDENTIFIER, DString(m_image.volumeId, 32));
  Put16(d, L::PVD_SEQUENCE_NUMBER, 1);
  Put16(d, L::PVD_MAX_SEQUENCE_NUMBER, 1);
  Put16(d, L::PVD_INTERCHANGE_LEVEL, 2);
  Put16(d, L::PVD_MAX_INTERCHANGE_LEVEL, 3);
  Put32(d, L::PVD_CHARSET_LIST, 1);
  Put32(d, L::PVD_MAX_CHARSET_LIST, 1);
  PutBytes(d, L::PVD_VOLUME_SET, DString("0123456789ABCDEF" + m_image.volumeId, 128));
  PutBytes(d, L::PVD_DESCRIPTOR_CHARSET, CharSpec());
  PutBytes(d, L::PVD_EXPLANATORY_CHARSET, CharSpec());
  PutBytes(d, L::PVD_APPLICATION, RegId("*torva test", 0));
  PutBytes(d, L::PVD_RECORDING_TIME, Timestamp({}));
  PutBytes(d, L::PVD_IMPLEMENTATION, RegId("*torva test", 0));
  return d;
}

std::vector<std::string> Writer::VolumeSequence(uint32_t nStart, const std::map<int, UdfBreak>& breaks) const {
  std::vector<std::string> seq;
  seq.push_back(Block(L::TAG_PRIMARY, L::DESCRIPTOR_SIZE, nStart, Primary()));
  std::string d(L::DESCRIPTOR_SIZE, '\0');
  Put32(d, udf::VD_SEQUENCE_NUMBER, 1);
  PutBytes(d, L::IUVD_IDENTIFIER, RegId("*UDF LV Info", m_image.nRevision));
  PutBytes(d, L::IUVD_LV_CHARSET, CharSpec());
  PutBytes(d, L::IUVD_LV_IDENTIFIER, DString(m_image.volumeId, 128));
  PutBytes(d, L::IUVD_IMPLEMENTATION, RegId("*torva test", 0));
  seq.push_back(Block(L::TAG_IMPLEMENTATION_USE, L::DESCRIPTOR_SIZE, nStart + 1, d));

  d.assign(L::DESCRIPTOR_SIZE, '\0');
  Put32(d, udf::VD_SEQUENCE_NUMBER, 2);
  Put16(d, L::PD_FLAGS, 1);  // allocated
  PutBytes(d, L::PD_CONTENTS, RegId(m_nVersion == 2 ? "+NSR02" : "+NSR03", 0));
  Put32(d, L::PD_ACCESS_TYPE, 1);  // read only
  Put32(d, udf::PD_START, PARTITION);
  Put32(d, udf::PD_LENGTH, m_nPartitionLength);
  PutBytes(d, L::PD_IMPLEMENTATION, RegId("*torva test", 0));
  seq.push_back(Block(udf::TAG_PARTITION, L::DESCRIPTOR_SIZE, nStart + 2, d));

  seq.push_back(LogicalVolume(3, nStart + 3));
  d.assign(L::USD_SIZE, '\0');
  Put32(d, udf::VD_SEQUENCE_NUMBER, 4);
  seq.push_back(Block(L::TAG_UNALLOCATED_SPACE, L::USD_SIZE, nStart + 4, d));
  seq.push_back(Block(udf::TAG_TERMINATING, L::DESCRIPTOR_SIZE, nStart + 5, ""));
  for (std::string& desc : seq) {
    auto it = breaks.find(static_cast<int>(Get16(desc, udf::TAG_IDENTIFIER)));
    if (it != breaks.end()) Break(desc, 0, it->second);
  }
  return seq;
}

std::string Writer::Integrity() const {
  const uint32_t nMaps = m_bMeta ? 2 : 1;
  // The free space table is left zero; the size table follows it.
  const size_t nSizes = L::LVID_TABLES + 4 * nMaps, nUse = L::LVID_TABLES + 8 * nMaps;
  std::string d(nUse + L::LVIU_SIZE, '\0');
  PutBytes(d, L::LVID_RECORDING_TIME, Timestamp({}));
  Put32(d, L::LVID_INTEGRITY_TYPE, 1);  // closed
  Put64(d, L::LVID_NEXT_UNIQUE_ID, 16 + m_nMetaBlocks);
  Put32(d, L::LVID_PARTITION_COUNT, nMaps);
  Put32(d, L::LVID_IU_LENGTH, L::LVIU_SIZE);
  Put32(d, nSizes, m_nPartitionLength);
  if (m_bMeta) Put32(d, nSizes + 4, m_nMetaBlocks);
  PutBytes(d, nUse, RegId("*torva test", 0));
  Put32(d, nUse + L::LVIU_FILES, m_nFiles);
  Put32(d, nUse + L::LVIU_DIRECTORIES, m_nDirs);
  Put16(d, nUse + L::LVIU_MIN_READ_REVISION, m_image.nRevision);
  Put16(d, nUse + L::LVIU_MIN_WRITE_REVISION, m_image.nRevision);
  Put16(d, nUse + L::LVIU_MAX_WRITE_REVISION, m_image.nRevision);
  return Block(L::TAG_INTEGRITY, d.size(), INTEGRITY, d);
}

std::string Writer::MetadataEntry(bool bMirror) const {
  const uint32_t nSelf = bMirror ? MIRROR_ENTRY : METADATA_ENTRY;
  std::string e(udf::EFE_FIXED_SIZE + udf::SHORT_AD_SIZE, '\0');
  PutIcbTag(e, false, bMirror ? L::FILE_TYPE_MIRROR : L::FILE_TYPE_METADATA);
  Put16(e, L::FE_LINK_COUNT, 1);
  Put64(e, udf::FE_INFORMATION_LENGTH, uint64_t{m_nMetaBlocks} * B);
  Put64(e, L::EFE_OBJECT_SIZE, uint64_t{m_nMetaBlocks} * B);
  Put64(e, L::EFE_BLOCKS_RECORDED, m_nMetaBlocks);
  for (int i = 0; i < 4; ++i) PutBytes(e, L::EFE_ACCESS_TIME + L::TS_SIZE * i, Timestamp({}));
  PutBytes(e, L::EFE_IMPLEMENTATION, RegId("*torva test", 0));
  Put32(e, udf::EFE_AD_LENGTH, udf::SHORT_AD_SIZE);
  uint32_t nField = m_nMetaBlocks * B, nAt = METADATA_START + (bMirror ? m_nMetaBlocks : 0);
  if (m_image.metadataLoop == UdfMetadataLoop::CONTINUATION) {
    nField = EXTENT_CONTINUES | B;
    nAt = SPARE_BLOCK;
  } else if (m_image.metadataLoop == UdfMetadataLoop::OVER_ENTRIES) {
    nAt = nSelf;
  }
  Put32(e, udf::EFE_FIXED_SIZE + udf::AD_LENGTH, nField);
  Put32(e, udf::EFE_FIXED_SIZE + udf::AD_POSITION, nAt);
  Seal(e, 0, e.size(), udf::TAG_EXTENDED_FILE_ENTRY, m_nVersion, nSelf);
  Break(e, 0, bMirror ? m_image.mirrorBreak : m_image.metadataBreak);
  return e;
}

std::string Recognition(const char* pszId, size_t nSize) {
  std::string d(nSize, '\0');
  d.replace(udf::VRS_IDENTIFIER, udf::VRS_IDENTIFIER_LENGTH, pszId);
  Put8(d, L::VRS_VERSION, 1);
  return d;
}

void Writer::WriteRecognition(uint64_t nAt) {
  const uint64_t nStride = std::max<uint64_t>(B, L::VRS_SIZE);
  const char* ids[3] = {"BEA01", m_nVersion == 2 ? "NSR02" : "NSR03", "TEA01"};
  for (int i = 0; i < 3; ++i) Put(nAt + nStride * i, Recognition(ids[i], L::VRS_SIZE));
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
    iso.descriptors.push_back({0, IsoDescriptor::NO_TREE, true, Recognition(pszId, L::VRS_VERSION + 1)});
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
  PutMetadataBlock(1, Block(udf::TAG_TERMINATING, L::DESCRIPTOR_SIZE, 1, ""));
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
  std::string anchor(L::DESCRIPTOR_SIZE, '\0');
  Put32(anchor, udf::AVDP_MAIN_VDS + udf::EXTENT_LENGTH, SEQUENCE_BLOCKS * B);
  Put32(anchor, udf::AVDP_MAIN_VDS + udf::EXTENT_LOCATION, MAIN_SEQUENCE);
  Put32(anchor, udf::AVDP_RESERVE_VDS + udf::EXTENT_LENGTH, SEQUENCE_BLOCKS * B);
  Put32(anchor, udf::AVDP_RESERVE_VDS + udf::EXTENT_LOCATION, RESERVE_SEQUENCE);
  std::vector<uint64_t> anchors{ANCHOR};
  if (m_image.bAnchorBeforeLast) anchors.push_back(nBlocks - 257);
  if (m_image.bLastAnchor) anchors.push_back(nBlocks - 1);
  for (uint64_t nAt : anchors) {
    std::string a = Block(udf::TAG_ANCHOR, L::DESCRIPTOR_SIZE, static_cast<uint32_t>(nAt), anchor);
    if (nAt == ANCHOR) Break(a, 0, m_image.anchorBreak);
    PutBlock(static_cast<uint32_t>(nAt), a);
  }
  for (uint32_t nStart : {MAIN_SEQUENCE, RESERVE_SEQUENCE}) {
    const auto seq = VolumeSequence(nStart, nStart == MAIN_SEQUENCE ? m_image.mainBreaks : m_image.reserveBreaks);
    for (size_t n = 0; n < seq.size(); ++n) PutBlock(nStart + static_cast<uint32_t>(n), seq[n]);
  }
  PutBlock(INTEGRITY, Integrity());
  PutBlock(INTEGRITY + 1, Block(udf::TAG_TERMINATING, L::DESCRIPTOR_SIZE, INTEGRITY + 1, ""));
  if (m_bMeta) {
    PutBlock(PARTITION + METADATA_ENTRY, MetadataEntry(false));
    PutBlock(PARTITION + MIRROR_ENTRY, MetadataEntry(true));
    if (m_image.metadataLoop == UdfMetadataLoop::CONTINUATION) {
      std::string d(udf::AED_FIXED_SIZE + udf::SHORT_AD_SIZE, '\0');
      Put32(d, udf::AED_AD_LENGTH, udf::SHORT_AD_SIZE);
      Put32(d, udf::AED_FIXED_SIZE + udf::AD_LENGTH, EXTENT_CONTINUES | B);
      Put32(d, udf::AED_FIXED_SIZE + udf::AD_POSITION, SPARE_BLOCK);
      Seal(d, 0, d.size(), udf::TAG_ALLOCATION_EXTENT, m_nVersion, SPARE_BLOCK);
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
    const uint64_t nBase =
        dir.ad == UdfAd::INLINE
            ? MetaOffset(dir.nEntry) + (dir.pNode->bExtendedEntry ? udf::EFE_FIXED_SIZE : udf::FE_FIXED_SIZE)
            : MetaOffset(dir.nDirData);
    uint64_t nAt = Pad4(udf::FID_FIXED_SIZE);
    for (size_t c : dir.children) {
      placement.identifiers[m_items[c].path] = nBase + nAt;
      nAt += Pad4(udf::FID_FIXED_SIZE + Identifier(*m_items[c].pNode).size());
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
  const size_t nLength = Get16(image, nOffset + udf::TAG_CRC_LENGTH);
  Put16(image, nOffset + udf::TAG_CRC, UdfCrc(image, nOffset + udf::TAG_SIZE, nLength));
  Put8(image, nOffset + udf::TAG_CHECKSUM, TagChecksum(image, nOffset));
}

}  // namespace torva_test
