#include "image/ChdCodecs.h"

#include <cstring>
#include <vector>

#include "image/CdSectorCodes.h"
#include "image/ChdHeader.h"
#include "image/ChdHuffman.h"
#include "image/ContainerKinds.h"
#include "image/Decompress.h"

namespace {

constexpr uint32_t CD_FRAME = 2448;
constexpr uint32_t CD_SUBCHANNEL = 96;
// A "flac" hunk's first byte tells the order of the bytes of its samples.
constexpr unsigned char FLAC_BIG_ENDIAN = 'B';
constexpr unsigned char FLAC_LITTLE_ENDIAN = 'L';

class CZlibCodec : public CChdCodec {
 public:
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override {
    return InflateRaw(pIn, nIn, pOut, nOut);
  }
};

class CZstdCodec : public CChdCodec {
 public:
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override {
    return DecodeZstd(pIn, nIn, pOut, nOut);
  }
};

class CLzmaCodec : public CChdCodec {
 public:
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override {
    return m_decoder.Decode(pIn, nIn, pOut, nOut);
  }

 private:
  CLzmaDecoder m_decoder;
};

// Bytes, each coded by a Huffman code whose lengths come first.
class CHuffCodec : public CChdCodec {
 public:
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override {
    CBitReader bits(pIn, nIn);
    CHuffmanDecoder huffman(256, 16);
    if (!huffman.ImportHuffmanCoded(bits)) return false;
    for (size_t i = 0; i < nOut; ++i) {
      uint32_t nSymbol = 0;
      if (!huffman.Decode(bits, nSymbol)) return false;
      pOut[i] = static_cast<unsigned char>(nSymbol);
    }
    return !bits.Overrun();
  }
};

// The block size the compressor gave its frames: a quarter of the bytes
// (a stereo sample takes four), halved until it is at most nLimit.
uint32_t FlacBlockSize(size_t nBytes, uint32_t nLimit) {
  auto nBlock = static_cast<uint32_t>(nBytes / 4);
  while (nBlock > nLimit) nBlock /= 2;
  return nBlock;
}

class CFlacCodec : public CChdCodec {
 public:
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override {
    if (nIn < 1 || (pIn[0] != FLAC_BIG_ENDIAN && pIn[0] != FLAC_LITTLE_ENDIAN) || nOut % 4 != 0) return false;
    size_t nUsed = 0;
    return DecodeFlacFrames(pIn + 1, nIn - 1, pOut, nOut, FlacBlockSize(nOut, 2048), pIn[0] == FLAC_BIG_ENDIAN, nUsed);
  }
};

// A CD hunk: frames of a sector and its subchannel, which the CD codecs
// compress apart, each part with its own decoder.
class CCdCodec : public CChdCodec {
 public:
  CCdCodec(std::unique_ptr<CChdCodec> pSectors, std::unique_ptr<CChdCodec> pSubchannel, uint32_t nHunkBytes)
      : m_pSectors(std::move(pSectors)),
        m_pSubchannel(std::move(pSubchannel)),
        m_nFrames(nHunkBytes / CD_FRAME),
        m_sectors(size_t{m_nFrames} * CD_RAW_SECTOR),
        m_subchannel(size_t{m_nFrames} * CD_SUBCHANNEL) {}

  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) override;

 protected:
  CCdCodec(uint32_t nHunkBytes) : CCdCodec(nullptr, nullptr, nHunkBytes) {}
  void Interleave(unsigned char* pOut) const;

  std::unique_ptr<CChdCodec> m_pSectors;
  std::unique_ptr<CChdCodec> m_pSubchannel;
  uint32_t m_nFrames;
  std::vector<unsigned char> m_sectors;
  std::vector<unsigned char> m_subchannel;
};

void CCdCodec::Interleave(unsigned char* pOut) const {
  for (uint32_t i = 0; i < m_nFrames; ++i) {
    std::memcpy(pOut + size_t{i} * CD_FRAME, &m_sectors[size_t{i} * CD_RAW_SECTOR], CD_RAW_SECTOR);
    std::memcpy(pOut + size_t{i} * CD_FRAME + CD_RAW_SECTOR, &m_subchannel[size_t{i} * CD_SUBCHANNEL], CD_SUBCHANNEL);
  }
}

// First a bit a frame (set: its sync and ECC were taken out, to be put
// back), then the length of the compressed sectors, then they and the
// compressed subchannel.
bool CCdCodec::Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) {
  const size_t nFlagBytes = (m_nFrames + 7) / 8;
  const size_t nLengthBytes = nOut < 65536 ? 2 : 3;
  const size_t nHead = nFlagBytes + nLengthBytes;
  if (nIn < nHead) return false;
  size_t nSectorBytes = 0;
  for (size_t i = 0; i < nLengthBytes; ++i) nSectorBytes = nSectorBytes << 8 | pIn[nFlagBytes + i];
  if (nSectorBytes > nIn - nHead) return false;
  if (!m_pSectors->Decode(pIn + nHead, nSectorBytes, m_sectors.data(), m_sectors.size()) ||
      !m_pSubchannel->Decode(pIn + nHead + nSectorBytes, nIn - nHead - nSectorBytes, m_subchannel.data(),
                             m_subchannel.size()))
    return false;
  Interleave(pOut);
  for (uint32_t i = 0; i < m_nFrames; ++i) {
    if (!(pIn[i / 8] & (1u << (i % 8)))) continue;
    unsigned char* pFrame = pOut + size_t{i} * CD_FRAME;
    std::memcpy(pFrame, SYNC_PATTERN, CD_SYNC_SIZE);
    CdPutEcc(pFrame);
  }
  return true;
}

// Audio CD hunks: the sectors as FLAC frames of big-endian samples, the
// subchannel deflated after them.
class CCdFlacCodec : public CCdCodec {
 public:
  explicit CCdFlacCodec(uint32_t nHunkBytes) : CCdCodec(nHunkBytes) {}
  bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t) override {
    size_t nUsed = 0;
    if (!DecodeFlacFrames(pIn, nIn, m_sectors.data(), m_sectors.size(), FlacBlockSize(m_sectors.size(), CD_RAW_SECTOR),
                          true, nUsed) ||
        !InflateRaw(pIn + nUsed, nIn - nUsed, m_subchannel.data(), m_subchannel.size()))
      return false;
    Interleave(pOut);
    return true;
  }
};

std::unique_ptr<CChdCodec> MakePlainCodec(uint32_t nTag) {
  if (nTag == ChdTag("zlib")) return std::make_unique<CZlibCodec>();
  if (nTag == ChdTag("zstd")) return std::make_unique<CZstdCodec>();
  if (nTag == ChdTag("lzma")) return std::make_unique<CLzmaCodec>();
  if (nTag == ChdTag("huff")) return std::make_unique<CHuffCodec>();
  if (nTag == ChdTag("flac")) return std::make_unique<CFlacCodec>();
  return nullptr;
}

}  // namespace

bool IsChdCdCodec(uint32_t nTag) {
  return nTag == ChdTag("cdlz") || nTag == ChdTag("cdzl") || nTag == ChdTag("cdzs") || nTag == ChdTag("cdfl");
}

std::unique_ptr<CChdCodec> MakeChdCodec(uint32_t nTag, uint32_t nHunkBytes) {
  if (!IsChdCdCodec(nTag)) return MakePlainCodec(nTag);
  if (nHunkBytes % CD_FRAME != 0) return nullptr;
  if (nTag == ChdTag("cdfl")) return std::make_unique<CCdFlacCodec>(nHunkBytes);
  const uint32_t nSubchannel = nTag == ChdTag("cdzs") ? ChdTag("zstd") : ChdTag("zlib");
  const uint32_t nSectors = nTag == ChdTag("cdlz") ? ChdTag("lzma") : nSubchannel;
  return std::make_unique<CCdCodec>(MakePlainCodec(nSectors), MakePlainCodec(nSubchannel), nHunkBytes);
}
