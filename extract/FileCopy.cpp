// The copy of one file's bytes into its output file. Where a piece's bytes
// lie one after another in a file of the image the system copies them by
// itself, in large runs, or where it declines they are read a buffer at a
// time; in raw sectors a buffer's worth of blocks is read in one read of
// their sectors and their user data taken out, and block by block where
// that cannot be (the end of a track). A piece of more than one buffer has
// its next buffers read ahead on a thread while the one before is written
// (see CRunReadAhead); a shorter one is read straight into the output's
// write buffer. Either way the host hears the same calls in the same order
// (see CCopyCourse), and no count reaches it before those bytes are with
// the system or in the write buffer.
#include "extract/FileCopy.h"

#include <algorithm>
#include <cstring>

#include "extract/CopyPlan.h"
#include "extract/Extraction.h"
#include "extract/FormRuns.h"
#include "extract/RunReadAhead.h"
#include "image/Disc.h"
#include "image/SectorBytes.h"
#include "platform/AlignedBuffer.h"
#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/FileIo.h"
#include "tree/Node.h"

namespace {

// Large enough that a call costs nothing per byte, small enough that what
// is copied ahead in vain when the host stops is soon cut off again.
constexpr uint64_t KERNEL_RUN = 8u << 20;
// From this size on, setting a file's room aside before the copy saves
// more than the call costs.
constexpr uint64_t ROOM_AHEAD = 256u << 10;

uint32_t Saturated(uint64_t nValue) { return static_cast<uint32_t>(std::min<uint64_t>(nValue, 0xFFFFFFFFu)); }

// The user data of consecutive raw sectors, the first at nFrom: read in one
// stretch into a buffer that lines up with the file's pages, then taken
// from there block by block. Returns the bytes that arrived: whole blocks
// up to where the image ends, then what it holds of the block there.
uint32_t ReadSectorsData(CSectorBytes& bytes, CAlignedBuffer& sectors, uint64_t nFrom, uint32_t nStride,
                         uint32_t nDataSize, uint32_t nLength, unsigned char* pTarget) {
  if (nLength == 0) return 0;
  const auto nLead = static_cast<uint32_t>(nFrom % CAlignedBuffer::PAGE);
  const uint32_t nSpan = RecordSpan(nLead, nStride, nDataSize, nLength);
  if (sectors.Size() < nSpan) sectors.Allocate(nSpan);
  const uint32_t nRead = bytes.ReadRun(nFrom - nLead, sectors.Data(), nSpan);
  return PackRecords(sectors.Data(), nLead, nRead, nStride, nDataSize, nLength, pTarget);
}

}  // namespace

CFileCopy::CFileCopy(CDisc& disc, const CHostCallback& callback, CCopyBuffers& buffers, ItemRecord* pRecord, CFile& out)
    : m_disc(disc), m_callback(callback), m_buffers(buffers), m_pRecord(pRecord), m_out(out) {}

// A read of the image that comes up short means the image ends inside the
// file.
int64_t CFileCopy::Copy(const CNode& node, const std::vector<CPiece>& pieces) {
  CCopyCourse course(node.GetFullLength());
  if (course.GetTotal() >= ROOM_AHEAD) m_out.SetAsideRoom(course.GetTotal());
  try {
    if (node.IsZisofs()) {
      CopyZisofs(course, pieces, node);
      return m_nResult;
    }
    for (const CPiece& recorded : pieces) {
      CFormRuns runs(m_disc, recorded);
      CPiece piece{};
      while (course.GetDone() < course.GetTotal() && runs.Next(&piece)) {
        course.BeginPiece(piece, m_disc.PieceDataSize(piece.nForm));
        m_bStretch = piece.nKind == PIECE_DATA;
        while (course.InPiece()) {
          const bool bDone = m_bStretch ? CopyRun(course, piece) : CopyStep(course, piece);
          if (bDone) return m_nResult;
        }
      }
    }
  } catch (const CFileException& e) {
    if (m_bWriting) m_callback.Ask(m_pRecord, 0, static_cast<int32_t>(e.m_lOsError));
    throw;
  }
  return static_cast<int64_t>(course.GetTotal());
}

// One block's user data, read into the write buffer. True when the file is
// done with; m_nResult is then Copy's result.
bool CFileCopy::CopyStep(CCopyCourse& course, const CPiece& piece) {
  const uint32_t nLength = course.StepLength();
  m_bWriting = true;
  unsigned char* pTarget = m_out.ReserveWrite(nLength);
  m_bWriting = false;
  uint32_t nGot = nLength;
  if (piece.nKind == PIECE_DATA)
    nGot = m_disc.ReadUserData(course.GetBlock(), course.GetOffset(), pTarget, nLength, piece.nForm);
  else if (piece.nKind == PIECE_UNREADABLE)
    nGot = 0;
  else
    std::memset(pTarget, 0, nLength);
  m_bWriting = true;
  m_out.CommitWrite(nGot);
  if (nGot < nLength || course.GetDone() + nGot == course.GetTotal()) m_out.Flush();
  m_bWriting = false;
  return CountStep(course, nGot);
}

// A run of whole steps whose bytes lie in one stretch of a file: copied by
// the system (runs of KERNEL_RUN), or where it declines, or where each
// block's user data lies between a header and a tail (raw sectors), read
// in one go (runs of a buffer) and written; then counted off step by step. Where the bytes do not lie so (the end of a track), m_bStretch
// drops and the piece goes on a step at a time. A fault armed for the copy
// a step at a time strikes at the same step, with the steps before it on
// disk.
bool CFileCopy::CopyRun(CCopyCourse& course, const CPiece& piece) {
  const uint32_t nDataSize = m_disc.PieceDataSize(piece.nForm);
  CRunPlace place{};
  uint64_t nRun = course.RunLength(m_bKernel ? KERNEL_RUN : CFile::WRITE_BUFFER);
  m_bStretch = LocateRun(course, nRun, nDataSize, &place);
  if (!m_bStretch) return false;
  // Scattered user data starts with a whole block.
  if (place.bScattered && course.GetOffset() != 0) return CopyStep(course, piece);
  // The system copies only between files as they stand; anything else is
  // read into the write buffer, a buffer at a time.
  CFile* pPlain = place.pBytes->PlainFile();
  const bool bKernel = m_bKernel && !place.bScattered && pPlain;
  if (!bKernel) nRun = std::min<uint64_t>(nRun, course.RunLength(CFile::WRITE_BUFFER));
  uint64_t nCopied = 0;
  bool bWritten = bKernel;
  CRunStream stream{};
  if (bKernel) {
    m_bWriting = true;
    bool bRefused = false;
    nCopied = m_out.CopyFrom(*pPlain, place.nFrom, nRun, &bRefused);
    m_bWriting = false;
    if (bRefused) {
      m_bKernel = false;
      if (nCopied > 0) m_out.SetLength(course.GetDone());
      return false;
    }
  } else if (pPlain && ReadsAhead(course, place, nRun, nDataSize, &stream)) {
    nCopied = WriteAhead(stream, nRun);
    bWritten = true;
  } else {
    nCopied = ReadRun(place, nRun, nDataSize);
  }
  return CountRun(course, bWritten, nCopied, nRun);
}

// Whether the run is read by the read-ahead: where the runs after it lie
// in the same stretch of the file, or it was read ahead already. Runs
// after the first are a buffer long; the stream goes no further than the
// read-ahead looks.
bool CFileCopy::ReadsAhead(const CCopyCourse& course, const CRunPlace& place, uint64_t nRun, uint32_t nDataSize,
                           CRunStream* pStream) {
  const uint32_t nStride = place.bScattered ? place.layout.nSectorSize : nDataSize;
  *pStream = {place.pBytes->PlainFile(),
              place.nFrom,
              nStride,
              nDataSize,
              nRun,
              static_cast<uint32_t>(CFile::WRITE_BUFFER / nDataSize * nDataSize)};
  const uint64_t nLeft = course.RunLength(uint64_t{CRunReadAhead::RUNS} * CFile::WRITE_BUFFER);
  CRunPlace whole{};
  if (nLeft > nRun && LocateRun(course, nLeft, nDataSize, &whole) && whole.pBytes == place.pBytes &&
      whole.nFrom == place.nFrom)
    pStream->nLength = nLeft;
  return pStream->nLength > nRun || m_buffers.ahead.Holds(*pStream, static_cast<uint32_t>(nRun));
}

// The run's bytes from the read-ahead, written out at once: the write
// buffer would only copy them once more.
uint64_t CFileCopy::WriteAhead(const CRunStream& stream, uint64_t nRun) {
  uint32_t nGot = 0;
  const unsigned char* pData = m_buffers.ahead.Take(stream, static_cast<uint32_t>(nRun), &nGot);
  m_bWriting = true;
  m_out.WriteRun(pData, nGot);
  m_bWriting = false;
  return nGot;
}

// Where the run's bytes lie: one stretch of a file, or the user data of
// consecutive sectors of one.
bool CFileCopy::LocateRun(const CCopyCourse& course, uint64_t nRun, uint32_t nDataSize, CRunPlace* pPlace) {
  const auto nBlocks = static_cast<uint32_t>((course.GetOffset() + nRun + nDataSize - 1) / nDataSize);
  uint64_t nSector = 0;
  pPlace->pBytes = m_disc.LocateSectors(course.GetBlock(), nBlocks, &nSector, &pPlace->layout);
  if (!pPlace->pBytes) return false;
  pPlace->bScattered = !IsContiguous(pPlace->layout, nDataSize);
  if (pPlace->bScattered && !IsScattered(pPlace->layout, nDataSize)) return false;
  pPlace->nFrom = nSector + (pPlace->bScattered ? pPlace->layout.nHeaderSize : course.GetOffset());
  return true;
}

// The run read into the write buffer: in one read where it lies in one
// stretch, else its sectors in one read and their user data taken out.
// Fewer bytes where the image ends.
uint64_t CFileCopy::ReadRun(const CRunPlace& place, uint64_t nRun, uint32_t nDataSize) {
  m_bWriting = true;
  unsigned char* pTarget = m_out.ReserveWrite(static_cast<uint32_t>(nRun));
  m_bWriting = false;
  const auto nLength = static_cast<uint32_t>(nRun);
  if (!place.bScattered) return place.pBytes->ReadRun(place.nFrom, pTarget, nLength);
  return ReadSectorsData(*place.pBytes, m_buffers.sectors, place.nFrom, place.layout.nSectorSize, nDataSize, nLength,
                         pTarget);
}

// The steps of a run that is with the system (copied by it or written) or
// in the write buffer, counted off in order. A run cut short by the end of
// the image ends in the step where it ended.
bool CFileCopy::CountRun(CCopyCourse& course, bool bWritten, uint64_t nCopied, uint64_t nRun) {
  const uint64_t nStart = course.GetDone();
  const uint64_t nSteps = course.StepsIn(nCopied < nRun ? nCopied + 1 : nCopied);
  platform::FileOp failed = platform::FileOp::Count;
  const uint64_t nPassed = platform::StepsBeforeFault(nSteps, &failed);
  for (uint64_t n = 0; n < nPassed; ++n) {
    const auto nGot =
        static_cast<uint32_t>(std::min<uint64_t>(course.StepLength(), nStart + nCopied - course.GetDone()));
    if (!bWritten) {
      m_bWriting = true;
      m_out.CommitRun(nGot);
      if (nGot < course.StepLength() || course.GetDone() + nGot == course.GetTotal()) m_out.Flush();
      m_bWriting = false;
    }
    if (CountStep(course, nGot)) return true;
  }
  if (failed == platform::FileOp::Count) return false;
  if (bWritten) m_out.SetLength(course.GetDone());
  m_bWriting = failed == platform::FileOp::Write;
  CFile::RaiseInjected(failed);
}

// What the host hears once a step's bytes are with the system. A stop cuts
// off whatever was copied ahead of the step.
bool CFileCopy::CountStep(CCopyCourse& course, uint32_t nGot) {
  const bool bShort = nGot < course.StepLength();
  const uint64_t nReported = course.GetReported();
  const CCopyCourse::Call call = course.Step(nGot);
  m_nResult = static_cast<int64_t>(course.GetTotal());
  if (bShort) {
    m_nResult = ReportEndOfImage(course.GetDone(), nReported);
    return true;
  }
  if (call == CCopyCourse::END_CALL) {
    m_callback.Ask(m_pRecord, Saturated(course.GetTotal()), EXTRACT_PROGRESS);
    return true;
  }
  if (call != CCopyCourse::PROGRESS_CALL ||
      m_callback.Ask(m_pRecord, Saturated(course.GetDone()), EXTRACT_PROGRESS) != ANSWER_STOP)
    return false;
  if (m_out.GetPosition() > course.GetDone()) m_out.SetLength(course.GetDone());
  return true;
}

// What the image holds of the file is on disk. The host hears how much
// that is, then why the rest is missing; the walk goes on.
int64_t CFileCopy::ReportEndOfImage(uint64_t nDone, uint64_t nReported) {
  if (nDone > nReported) m_callback.Ask(m_pRecord, Saturated(nDone), EXTRACT_PROGRESS);
  return m_callback.Ask(m_pRecord, 0, static_cast<int32_t>(platform::os::ErrorEndOfFile())) == ANSWER_STOP
             ? EXTRACT_STOPPED
             : 0;
}
