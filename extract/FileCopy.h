// The copy of one file's bytes into its output file, with the progress
// calls the host hears on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/HostCallback.h"
#include "extract/RunReadAhead.h"
#include "image/Track.h"
#include "platform/AlignedBuffer.h"
#include "tree/Piece.h"

class CCopyCourse;
class CDisc;
class CFile;
class CNode;
class CSectorBytes;

// What one extraction's copies share: raw sectors read for their user data
// and the runs read ahead of a copy through memory.
struct CCopyBuffers {
  CAlignedBuffer sectors;
  CRunReadAhead ahead;
};

class CFileCopy {
 public:
  CFileCopy(CDisc& disc, const CHostCallback& callback, CCopyBuffers& buffers, ItemRecord* pRecord, CFile& out);

  // Copies the file's pieces: its size, or 0 when the image ends inside it
  // and the host heard so, or EXTRACT_STOPPED. A failed write is told to
  // the host for this file before it ends the extraction.
  int64_t Copy(const CNode& node, const std::vector<CPiece>& pieces);

 private:
  // Where a run of the copy lies in the image.
  struct CRunPlace {
    CSectorBytes* pBytes;
    uint64_t nFrom;
    CSectorLayout layout;
    // Each block's user data lies between a header and a tail.
    bool bScattered;
  };
  // Each is true when the file is done with; m_nResult is then Copy's.
  bool CopyStep(CCopyCourse& course, const CPiece& piece);
  bool CopyRun(CCopyCourse& course, const CPiece& piece);
  bool LocateRun(const CCopyCourse& course, uint64_t nRun, uint32_t nDataSize, CRunPlace* pPlace);
  uint64_t ReadRun(const CRunPlace& place, uint64_t nRun, uint32_t nDataSize);
  bool ReadsAhead(const CCopyCourse& course, const CRunPlace& place, uint64_t nRun, uint32_t nDataSize,
                  CRunStream* pStream);
  uint64_t WriteAhead(const CRunStream& stream, uint64_t nRun);
  bool CountRun(CCopyCourse& course, bool bWritten, uint64_t nCopied, uint64_t nRun);
  bool CountStep(CCopyCourse& course, uint32_t nGot);
  // The copy of a file stored in zisofs blocks (extract/ZisofsCopy.cpp).
  void CopyZisofs(CCopyCourse& course, const std::vector<CPiece>& pieces, const CNode& node);
  int64_t ReportEndOfImage(uint64_t nDone, uint64_t nReported);

  CDisc& m_disc;
  const CHostCallback& m_callback;
  CCopyBuffers& m_buffers;
  ItemRecord* m_pRecord;
  CFile& m_out;
  // A write to the output is under way: a failure now is the file's.
  bool m_bWriting = false;
  // Until the system declines a copy between files; then runs go through
  // memory.
  bool m_bKernel = true;
  // Until a run's bytes do not lie in one stretch of the image.
  bool m_bStretch = false;
  int64_t m_nResult = 0;
};
