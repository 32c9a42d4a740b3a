#include "support/ImageWriter.h"

#include <algorithm>
#include <stdexcept>

namespace torva_test {
namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t FIRST_DESCRIPTOR = 16;

uint32_t BlocksFor(size_t nBytes) { return static_cast<uint32_t>((nBytes + BLOCK - 1) / BLOCK); }

void PutLE16(std::string& s, size_t n, uint32_t v) {
  s[n] = static_cast<char>(v & 0xFF);
  s[n + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutBE16(std::string& s, size_t n, uint32_t v) {
  s[n] = static_cast<char>((v >> 8) & 0xFF);
  s[n + 1] = static_cast<char>(v & 0xFF);
}
void PutLE32(std::string& s, size_t n, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[n + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutBE32(std::string& s, size_t n, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[n + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}
void PutBoth16(std::string& s, size_t n, uint32_t v) {
  PutLE16(s, n, v);
  PutBE16(s, n + 2, v);
}
void PutBoth32(std::string& s, size_t n, uint32_t v) {
  PutLE32(s, n, v);
  PutBE32(s, n + 4, v);
}

std::string StripVersion(const std::string& name) {
  const size_t nAt = name.rfind(";1");
  return nAt != std::string::npos && nAt + 2 == name.size() ? name.substr(0, nAt) : name;
}

// A directory of one tree, in path table order.
struct Dir {
  const IsoNode* pNode;
  std::string path;
  uint32_t nParent;  // path table number of the parent, 1 for the root
  uint32_t nBlocks = 1;
  uint32_t nExtent = 0;
};

class Writer {
 public:
  explicit Writer(const IsoImage& image) : m_image(image) {}
  std::string Write(IsoPlacement* pPlacement);

 private:
  std::string Identifier(const IsoNode& node, bool bJoliet) const;
  std::vector<Dir> ListDirs(bool bJoliet) const;
  template <typename F>
  uint32_t ForEachRecord(const Dir& dir, bool bJoliet, F emit) const;
  uint32_t DirLength(const Dir& dir) const;
  std::string Record(const IsoNode& node, const std::string& id, uint32_t nExtent, uint32_t nLength,
                     const std::string& systemUse = "") const {
    return DirectoryRecord(node, id, nExtent, nLength, systemUse);
  }
  std::string PathTable(const std::vector<Dir>& dirs, bool bJoliet, bool bBigEndian) const;
  void Put(uint32_t nBlock, size_t nOffset, const std::string& bytes);
  void AllocateFiles(const IsoNode& node, uint32_t& nNext);
  void WriteDirs(const std::vector<Dir>& dirs, bool bJoliet);
  std::string Descriptor(const IsoDescriptor& desc) const;
  uint32_t FileExtent(const IsoNode& node) const { return m_fileExtents.at(&node); }

  const IsoImage& m_image;
  std::string m_out;
  std::map<const IsoNode*, uint32_t> m_fileExtents;
  std::map<const IsoNode*, const Dir*> m_dirOf[2];
  std::vector<Dir> m_dirs[2];
  uint32_t m_nTable[2] = {0, 0}, m_nTableSize[2] = {0, 0};
  uint32_t m_nBlocks = 0;
};

std::string Writer::Identifier(const IsoNode& node, bool bJoliet) const {
  if (!bJoliet) return node.name;
  return node.jolietName.empty() ? Ucs2Be(StripVersion(node.name)) : node.jolietName;
}

std::vector<Dir> Writer::ListDirs(bool bJoliet) const {
  std::vector<Dir> dirs{{&m_image.root, "", 1}};
  for (size_t n = 0; n < dirs.size(); ++n) {
    for (const IsoNode& child : dirs[n].pNode->children) {
      if (!child.bDirectory || !child.raw.empty()) continue;
      const std::string path = dirs[n].path.empty() ? child.name : dirs[n].path + "/" + child.name;
      dirs.push_back({&child, path, static_cast<uint32_t>(n + 1)});
    }
  }
  for (Dir& dir : dirs) {
    const uint32_t nUsed = ForEachRecord(dir, bJoliet, [](size_t, const IsoNode*, const std::string&) {});
    dir.nBlocks = std::max({dir.pNode->nMinBlocks, BlocksFor(nUsed), 1u});
  }
  return dirs;
}

// Calls emit(offset, child or null for "." and "..", identifier) for every
// record of the directory; returns the bytes used.
template <typename F>
uint32_t Writer::ForEachRecord(const Dir& dir, bool bJoliet, F emit) const {
  uint32_t nOffset = 0;
  auto place = [&](size_t nLength, bool bNewBlock) {
    const uint32_t nInBlock = nOffset % BLOCK;
    if (nInBlock != 0 && (bNewBlock || nInBlock + nLength > BLOCK)) nOffset += BLOCK - nInBlock;
    const uint32_t nAt = nOffset;
    nOffset += static_cast<uint32_t>(nLength);
    return nAt;
  };
  emit(place(34 + (bJoliet ? 0 : dir.pNode->selfSystemUse.size()), false), nullptr, std::string(1, '\0'));
  emit(place(34, false), nullptr, std::string(1, '\1'));
  for (const IsoNode& child : dir.pNode->children) {
    const std::string id = child.raw.empty() ? Identifier(child, bJoliet) : child.raw;
    const size_t nLength =
        child.raw.empty() ? 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0) + child.systemUse.size() : id.size();
    emit(place(nLength, child.bNewBlock), &child, id);
  }
  return nOffset;
}

uint32_t Writer::DirLength(const Dir& dir) const { return dir.pNode->dataLength.value_or(dir.nBlocks * BLOCK); }

std::string Writer::PathTable(const std::vector<Dir>& dirs, bool bJoliet, bool bBigEndian) const {
  std::string table;
  for (const Dir& dir : dirs) {
    const std::string id = dir.path.empty() ? std::string(1, '\0') : Identifier(*dir.pNode, bJoliet);
    std::string r = PathTableRecord(id, dir.nExtent, static_cast<uint16_t>(dir.nParent));
    if (bBigEndian) {
      PutBE32(r, 2, dir.nExtent);
      PutBE16(r, 6, dir.nParent);
    }
    table += r;
  }
  return table;
}

void Writer::Put(uint32_t nBlock, size_t nOffset, const std::string& bytes) {
  const size_t nAt = static_cast<size_t>(nBlock) * BLOCK + nOffset;
  if (m_out.size() < nAt + bytes.size()) m_out.resize(nAt + bytes.size(), '\0');
  m_out.replace(nAt, bytes.size(), bytes);
}

void Writer::AllocateFiles(const IsoNode& node, uint32_t& nNext) {
  for (const IsoNode& child : node.children) {
    if (!child.raw.empty()) continue;
    if (child.bDirectory) {
      AllocateFiles(child, nNext);
      continue;
    }
    const uint32_t nExtent = child.extent.value_or(nNext);
    if (!child.extent) nNext += BlocksFor(child.contents.size());
    m_fileExtents[&child] = nExtent;
    if (!child.contents.empty()) Put(nExtent, 0, child.contents);
  }
}

void Writer::WriteDirs(const std::vector<Dir>& dirs, bool bJoliet) {
  for (const Dir& dir : dirs) {
    const Dir& parent = dirs[dir.nParent - 1];
    Put(dir.nExtent + dir.nBlocks - 1, BLOCK - 1, std::string(1, '\0'));
    int nSelf = 0;
    ForEachRecord(dir, bJoliet, [&](size_t nOffset, const IsoNode* pChild, const std::string& id) {
      const std::string noUse;
      if (!pChild) {
        const bool bSelf = nSelf++ == 0;
        const Dir& of = bSelf ? dir : parent;
        const std::string& use = bSelf && !bJoliet ? dir.pNode->selfSystemUse : noUse;
        Put(dir.nExtent, nOffset, Record(*of.pNode, id, of.nExtent, DirLength(of), use));
      } else if (!pChild->raw.empty()) {
        Put(dir.nExtent, nOffset, pChild->raw);
      } else if (pChild->bDirectory) {
        const Dir& sub = *m_dirOf[bJoliet].at(pChild);
        Put(dir.nExtent, nOffset, Record(*pChild, id, sub.nExtent, DirLength(sub), pChild->systemUse));
      } else {
        const uint32_t nLength = pChild->dataLength.value_or(static_cast<uint32_t>(pChild->contents.size()));
        Put(dir.nExtent, nOffset, Record(*pChild, id, FileExtent(*pChild), nLength, pChild->systemUse));
      }
    });
  }
}

std::string Writer::Descriptor(const IsoDescriptor& desc) const {
  std::string d(BLOCK, '\0');
  if (!desc.raw.empty()) return d.replace(0, std::min<size_t>(desc.raw.size(), BLOCK), desc.raw, 0, BLOCK);
  d[0] = static_cast<char>(desc.nType);
  d.replace(1, 5, "CD001");
  d[6] = 1;
  if ((desc.nType != 1 && desc.nType != 2) || desc.tree == IsoDescriptor::NO_TREE) return d;
  const bool bJoliet = desc.tree == IsoDescriptor::JOLIET_TREE;
  const std::string spaces(32, ' ');
  d.replace(8, 32, spaces);
  d.replace(40, 32, bJoliet ? Ucs2Be("TORVA_TEST") + std::string(12, '\0') : "TORVA_TEST" + spaces.substr(10));
  PutBoth32(d, 80, m_nBlocks);
  if (desc.nType == 2 && desc.bEscapes) d.replace(88, 3, "%/E");
  PutBoth16(d, 120, 1);
  PutBoth16(d, 124, 1);
  PutBoth16(d, 128, BLOCK);
  const IsoPathTable& over = bJoliet ? m_image.jolietTable : m_image.primaryTable;
  PutBoth32(d, 132, over.recordSize.value_or(m_nTableSize[bJoliet]));
  PutLE32(d, 140, m_nTable[bJoliet]);
  PutBE32(d, 148, m_nTable[bJoliet] + BlocksFor(m_nTableSize[bJoliet]));
  const Dir& root = m_dirs[bJoliet][0];
  d.replace(156, 34, Record(*root.pNode, std::string(1, '\0'), root.nExtent, DirLength(root)));
  d.replace(190, 623, std::string(623, ' '));
  for (size_t nAt : {813, 830, 847, 864}) d.replace(nAt, 17, std::string("2021061512304500") + '\0');
  d[881] = 1;
  return d;
}

std::string Writer::Write(IsoPlacement* pPlacement) {
  std::vector<IsoDescriptor> descs = m_image.descriptors;
  if (descs.empty()) {
    descs.push_back({1, IsoDescriptor::PRIMARY_TREE, true, {}});
    if (m_image.bJoliet) descs.push_back({2, IsoDescriptor::JOLIET_TREE, true, {}});
    descs.push_back({255, IsoDescriptor::NO_TREE, true, {}});
  }
  bool bJolietTree = m_image.bJoliet;
  for (const IsoDescriptor& d : descs) bJolietTree |= d.tree == IsoDescriptor::JOLIET_TREE && d.raw.empty();

  uint32_t nNext = FIRST_DESCRIPTOR + static_cast<uint32_t>(descs.size());
  std::string tables[2];
  for (int t = 0; t < (bJolietTree ? 2 : 1); ++t) {
    m_dirs[t] = ListDirs(t == 1);
    for (const Dir& dir : m_dirs[t]) m_dirOf[t][dir.pNode] = &dir;
    const IsoPathTable& over = t == 1 ? m_image.jolietTable : m_image.primaryTable;
    m_nTableSize[t] = static_cast<uint32_t>(over.bytes ? over.bytes->size() : PathTable(m_dirs[t], t, false).size());
    m_nTable[t] = over.block.value_or(nNext);
    if (!over.block) nNext += 2 * std::max(1u, BlocksFor(m_nTableSize[t]));
  }
  for (int t = 0; t < (bJolietTree ? 2 : 1); ++t) {
    for (Dir& dir : m_dirs[t]) {
      dir.nExtent = t == 0 && dir.pNode->extent ? *dir.pNode->extent : nNext;
      if (!(t == 0 && dir.pNode->extent)) nNext += dir.nBlocks;
    }
  }
  AllocateFiles(m_image.root, nNext);
  for (int t = 0; t < (bJolietTree ? 2 : 1); ++t) {
    WriteDirs(m_dirs[t], t == 1);
    const IsoPathTable& over = t == 1 ? m_image.jolietTable : m_image.primaryTable;
    Put(m_nTable[t], 0, over.bytes.value_or(PathTable(m_dirs[t], t, false)));
    if (!over.bytes && !over.block) Put(m_nTable[t] + BlocksFor(m_nTableSize[t]), 0, PathTable(m_dirs[t], t, true));
  }
  m_nBlocks = std::max({nNext, BlocksFor(m_out.size()), m_image.nMinBlocks});
  m_out.resize(static_cast<size_t>(m_nBlocks) * BLOCK, '\0');
  m_out.replace(0, std::min<size_t>(m_image.systemArea.size(), FIRST_DESCRIPTOR * BLOCK), m_image.systemArea);
  for (size_t n = 0; n < descs.size(); ++n) Put(FIRST_DESCRIPTOR + static_cast<uint32_t>(n), 0, Descriptor(descs[n]));

  if (pPlacement) {
    for (int t = 0; t < (bJolietTree ? 2 : 1); ++t)
      for (const Dir& dir : m_dirs[t])
        (t ? pPlacement->jolietDirExtents : pPlacement->dirExtents)[dir.path] = dir.nExtent;
    std::vector<std::pair<const IsoNode*, std::string>> stack{{&m_image.root, ""}};
    while (!stack.empty()) {
      auto [pNode, path] = stack.back();
      stack.pop_back();
      for (const IsoNode& child : pNode->children) {
        const std::string sub = path.empty() ? child.name : path + "/" + child.name;
        if (child.bDirectory)
          stack.push_back({&child, sub});
        else if (m_fileExtents.count(&child))
          pPlacement->fileExtents[sub] = m_fileExtents[&child];
      }
    }
    pPlacement->nPathTable = m_nTable[0];
    pPlacement->nJolietPathTable = m_nTable[1];
    pPlacement->nPathTableSize = m_nTableSize[0];
    pPlacement->nJolietPathTableSize = m_nTableSize[1];
    pPlacement->nBlocks = m_nBlocks;
  }
  return m_out;
}

}  // namespace

IsoNode IsoFile(const std::string& name, const std::string& contents, uint8_t nFlags) {
  IsoNode node;
  node.name = name;
  node.contents = contents;
  node.nFlags = nFlags;
  return node;
}

IsoNode IsoDir(const std::string& name, std::vector<IsoNode> children) {
  IsoNode node;
  node.bDirectory = true;
  node.name = name;
  node.nFlags = 0x02;
  node.children = std::move(children);
  return node;
}

IsoNode WithJolietName(IsoNode node, const std::string& utf8) {
  node.jolietName = Ucs2Be(utf8);
  return node;
}

std::vector<IsoNode> IsoMultiExtentFile(const std::string& name, const std::vector<std::string>& pieces) {
  std::vector<IsoNode> records;
  for (size_t n = 0; n < pieces.size(); ++n)
    records.push_back(IsoFile(name, pieces[n], n + 1 < pieces.size() ? 0x80 : 0));
  return records;
}

std::string DirectoryRecord(const IsoNode& node, const std::string& id, uint32_t nExtent, uint32_t nLength,
                            const std::string& systemUse) {
  const size_t nSize = 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0) + systemUse.size();
  if (nSize > 255) throw std::invalid_argument("identifier too long for a directory record: " + node.name);
  std::string r(nSize, '\0');
  r[0] = static_cast<char>(nSize);
  PutBoth32(r, 2, nExtent);
  PutBoth32(r, 10, nLength);
  const IsoDate& d = node.date;
  const int date[7] = {d.nYear - 1900, d.nMonth, d.nDay, d.nHour, d.nMinute, d.nSecond, d.nGmtOffset};
  for (int i = 0; i < 7; ++i) r[18 + i] = static_cast<char>(date[i]);
  r[25] = static_cast<char>(node.nFlags);
  PutBoth16(r, 28, 1);
  r[32] = static_cast<char>(id.size());
  r.replace(33, id.size(), id);
  r.replace(nSize - systemUse.size(), systemUse.size(), systemUse);
  return r;
}

std::string WriteImage(const IsoImage& image, IsoPlacement* pPlacement) { return Writer(image).Write(pPlacement); }

std::string Ucs2Be(const std::string& utf8) {
  std::string out;
  auto put = [&out](uint32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
  };
  for (size_t n = 0; n < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[n]);
    const int nExtra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = nExtra == 0 ? c : c & (0x3F >> nExtra);
    for (int i = 1; i <= nExtra && n + i < utf8.size(); ++i) cp = (cp << 6) | (utf8[n + i] & 0x3F);
    n += 1 + nExtra;
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string PathTableRecord(const std::string& identifier, uint32_t nExtent, uint16_t nParent, bool bPad) {
  std::string r(8 + identifier.size() + (bPad && identifier.size() % 2 ? 1 : 0), '\0');
  r[0] = static_cast<char>(identifier.size());
  PutLE32(r, 2, nExtent);
  PutLE16(r, 6, nParent);
  r.replace(8, identifier.size(), identifier);
  return r;
}

}  // namespace torva_test

namespace torva_test {

std::string Both32(uint32_t nValue) {
  std::string s(8, '\0');
  PutBoth32(s, 0, nValue);
  return s;
}

std::string XaEntry(uint16_t nAttributes, uint8_t nFileNumber) {
  std::string entry(14, '\0');
  entry[4] = static_cast<char>(nAttributes >> 8);
  entry[5] = static_cast<char>(nAttributes & 0xFF);
  entry[6] = 'X';
  entry[7] = 'A';
  entry[8] = static_cast<char>(nFileNumber);
  return entry;
}

std::string SuspEntry(const std::string& signature, const std::string& data, uint8_t nVersion) {
  std::string entry = signature.substr(0, 2);
  entry += static_cast<char>(4 + data.size());
  entry += static_cast<char>(nVersion);
  return entry + data;
}

std::string RockRidgeRootEntries(uint8_t nSkip) {
  const std::string id = "RRIP_1991A", description = "ROCK RIDGE", source = "TORVA TEST";
  std::string er;
  er += static_cast<char>(id.size());
  er += static_cast<char>(description.size());
  er += static_cast<char>(source.size());
  er += '\1';
  return SuspEntry("SP", std::string("\xBE\xEF", 2) + static_cast<char>(nSkip)) +
         SuspEntry("ER", er + id + description + source);
}

std::string NmEntry(const std::string& name, uint8_t nFlags) {
  return SuspEntry("NM", std::string(1, static_cast<char>(nFlags)) + name);
}

std::string CeEntry(uint32_t nBlock, uint32_t nOffset, uint32_t nLength) {
  return SuspEntry("CE", Both32(nBlock) + Both32(nOffset) + Both32(nLength));
}

std::string ClEntry(uint32_t nBlock) { return SuspEntry("CL", Both32(nBlock)); }

}  // namespace torva_test
