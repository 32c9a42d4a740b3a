// The general-purpose decompressors behind the containers' codecs, each a
// thin call into its library. Each fills exactly nOut bytes or fails: a
// stream that ends early, runs on past nOut or does not decode is damaged,
// and a bomb costs no more than nOut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

bool InflateRaw(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);
// The same for a stream that may end before nOut: the bytes it made, or
// SIZE_MAX when it does not decode or runs on past nOut.
size_t InflateRawUpTo(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);
// The same, with the inflate state kept between streams: setting up a
// state costs more than inflating a small block does.
class CRawInflater {
 public:
  CRawInflater();
  ~CRawInflater();
  CRawInflater(const CRawInflater&) = delete;
  CRawInflater& operator=(const CRawInflater&) = delete;
  size_t InflateUpTo(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);

 private:
  struct CState;
  std::unique_ptr<CState> m_pState;
};
bool DecodeZstd(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);
// An LZ4 block (no frame), bytes after it ignored: the bytes it made, at
// most nOut, or SIZE_MAX.
size_t DecodeLz4Block(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);
// FLAC frames of 16-bit stereo samples, written big- or little-endian;
// nUsed is set to the bytes of pIn the frames took.
bool DecodeFlacFrames(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut, uint32_t nBlockSize,
                      bool bBigEndian, size_t& nUsed);

// Raw LZMA as CHD stores it: no header, the properties fixed by the size
// of what was compressed. A decoder object keeps its memory between hunks.
class CLzmaDecoder {
 public:
  CLzmaDecoder();
  ~CLzmaDecoder();
  CLzmaDecoder(const CLzmaDecoder&) = delete;
  CLzmaDecoder& operator=(const CLzmaDecoder&) = delete;
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut);

 private:
  struct CState;
  std::unique_ptr<CState> m_pState;
};
