#include "udf/UdfReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ByteOrder.h"
#include "image/Disc.h"
#include "tree/Allowance.h"
#include "udf/Identifiers.h"
#include "udf/Layout.h"
#include "udf/PartitionTables.h"
#include "udf/Recognition.h"
#include "udf/Tag.h"
#include "udf/VolumeDescriptors.h"

using udf::CEntry;
using udf::CIdentifier;
using udf::CIdentifierReader;
using udf::CLocation;
using udf::CPartitions;

namespace {

constexpr uint64_t MAX_RECORDED_SIZE = 0xFFFFFFFFu;

// The root directory of the file set the logical volume names.
bool ReadRootEntry(CPartitions& partitions, CLocation fileSet, CEntry& root) {
  unsigned char block[udf::MAX_BLOCK_SIZE];
  uint64_t nSector = 0;
  if (!partitions.ReadBlock(fileSet, block, &nSector) ||
      !udf::IsValidTag(block, partitions.GetBlockSize(), udf::TAG_FILE_SET, fileSet.nBlock))
    return false;
  const CLocation rootIcb{ReadLE32(block, udf::FSD_ROOT_ICB + udf::AD_POSITION),
                          ReadLE16(block, udf::FSD_ROOT_ICB + udf::LONG_AD_PARTITION)};
  return udf::ReadEntry(partitions, rootIcb, root);
}

}  // namespace

CUdfReader::CUdfReader(CDisc& disc, CAllowance& allowance) : m_disc(disc), m_allowance(allowance) {}

CUdfReader::~CUdfReader() = default;

bool CUdfReader::Open() {
  if (!udf::HasRecognitionSequence(m_disc)) return false;
  for (uint32_t nBlockSize : udf::BLOCK_SIZES)
    if (OpenWithBlockSize(nBlockSize)) return true;
  return false;
}

bool CUdfReader::OpenWithBlockSize(uint32_t nBlockSize) {
  CPartitions probe(m_disc, m_allowance, nBlockSize);
  for (int nPlace = 0; nPlace < udf::ANCHOR_PLACES; ++nPlace) {
    udf::CAnchor anchor{};
    if (!udf::ReadAnchor(probe, nPlace, anchor)) continue;
    // The reserve sequence stands in for a damaged main one.
    if (OpenSequence(std::make_unique<CPartitions>(m_disc, m_allowance, nBlockSize), anchor.nMainLocation,
                     anchor.nMainLength) ||
        OpenSequence(std::make_unique<CPartitions>(m_disc, m_allowance, nBlockSize), anchor.nReserveLocation,
                     anchor.nReserveLength))
      return true;
  }
  return false;
}

bool CUdfReader::OpenSequence(std::unique_ptr<CPartitions> pPartitions, uint32_t nLocation, uint32_t nLength) {
  udf::CLogicalVolume volume;
  if (!udf::ReadVolumeSequence(*pPartitions, nLocation, nLength, volume)) return false;
  udf::LoadPartitionTables(*pPartitions, volume);
  if (!ReadRootEntry(*pPartitions, volume.fileSet, m_root)) return false;
  m_pPartitions = std::move(pPartitions);
  return true;
}

// What a directory may read is charged to the tree's allowance, as for
// ISO 9660 directories; once that is spent, directories read as empty.
std::vector<CPiece> CUdfReader::ChargePieces(const std::vector<CPiece>& pieces, uint64_t* pnLength) {
  std::vector<CPiece> granted;
  *pnLength = 0;
  for (const CPiece& piece : pieces) {
    if (piece.nKind != PIECE_DATA) break;
    const uint64_t nByte = uint64_t{piece.nBlock} * udf::CONTAINER_BLOCK + piece.nOffset;
    const auto nGranted = static_cast<uint32_t>(udf::ChargeDirectoryBytes(m_disc, m_allowance, nByte, piece.nLength));
    if (nGranted == 0) break;
    granted.push_back(CPiece{piece.nBlock, nGranted, piece.nOffset, PIECE_DATA, 0});
    *pnLength += nGranted;
    if (nGranted < piece.nLength) break;
  }
  return granted;
}

std::unique_ptr<CNode> CUdfReader::MakeDirectory(const CEntry& entry) {
  if (!m_directories.Insert(entry.nSector)) return nullptr;
  uint64_t nLength = 0;
  std::vector<CPiece> granted = ChargePieces(entry.pieces, &nLength);
  auto pNode = std::make_unique<CNode>();
  pNode->SetFlags(FLAG_DIRECTORY);
  pNode->SetDate(entry.date);
  // The pieces tell expansion where the identifiers are; the size shown is
  // the information length in whole blocks.
  KeepPieces(*pNode, granted);
  pNode->SetDataLength(static_cast<uint32_t>(std::min(entry.nLength, MAX_RECORDED_SIZE)));
  return pNode;
}

// Directories are made in the order the pool hands out their nodes, so a
// directory's pieces nearly always go at the end.
void CUdfReader::KeepPieces(const CNode& directory, const std::vector<CPiece>& pieces) {
  const uint32_t hNode = CNode::HandleOf(&directory);
  auto place = std::upper_bound(m_directoryPieces.begin(), m_directoryPieces.end(), hNode,
                                [](uint32_t h, const CDirectoryPiece& kept) { return h < kept.hNode; });
  for (const CPiece& piece : pieces) place = std::next(m_directoryPieces.insert(place, {hNode, piece}));
}

std::vector<CPiece> CUdfReader::PiecesOf(const CNode& directory) const {
  const uint32_t hNode = CNode::HandleOf(&directory);
  const auto first = std::lower_bound(m_directoryPieces.begin(), m_directoryPieces.end(), hNode,
                                      [](const CDirectoryPiece& kept, uint32_t h) { return kept.hNode < h; });
  std::vector<CPiece> pieces;
  for (auto it = first; it != m_directoryPieces.end() && it->hNode == hNode; ++it) pieces.push_back(it->piece);
  return pieces;
}

std::unique_ptr<CNode> CUdfReader::MakeFile(const CEntry& entry, const std::shared_ptr<CEntry>& pKept) {
  auto pNode = std::make_unique<CNode>();
  pNode->SetFlags(entry.nExtents > 1 ? FLAG_MULTI_EXTENT : 0);
  pNode->SetDate(entry.date);
  if (entry.nRecorded == 0) {
    pNode->SetDataLength(0);
  } else if (pKept) {
    pNode->SetPieces(std::shared_ptr<const std::vector<CPiece>>(pKept, &pKept->pieces), entry.nRecorded);
  } else {
    // One run of the whole file, which the node holds by itself.
    pNode->SetExtent(entry.pieces[0].nBlock);
    pNode->SetDataLength(entry.pieces[0].nLength);
  }
  return pNode;
}

// An entry's pieces are kept once for all the identifiers that name it, and
// an ICB that leads to no entry is remembered as well. Most entries are
// named once and hold no more than a node keeps by itself (one run of the
// whole file): those are only marked read, and a second name reads such an
// entry again and keeps it, so that none is read more than twice. A file
// keeps its recorded length: what its descriptors leave out, or place
// where nothing can be read, follows as unreadable bytes.
const CEntry* CUdfReader::FindEntry(CLocation icb, std::shared_ptr<CEntry>* pKept) {
  pKept->reset();
  uint64_t nSector = 0;
  if (m_pPartitions->Resolve(icb, &nSector) == 0) return nullptr;
  const uint64_t nKey = nSector << 16 | icb.nPartition;
  if (const auto it = m_entries.find(nKey); it != m_entries.end()) {
    *pKept = it->second;
    return it->second.get();
  }
  CEntry& entry = m_scratch;
  if (!udf::ReadEntry(*m_pPartitions, icb, entry)) {
    m_entries.emplace(nKey, nullptr);
    return nullptr;
  }
  udf::AppendZeros(entry.pieces, entry.nRecorded - entry.nLength, PIECE_UNREADABLE);
  const bool bInline = entry.nRecorded == 0 || CNode::HoldsInline(entry.pieces, entry.nRecorded);
  if (bInline && MarkReadOnce(nSector)) return &entry;
  *pKept = std::make_shared<CEntry>(entry);
  (*pKept)->pieces.shrink_to_fit();
  m_entries.emplace(nKey, *pKept);
  return pKept->get();
}

bool CUdfReader::MarkReadOnce(uint64_t nSector) {
  if (m_readOnce.empty()) m_readOnce.resize(m_pPartitions->GetSectorCount());
  if (nSector >= m_readOnce.size() || m_readOnce[nSector]) return false;
  m_readOnce[nSector] = true;
  return true;
}

CNode* CUdfReader::MakeRoot() {
  CNode* pRoot = MakeDirectory(m_root).release();
  m_root = CEntry{};
  return pRoot;
}

// Once the tree's allowances are spent nothing more is read, as though
// the directory in hand ended there.
int CUdfReader::BuildSkeleton(CTreeISO& tree) {
  // Breadth first, without recursion: any depth fits the stack.
  std::vector<CNode*> pending{tree.GetRoot()};
  CIdentifier identifier;
  std::shared_ptr<CEntry> pKept;
  for (size_t nNext = 0; nNext < pending.size(); ++nNext) {
    CNode* pParent = pending[nNext];
    const std::vector<CPiece> pieces = PiecesOf(*pParent);
    CIdentifierReader reader(*m_pPartitions, pieces, m_directoryBytes);
    while (!m_allowance.IsSpent() && reader.Next(identifier)) {
      if (!(identifier.nCharacteristics & udf::FID_DIRECTORY)) continue;
      // Directories lie apart, each entry ahead of its identifiers, which
      // are read when the walk comes to it: the entry's block is read by
      // itself, nothing ahead of it.
      ReadEntriesAhead(&identifier, 1, true);
      const CEntry* pEntry = FindEntry(identifier.icb, &pKept);
      m_pPartitions->DropReadAhead();
      if (!pEntry) continue;
      std::unique_ptr<CNode> pNode = MakeDirectory(*pEntry);
      if (!pNode) continue;
      if (identifier.nCharacteristics & udf::FID_HIDDEN) pNode->SetFlags(FLAG_DIRECTORY | FLAG_HIDDEN);
      pNode->SetName(identifier.name, identifier.nNameLength);
      pending.push_back(pNode.get());
      tree.Insert(pNode.release(), pParent);
    }
  }
  return RESULT_OK;
}

// A directory's files are taken a batch of identifiers at a time, so that
// the entries they lead to are read ahead together.
int CUdfReader::ExpandDirectory(CTreeISO& tree, CNode* pDirectory, uint32_t* pnTotalBytes) {
  const std::vector<CPiece> pieces = PiecesOf(*pDirectory);
  CIdentifierReader reader(*m_pPartitions, pieces, m_directoryBytes);
  // As many identifiers as one read ahead takes entries; kept from one
  // directory to the next, as a batch is larger than its names.
  std::vector<CIdentifier>& batch = m_batch;
  std::shared_ptr<CEntry> pKept;
  if (batch.empty()) batch.resize(udf::CBlockRuns::MAX_BYTES / m_pPartitions->GetBlockSize());
  int nCount = 0;
  while (!m_allowance.IsSpent()) {
    size_t nHeld = 0;
    while (nHeld < batch.size() && reader.Next(batch[nHeld]))
      if (!(batch[nHeld].nCharacteristics & udf::FID_DIRECTORY)) ++nHeld;
    if (nHeld == 0) break;
    // A file's entry may be followed by its data and then the next
    // file's, within what the read windows take at once.
    ReadEntriesAhead(batch.data(), nHeld, false);
    for (size_t n = 0; n < nHeld && !m_allowance.IsSpent(); ++n) {
      const CIdentifier& identifier = batch[n];
      // A file whose entry cannot be read is left out.
      const CEntry* pEntry = FindEntry(identifier.icb, &pKept);
      if (!pEntry) continue;
      std::unique_ptr<CNode> pFile = MakeFile(*pEntry, pKept);
      if (identifier.nCharacteristics & udf::FID_HIDDEN) pFile->SetFlags(pFile->GetFlags() | FLAG_HIDDEN);
      pFile->SetName(identifier.name, identifier.nNameLength);
      ++nCount;
      *pnTotalBytes += static_cast<uint32_t>(pFile->GetFullLength());
      tree.Insert(pFile.release(), pDirectory);
    }
    m_pPartitions->DropReadAhead();
    if (nHeld < batch.size()) break;
  }
  return nCount;
}

void CUdfReader::ReadEntriesAhead(const CIdentifier* pBatch, size_t nHeld, bool bAlone) {
  std::vector<uint64_t>& sectors = m_aheadSectors;
  sectors.clear();
  for (size_t n = 0; n < nHeld; ++n) {
    uint64_t nSector = 0;
    if (m_pPartitions->Resolve(pBatch[n].icb, &nSector) != 0 &&
        m_entries.find(nSector << 16 | pBatch[n].icb.nPartition) == m_entries.end())
      sectors.push_back(nSector);
  }
  m_pPartitions->ReadAhead(sectors, bAlone);
}
