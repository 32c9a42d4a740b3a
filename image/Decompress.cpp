#include "image/Decompress.h"

#include <lz4.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstdint>

namespace {

size_t InflateWith(z_stream& stream, const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  stream.next_in = const_cast<unsigned char*>(pIn);
  stream.avail_in = static_cast<uInt>(nIn);
  stream.next_out = pOut;
  stream.avail_out = static_cast<uInt>(nOut);
  // Only a stream that ends inside pOut is whole; one that fills pOut and
  // goes on is larger than its block.
  const int nResult = inflate(&stream, Z_FINISH);
  return nResult == Z_STREAM_END ? stream.total_out : SIZE_MAX;
}

}  // namespace

size_t InflateRawUpTo(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  if (nIn > UINT_MAX || nOut > UINT_MAX) return SIZE_MAX;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return SIZE_MAX;
  const size_t nMade = InflateWith(stream, pIn, nIn, pOut, nOut);
  inflateEnd(&stream);
  return nMade;
}

struct CRawInflater::CState {
  z_stream stream{};
  bool bReady = false;
};

CRawInflater::CRawInflater() : m_pState(std::make_unique<CState>()) {}

CRawInflater::~CRawInflater() {
  if (m_pState->bReady) inflateEnd(&m_pState->stream);
}

size_t CRawInflater::InflateUpTo(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  if (nIn > UINT_MAX || nOut > UINT_MAX) return SIZE_MAX;
  z_stream& stream = m_pState->stream;
  // Set up once, on the first stream; reset for each after it.
  if (!m_pState->bReady)
    m_pState->bReady = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  else if (inflateReset(&stream) != Z_OK)
    return SIZE_MAX;
  return m_pState->bReady ? InflateWith(stream, pIn, nIn, pOut, nOut) : SIZE_MAX;
}

bool InflateRaw(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  return InflateRawUpTo(pIn, nIn, pOut, nOut) == nOut;
}

bool DecodeZstd(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  // A context of the call's own: one kept per thread is freed as the
  // thread ends, and the destructors of a worker thread's locals crash the
  // 64-bit Windows build as that thread ends.
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return false;
  const size_t nDone = ZSTD_decompressDCtx(context.get(), pOut, nOut, pIn, nIn);
  return !ZSTD_isError(nDone) && nDone == nOut;
}

size_t DecodeLz4Block(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  if (nIn > INT_MAX || nOut > INT_MAX) return SIZE_MAX;
  // Partial decoding stops once nOut bytes are made: an aligned image pads
  // its blocks, and the padding is no part of the block.
  const int nMade = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(pIn), reinterpret_cast<char*>(pOut),
                                                static_cast<int>(nIn), static_cast<int>(nOut), static_cast<int>(nOut));
  return nMade < 0 ? SIZE_MAX : static_cast<size_t>(nMade);
}

struct CLzmaDecoder::CState {
  lzma_stream stream = LZMA_STREAM_INIT;
};

CLzmaDecoder::CLzmaDecoder() : m_pState(std::make_unique<CState>()) {}

CLzmaDecoder::~CLzmaDecoder() { lzma_end(&m_pState->stream); }

namespace {

// The dictionary the compressor chose for nBytes of input: the smallest
// 2 << i or 3 << i that holds them, 4 KiB at least.
uint32_t DictionaryFor(size_t nBytes) {
  for (unsigned i = 11; i <= 30; ++i) {
    if (nBytes <= (size_t{2} << i)) return 2u << i;
    if (nBytes <= (size_t{3} << i)) return 3u << i;
  }
  return 3u << 30;
}

}  // namespace

bool CLzmaDecoder::Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  lzma_options_lzma options{};
  // The compressor's settings at its highest level: 3 literal context
  // bits, no literal position bits, 2 position bits.
  options.dict_size = DictionaryFor(nOut);
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream& stream = m_pState->stream;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
  stream.next_in = pIn;
  stream.avail_in = nIn;
  stream.next_out = pOut;
  stream.avail_out = nOut;
  // The stream has no end mark: it ends where the hunk is full.
  lzma_ret nResult = LZMA_OK;
  while (nResult == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) nResult = lzma_code(&stream, LZMA_RUN);
  if (nResult == LZMA_OK && stream.avail_out > 0) nResult = lzma_code(&stream, LZMA_FINISH);
  return (nResult == LZMA_OK || nResult == LZMA_STREAM_END) && stream.avail_out == 0;
}
