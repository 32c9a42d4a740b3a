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

std::unique_ptr<CNode> CUdfReader::MakeFile(const std::shared_ptr<CEntry>& pEntry) {
  auto pNode = std::make_unique<CNode>();
  pNode->SetFlags(pEntry->nExtents > 1 ? FLAG_MULTI_EXTENT : 0);
  pNode->SetDate(pEntry->date);
  if (pEntry->nRecorded == 0)
    pNode->SetDataLength(0);
  else
    pNode->SetPieces(std::shared_ptr<const std::vector<CPiece>>(pEntry, &pEntry->pieces), pEntry->nRecorded);
  return pNode;
}

// An entry's pieces are kept once for all the identifiers that name it, and
// an ICB that leads to no entry is remembered as well. Most entries are
// named once and hold no more than a node keeps by itself (one run of the
// whole file): those are only marked read, and a second name reads such an
// entry again and keeps it, so that none is read more than twice. A file
// keeps its recorded length: what its descriptors leave out, or place
// where nothing can be read, follows as unreadable bytes.
std::shared_ptr<CEntry> CUdfReader::FindEntry(CLocation icb) {
  uint64_t nSector = 0;
  if (m_pPartitions->Resolve(icb, &nSector) == 0) return nullptr;
  const uint64_t nKey = nSector << 16 | icb.nPartition;
  if (const auto it = m_entries.find(nKey); it != m_entries.end()) return it->second;
  auto pEntry = std::make_shared<CEntry>();
  if (udf::ReadEntry(*m_pPartitions, icb, *pEntry)) {
    udf::AppendZeros(pEntry->pieces, pEntry->nRecorded - pEntry->nLength, PIECE_UNREADABLE);
    pEntry->pieces.shrink_to_fit();
    const bool bInline = pEntry->nRecorded == 0 || CNode::HoldsInline(pEntry->pieces, pEntry->nRecorded);
    if (bInline && MarkReadOnce(nSector)) return pEntry;
  } else {
    pEntry.reset();
  }
  m_entries.emplace(nKey, pEntry);
  return pEntry;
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
  for (size_t nNext = 0; nNext < pending.size(); ++nNext) {
    CNode* pParent = pending[nNext];
    const std::vector<CPiece> pieces = PiecesOf(*pParent);
    CIdentifierReader reader(*m_pPartitions, pieces);
    while (!m_allowance.IsSpent() && reader.Next(identifier)) {
      if (!(identifier.nCharacteristics & udf::FID_DIRECTORY)) continue;
      const std::shared_ptr<CEntry> pEntry = FindEntry(identifier.icb);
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

int CUdfReader::ExpandDirectory(CTreeISO& tree, CNode* pDirectory, uint32_t* pnTotalBytes) {
  const std::vector<CPiece> pieces = PiecesOf(*pDirectory);
  CIdentifierReader reader(*m_pPartitions, pieces);
  CIdentifier identifier;
  int nCount = 0;
  while (!m_allowance.IsSpent() && reader.Next(identifier)) {
    if (identifier.nCharacteristics & udf::FID_DIRECTORY) continue;
    // A file whose entry cannot be read is left out.
    const std::shared_ptr<CEntry> pEntry = FindEntry(identifier.icb);
    if (!pEntry) continue;
    std::unique_ptr<CNode> pFile = MakeFile(pEntry);
    if (identifier.nCharacteristics & udf::FID_HIDDEN) pFile->SetFlags(pFile->GetFlags() | FLAG_HIDDEN);
    pFile->SetName(identifier.name, identifier.nNameLength);
    ++nCount;
    *pnTotalBytes += static_cast<uint32_t>(pFile->GetFullLength());
    tree.Insert(pFile.release(), pDirectory);
  }
  return nCount;
}
