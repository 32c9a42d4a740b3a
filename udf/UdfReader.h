// The UDF reader: the anchor and the descriptor sequences find the file
// set, the root's identifiers and those of every directory below it give
// the skeleton, and a directory's identifiers give its files when it is
// expanded.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tree/VolumeReader.h"
#include "udf/FileEntry.h"
#include "udf/Identifiers.h"
#include "udf/Partitions.h"
#include "udf/SectorSet.h"

class CAllowance;
class CDisc;

class CUdfReader : public CVolumeReader {
 public:
  CUdfReader(CDisc& disc, CAllowance& allowance);
  ~CUdfReader() override;

  // True when the image holds a UDF volume whose root directory's entry
  // can be read; the reader is then ready to make the tree.
  bool Open();

  CNode* MakeRoot() override;
  int BuildSkeleton(CTreeISO& tree) override;
  int ExpandDirectory(CTreeISO& tree, CNode* pDirectory, uint32_t* pnTotalBytes) override;

 private:
  bool OpenWithBlockSize(uint32_t nBlockSize);
  bool OpenSequence(std::unique_ptr<udf::CPartitions> pPartitions, uint32_t nLocation, uint32_t nLength);
  // A directory node from its entry, its pieces cut to what the directory
  // allowance grants; null when the entry made a directory before.
  std::unique_ptr<CNode> MakeDirectory(const udf::CEntry& entry);
  std::vector<CPiece> ChargePieces(const std::vector<CPiece>& pieces, uint64_t* pnLength);
  // A file node from its entry; pKept when the entry is kept, to share its pieces.
  std::unique_ptr<CNode> MakeFile(const udf::CEntry& entry, const std::shared_ptr<udf::CEntry>& pKept);
  // The entry an identifier's ICB leads to, or null. One kept is also in
  // *pKept; one read once and not kept is the reader's scratch entry, good
  // until the next call.
  const udf::CEntry* FindEntry(udf::CLocation icb, std::shared_ptr<udf::CEntry>* pKept);
  // Marks the entry at nSector read and not kept; false when it was so
  // before (or lies beyond the marks).
  bool MarkReadOnce(uint64_t nSector);
  // Reads ahead the entries of a batch that FindEntry will read, not those
  // it keeps; bAlone as for CPartitions::ReadAhead.
  void ReadEntriesAhead(const udf::CIdentifier* pBatch, size_t nHeld, bool bAlone);
  // Where a directory's identifiers lie, as its node was made.
  void KeepPieces(const CNode& directory, const std::vector<CPiece>& pieces);
  std::vector<CPiece> PiecesOf(const CNode& directory) const;

  CDisc& m_disc;
  CAllowance& m_allowance;
  std::unique_ptr<udf::CPartitions> m_pPartitions;
  udf::CEntry m_root;
  // Absolute sectors of the entries made directories.
  udf::CSectorSet m_directories;
  // Entries read and kept, by absolute sector and partition reference;
  // null where no entry could be read.
  std::unordered_map<uint64_t, std::shared_ptr<udf::CEntry>> m_entries;
  // By absolute sector: the entries read once and not kept.
  std::vector<bool> m_readOnce;
  // The entry read last when it is not kept: its pieces' room serves the next.
  udf::CEntry m_scratch;
  std::vector<uint64_t> m_aheadSectors;
  std::vector<udf::CIdentifier> m_batch;
  // Where the identifiers of the directory in hand are read to.
  std::vector<unsigned char> m_directoryBytes;
  // Each directory's pieces, by its node's handle in the order of the
  // handles, a directory of several pieces in as many places: a few bytes a
  // directory, where pieces in the node's extras would cost it several
  // allocations. Directories are all made before the host can delete one,
  // so a handle names one directory only.
  struct CDirectoryPiece {
    uint32_t hNode;
    CPiece piece;
  };
  std::vector<CDirectoryPiece> m_directoryPieces;
};
