// FLAC frames without a stream header, as CHD keeps audio: libFLAC is
// handed a stream header of our making (44.1 kHz, 2 channels, 16 bits)
// and then the frames.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

#include "image/Decompress.h"

namespace {

// The "fLaC" marker, a metadata block header of 4 bytes and the stream information of 34: 42 bytes
// in all.
constexpr size_t STREAM_HEADER_SIZE = 4 + 4 + 34;
constexpr uint32_t SAMPLE_RATE = 44100;
constexpr unsigned CHANNELS = 2;
constexpr unsigned BITS_PER_SAMPLE = 16;

// State shared by the callbacks, which libFLAC hands back as the client pointer. It must outlive
// the decoding, and it borrows both buffers.
struct CFlacJob {
  unsigned char header[STREAM_HEADER_SIZE] = {};
  const unsigned char* pIn = nullptr;
  size_t nIn = 0;
  // Bytes of header and frames handed to the decoder so far.
  size_t nGiven = 0;
  unsigned char* pOut = nullptr;
  size_t nOut = 0;
  size_t nWritten = 0;
  bool bBigEndian = false;
  bool bFailed = false;
};

// Writes the low nBits of nValue, highest bit first, and moves nBit past them. It only sets bits,
// so the buffer must start zeroed: 5 bits of 15 at bit 167 give 0, 1, 1, 1, 1.
void PutBits(unsigned char* p, size_t& nBit, uint64_t nValue, unsigned nBits) {
  for (unsigned i = nBits; i-- > 0; ++nBit)
    if ((nValue >> i) & 1) p[nBit / 8] |= static_cast<unsigned char>(0x80 >> (nBit % 8));
}

// "fLaC", then the last (and only) metadata block: the stream information.
void MakeStreamHeader(unsigned char* p, uint32_t nBlockSize) {
  std::memcpy(p, "fLaC", 4);
  size_t nBit = 32;
  // The top bit marks the last metadata block; the low seven are type 0, stream information.
  PutBits(p, nBit, 0x80, 8);
  PutBits(p, nBit, 34, 24);
  // Smallest and largest block size, which are the same here.
  PutBits(p, nBit, nBlockSize, 16);
  PutBits(p, nBit, nBlockSize, 16);
  // Smallest and largest frame size, where 0 means unknown.
  PutBits(p, nBit, 0, 24);
  PutBits(p, nBit, 0, 24);
  PutBits(p, nBit, SAMPLE_RATE, 20);
  PutBits(p, nBit, CHANNELS - 1, 3);
  PutBits(p, nBit, BITS_PER_SAMPLE - 1, 5);
  // Total samples unknown, no MD5: the 36 + 128 bits stay zero.
}

// Joins header and frames into one stream. A request for 100 bytes at the start takes 42 from the
// header, then 58 from pIn on the loop's second pass.
FLAC__StreamDecoderReadStatus OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* pnBytes, void* pJob) {
  CFlacJob& job = *static_cast<CFlacJob*>(pJob);
  size_t nDone = 0;
  while (nDone < *pnBytes && job.nGiven < STREAM_HEADER_SIZE + job.nIn) {
    const bool bHeader = job.nGiven < STREAM_HEADER_SIZE;
    const unsigned char* pFrom = bHeader ? job.header + job.nGiven : job.pIn + (job.nGiven - STREAM_HEADER_SIZE);
    const size_t nLeft = bHeader ? STREAM_HEADER_SIZE - job.nGiven : STREAM_HEADER_SIZE + job.nIn - job.nGiven;
    const size_t nTake = std::min(nLeft, *pnBytes - nDone);
    std::memcpy(buffer + nDone, pFrom, nTake);
    nDone += nTake;
    job.nGiven += nTake;
  }
  *pnBytes = nDone;
  return nDone ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Without this callback libFLAC could not report the decode position from which RunDecoder works
// out nUsed.
FLAC__StreamDecoderTellStatus OnTell(const FLAC__StreamDecoder*, FLAC__uint64* pnOffset, void* pJob) {
  *pnOffset = static_cast<const CFlacJob*>(pJob)->nGiven;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* pFrame,
                                       const FLAC__int32* const channels[], void* pJob) {
  CFlacJob& job = *static_cast<CFlacJob*>(pJob);
  const size_t nBytes = size_t{pFrame->header.blocksize} * CHANNELS * 2;
  // A frame must fit whole: one reaching past pOut fails the job instead of being cut. As nWritten
  // never passes nOut, the subtraction cannot wrap.
  if (pFrame->header.channels != CHANNELS || pFrame->header.bits_per_sample != BITS_PER_SAMPLE ||
      nBytes > job.nOut - job.nWritten) {
    job.bFailed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  unsigned char* p = job.pOut + job.nWritten;
  for (unsigned i = 0; i < pFrame->header.blocksize; ++i)
    for (unsigned c = 0; c < CHANNELS; ++c, p += 2) {
      // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FF FE in big-endian
      // order and FE FF otherwise.
      const auto nSample = static_cast<uint16_t>(channels[c][i]);
      p[job.bBigEndian ? 0 : 1] = static_cast<unsigned char>(nSample >> 8);
      p[job.bBigEndian ? 1 : 0] = static_cast<unsigned char>(nSample);
    }
  job.nWritten += nBytes;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC may resynchronise after an error and carry on, so the flag is kept to make the whole job
// fail.
void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* pJob) {
  static_cast<CFlacJob*>(pJob)->bFailed = true;
}

bool RunDecoder(FLAC__StreamDecoder* pDecoder, CFlacJob& job, size_t& nUsed) {
  if (FLAC__stream_decoder_init_stream(pDecoder, OnRead, nullptr, OnTell, nullptr, nullptr, OnWrite, nullptr, OnError,
                                       &job) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return false;
  // Frame by frame, stopping when the samples are all there: what follows
  // the frames (a CD hunk's subchannel) is not FLAC.
  bool bGoing = FLAC__stream_decoder_process_until_end_of_metadata(pDecoder);
  while (bGoing && !job.bFailed && job.nWritten < job.nOut &&
         FLAC__stream_decoder_get_state(pDecoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
    bGoing = FLAC__stream_decoder_process_single(pDecoder);
  FLAC__uint64 nPosition = 0;
  // The decode position leaves out bytes libFLAC has read ahead but not consumed, which nGiven
  // would count. It includes the made header, so position 1042 means 1000 bytes of pIn used.
  const bool bWhole = bGoing && !job.bFailed && job.nWritten == job.nOut &&
                      FLAC__stream_decoder_get_decode_position(pDecoder, &nPosition) &&
                      nPosition >= STREAM_HEADER_SIZE && nPosition - STREAM_HEADER_SIZE <= job.nIn;
  nUsed = bWhole ? static_cast<size_t>(nPosition - STREAM_HEADER_SIZE) : 0;
  FLAC__stream_decoder_finish(pDecoder);
  return bWhole;
}

}  // namespace

// Succeeds only if the frames fill exactly nOut bytes; nUsed then tells the caller where the data
// after them starts.
bool DecodeFlacFrames(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut, uint32_t nBlockSize,
                      bool bBigEndian, size_t& nUsed) {
  CFlacJob job;
  MakeStreamHeader(job.header, nBlockSize);
  job.pIn = pIn;
  job.nIn = nIn;
  job.pOut = pOut;
  job.nOut = nOut;
  job.bBigEndian = bBigEndian;
  FLAC__StreamDecoder* pDecoder = FLAC__stream_decoder_new();
  if (!pDecoder) return false;
  // The made header carries no MD5 to compare with.
  FLAC__stream_decoder_set_md5_checking(pDecoder, false);
  const bool bWhole = RunDecoder(pDecoder, job, nUsed);
  FLAC__stream_decoder_delete(pDecoder);
  return bWhole;
}
