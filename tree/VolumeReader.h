// What a file system reader does for the image object: make the root,
// hang the directories below it at opening, link a directory's files when
// it is expanded, and describe each file's data as pieces. A reader reads
// the image only through the image object's block reads.
#pragma once

#include <cstdint>
#include <vector>

#include "tree/Node.h"
#include "tree/Piece.h"
#include "tree/Tree.h"

class CVolumeReader {
 public:
  virtual ~CVolumeReader() = default;

  // The root directory's node; the tree takes it and names it after the image.
  virtual CNode* MakeRoot() = 0;
  // Every directory of the volume below the root; files wait for expansion.
  virtual int BuildSkeleton(CTreeISO& tree) = 0;
  // Links the files of pDirectory, each in front of its siblings; returns
  // their count, their sizes summed in *pnTotalBytes.
  virtual int ExpandDirectory(CTreeISO& tree, CNode* pDirectory, uint32_t* pnTotalBytes) = 0;
  // A file's data in the order it is written out; not asked for nodes
  // outside the reader (CNode::IsOutsideReader).
  virtual std::vector<CPiece> GetPieces(const CNode& file) const { return file.GetPieces(); }
  // A file is about to be extracted: the reader may give it what it has
  // learnt since the file was listed (that it is stored compressed),
  // before the host hears of it.
  virtual void PrepareExtraction(CNode& file) { (void)file; }
};
