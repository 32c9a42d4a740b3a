// The copy of one file's bytes into its output file. Where a piece's bytes
// lie one after another in a file of the image the system copies them by
// itself, in large runs, or where it declines they are read a buffer at a
// time straight into the output's write buffer; in raw sectors a buffer's
// worth of blocks is read in one read of their sectors and their user data
// taken into the write buffer, and block by block where that cannot be
// (the end of a track). Either way the host hears the same calls in the
// same order (see CCopyCourse), and no count reaches it before those bytes
// are with the system or in the write buffer.
#include <algorithm>
#include <cstring>

#include "extract/CopyPlan.h"
#include "image/FormRuns.h"
#include "platform/AlignedBuffer.h"
#include "platform/FaultInjection.h"
#include "platform/FileIo.h"
#include "plugin/FileISO.h"

namespace {

// Large enough that a call costs nothing per byte, small enough that what
// is copied ahead in vain when the host stops is soon cut off again.
constexpr uint64_t KERNEL_RUN = 8u << 20;
// From this size on, setting a file's room aside before the copy saves
// more than the call costs.
constexpr uint64_t ROOM_AHEAD = 256u << 10;

uint32_t Saturated(uint64_t nValue) { return static_cast<uint32_t>(std::min<uint64_t>(nValue, 0xFFFFFFFFu)); }

// The user data of consecutive raw sectors, the first at nFrom: read in one
// stretch into a buffer that lines up with the file's pages, so that the
// system copies whole pages rather than pieces that lie askew of them (a
// scattered read's), then taken from there block by block. Returns the
// bytes that arrived: whole blocks up to where the image ends, then what
// it holds of the block there.
uint32_t ReadSectorsData(CFile& file, uint64_t nFrom, uint32_t nStride, uint32_t nDataSize, uint32_t nLength,
                         unsigned char* pTarget) {
  // Kept for the next run of this thread.
  thread_local CAlignedBuffer sectors;
  if (nLength == 0) return 0;
  const auto nLead = static_cast<uint32_t>(nFrom % CAlignedBuffer::PAGE);
  const uint32_t nWhole = nLength / nDataSize;
  const uint32_t nRest = nLength % nDataSize;
  const uint32_t nSpan = nLead + (nRest > 0 ? nWhole * nStride + nRest : (nWhole - 1) * nStride + nDataSize);
  if (sectors.Size() < nSpan) sectors.Allocate(nSpan);
  const uint32_t nRead = file.ReadRun(nFrom - nLead, sectors.Data(), nSpan);
  uint32_t nGot = 0;
  for (uint32_t nAt = nLead; nGot < nLength && nAt < nRead; nAt += nStride) {
    const uint32_t nTake = std::min({nDataSize, nLength - nGot, nRead - nAt});
    std::memcpy(pTarget + nGot, sectors.Data() + nAt, nTake);
    nGot += nTake;
    if (nTake < nDataSize) break;
  }
  return nGot;
}

}  // namespace

// A failed write is told to the host for this file before it ends the
// extraction; a read of the image that comes up short means the image ends
// inside the file.
int64_t CFileISO::CopyPieces(CNode* pNode, ItemRecord* pRecord, CFile& out) {
  CCopyCourse course(pNode->GetFullLength());
  if (course.GetTotal() >= ROOM_AHEAD) out.SetAsideRoom(course.GetTotal());
  // Until the system declines; then the runs go through memory.
  bool bKernel = true;
  bool bWriting = false;
  int64_t nResult = 0;
  try {
    const std::vector<CPiece> pieces =
        m_pReader && !pNode->IsOutsideReader() ? m_pReader->GetPieces(*pNode) : pNode->GetPieces();
    if (pNode->IsZisofs()) {
      CopyZisofs(course, pieces, *pNode, pRecord, out, &bWriting, &nResult);
      return nResult;
    }
    for (const CPiece& recorded : pieces) {
      CFormRuns runs(*this, recorded);
      CPiece piece{};
      while (course.GetDone() < course.GetTotal() && runs.Next(&piece)) {
        course.BeginPiece(piece, PieceDataSize(piece.nForm));
        // Until a run's bytes do not lie in one stretch of a file.
        bool bStretch = piece.nKind == PIECE_DATA;
        while (course.InPiece()) {
          const bool bDone = bStretch ? CopyRun(course, piece, pRecord, out, &bWriting, &bKernel, &bStretch, &nResult)
                                      : CopyStep(course, piece, pRecord, out, &bWriting, &nResult);
          if (bDone) return nResult;
        }
      }
    }
  } catch (const CFileException& e) {
    if (bWriting) Ask(pRecord, 0, static_cast<int32_t>(e.m_lOsError));
    throw;
  }
  return static_cast<int64_t>(course.GetTotal());
}

// One block's user data, read into the write buffer. True when the file is
// done with; *pnResult is then CopyPieces' result.
bool CFileISO::CopyStep(CCopyCourse& course, const CPiece& piece, ItemRecord* pRecord, CFile& out, bool* pbWriting,
                        int64_t* pnResult) {
  const uint32_t nLength = course.StepLength();
  *pbWriting = true;
  unsigned char* pTarget = out.ReserveWrite(nLength);
  *pbWriting = false;
  uint32_t nGot = nLength;
  if (piece.nKind == PIECE_DATA)
    nGot = ReadUserData(course.GetBlock(), course.GetOffset(), pTarget, nLength, piece.nForm);
  else if (piece.nKind == PIECE_UNREADABLE)
    nGot = 0;
  else
    std::memset(pTarget, 0, nLength);
  *pbWriting = true;
  out.CommitWrite(nGot);
  if (nGot < nLength || course.GetDone() + nGot == course.GetTotal()) out.Flush();
  *pbWriting = false;
  return CountStep(course, nGot, pRecord, out, pnResult);
}

// A run of whole steps whose bytes lie in one stretch of a file: copied by
// the system (runs of KERNEL_RUN), or where it declines, or where each
// block's user data lies between a header and a tail (raw sectors), read
// in one go into the write buffer (runs of a buffer); then counted off step
// by step. Where the bytes do not lie so (the end of a track), *pbStretch
// drops and the piece goes on a step at a time. A fault armed for the copy
// a step at a time strikes at the same step, with the steps before it on
// disk.
bool CFileISO::CopyRun(CCopyCourse& course, const CPiece& piece, ItemRecord* pRecord, CFile& out, bool* pbWriting,
                       bool* pbKernel, bool* pbStretch, int64_t* pnResult) {
  const uint32_t nDataSize = PieceDataSize(piece.nForm);
  CRunPlace place{};
  uint64_t nRun = course.RunLength(*pbKernel ? KERNEL_RUN : CFile::WRITE_BUFFER);
  *pbStretch = LocateRun(course, nRun, nDataSize, &place);
  if (*pbStretch && place.bScattered) {
    // Scattered user data starts with a whole block, and fills a buffer.
    if (course.GetOffset() != 0) return CopyStep(course, piece, pRecord, out, pbWriting, pnResult);
    nRun = std::min<uint64_t>(nRun, course.RunLength(CFile::WRITE_BUFFER));
  }
  if (!*pbStretch) return false;
  const bool bKernel = *pbKernel && !place.bScattered;
  uint64_t nCopied = 0;
  if (bKernel) {
    *pbWriting = true;
    bool bRefused = false;
    nCopied = out.CopyFrom(*place.pFile, place.nFrom, nRun, &bRefused);
    *pbWriting = false;
    if (bRefused) {
      *pbKernel = false;
      if (nCopied > 0) out.SetLength(course.GetDone());
      return false;
    }
  } else {
    nCopied = ReadRun(place, nRun, nDataSize, out, pbWriting);
  }
  return CountRun(course, bKernel, nCopied, nRun, pRecord, out, pbWriting, pnResult);
}

// Where the run's bytes lie: one stretch of a file, or the user data of
// consecutive sectors of one.
bool CFileISO::LocateRun(const CCopyCourse& course, uint64_t nRun, uint32_t nDataSize, CRunPlace* pPlace) {
  const auto nBlocks = static_cast<uint32_t>((course.GetOffset() + nRun + nDataSize - 1) / nDataSize);
  uint64_t nSector = 0;
  pPlace->pFile = LocateSectors(course.GetBlock(), nBlocks, &nSector, &pPlace->layout);
  if (!pPlace->pFile) return false;
  pPlace->bScattered = !IsContiguous(pPlace->layout, nDataSize);
  if (pPlace->bScattered && !IsScattered(pPlace->layout, nDataSize)) return false;
  pPlace->nFrom = nSector + (pPlace->bScattered ? pPlace->layout.nHeaderSize : course.GetOffset());
  return true;
}

// The run read into the write buffer: in one read where it lies in one
// stretch, else its sectors in one read and their user data taken out.
// Fewer bytes where the image ends.
uint64_t CFileISO::ReadRun(const CRunPlace& place, uint64_t nRun, uint32_t nDataSize, CFile& out, bool* pbWriting) {
  *pbWriting = true;
  unsigned char* pTarget = out.ReserveWrite(static_cast<uint32_t>(nRun));
  *pbWriting = false;
  const auto nLength = static_cast<uint32_t>(nRun);
  if (!place.bScattered) return place.pFile->ReadRun(place.nFrom, pTarget, nLength);
  return ReadSectorsData(*place.pFile, place.nFrom, place.layout.nSectorSize, nDataSize, nLength, pTarget);
}

// The steps of a run that is with the system (copied by it) or in the
// write buffer, counted off in order. A run cut short by the end of the
// image ends in the step where it ended.
bool CFileISO::CountRun(CCopyCourse& course, bool bKernel, uint64_t nCopied, uint64_t nRun, ItemRecord* pRecord,
                        CFile& out, bool* pbWriting, int64_t* pnResult) {
  const uint64_t nStart = course.GetDone();
  const uint64_t nSteps = course.StepsIn(nCopied < nRun ? nCopied + 1 : nCopied);
  platform::FileOp failed = platform::FileOp::Count;
  const uint64_t nPassed = platform::StepsBeforeFault(nSteps, &failed);
  for (uint64_t n = 0; n < nPassed; ++n) {
    const auto nGot =
        static_cast<uint32_t>(std::min<uint64_t>(course.StepLength(), nStart + nCopied - course.GetDone()));
    if (!bKernel) {
      *pbWriting = true;
      out.CommitRun(nGot);
      if (nGot < course.StepLength() || course.GetDone() + nGot == course.GetTotal()) out.Flush();
      *pbWriting = false;
    }
    if (CountStep(course, nGot, pRecord, out, pnResult)) return true;
  }
  if (failed == platform::FileOp::Count) return false;
  if (bKernel) out.SetLength(course.GetDone());
  *pbWriting = failed == platform::FileOp::Write;
  CFile::RaiseInjected(failed);
}

// What the host hears once a step's bytes are with the system. A stop cuts
// off whatever was copied ahead of the step.
bool CFileISO::CountStep(CCopyCourse& course, uint32_t nGot, ItemRecord* pRecord, CFile& out, int64_t* pnResult) {
  const bool bShort = nGot < course.StepLength();
  const uint64_t nReported = course.GetReported();
  const CCopyCourse::Call call = course.Step(nGot);
  *pnResult = static_cast<int64_t>(course.GetTotal());
  if (bShort) {
    *pnResult = ReportEndOfImage(pRecord, course.GetDone(), nReported);
    return true;
  }
  if (call == CCopyCourse::END_CALL) {
    Ask(pRecord, Saturated(course.GetTotal()), EXTRACT_PROGRESS);
    return true;
  }
  if (call != CCopyCourse::PROGRESS_CALL || Ask(pRecord, Saturated(course.GetDone()), EXTRACT_PROGRESS) != ANSWER_STOP)
    return false;
  if (out.GetPosition() > course.GetDone()) out.SetLength(course.GetDone());
  return true;
}

// What the image holds of the file is on disk. The host hears how much
// that is, then why the rest is missing; the walk goes on.
int64_t CFileISO::ReportEndOfImage(ItemRecord* pRecord, uint64_t nDone, uint64_t nReported) {
  if (nDone > nReported) Ask(pRecord, Saturated(nDone), EXTRACT_PROGRESS);
  return Ask(pRecord, 0, static_cast<int32_t>(platform::os::ErrorEndOfFile())) == ANSWER_STOP ? EXTRACT_STOPPED : 0;
}
