// The zisofs block decoder on stored bytes written here, sound and broken
// one way at a time: every block comes out whole or the file ends there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "extract/ZisofsDecoder.h"

namespace {

const std::string MAGIC("\x37\xE4\x53\x96\xC9\xDB\xD6\x07", 8);

class CMemoryBytes : public CStoredBytes {
 public:
  explicit CMemoryBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
  uint32_t ReadStored(uint64_t nOffset, unsigned char* pOut, uint32_t nCount) override {
    if (nOffset >= m_bytes.size()) return 0;
    const auto nTake = static_cast<uint32_t>(std::min<uint64_t>(nCount, m_bytes.size() - nOffset));
    std::memcpy(pOut, m_bytes.data() + nOffset, nTake);
    return nTake;
  }
  uint64_t Length() const { return m_bytes.size(); }

 private:
  std::string m_bytes;
};

std::string Le32(uint32_t nValue) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(nValue >> (8 * i));
  return bytes;
}

std::string Deflate(const std::string& bytes) {
  uLongf nLength = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(nLength, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &nLength, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 9),
            Z_OK);
  out.resize(nLength);
  return out;
}

// How the stored bytes are written: each block's deflated bytes as the
// block's bytes give them, unless a test puts others in their place.
struct CLayout {
  uint8_t nBlockLog2 = 15;
  // Bytes behind each block's stream, inside the block.
  std::string trailer;
  // Block nReplaced is stored as the deflated replacement instead.
  int nReplaced = -1;
  std::string replacement;
};

std::string Store(const std::string& data, const CLayout& layout = CLayout()) {
  const size_t nBlockSize = size_t{1} << layout.nBlockLog2;
  const size_t nBlocks = (data.size() + nBlockSize - 1) / nBlockSize;
  std::vector<std::string> blocks;
  for (size_t n = 0; n < nBlocks; ++n) {
    const std::string block = data.substr(n * nBlockSize, nBlockSize);
    if (static_cast<int>(n) == layout.nReplaced)
      blocks.push_back(Deflate(layout.replacement));
    else if (block.find_first_not_of('\0') == std::string::npos)
      blocks.emplace_back();
    else
      blocks.push_back(Deflate(block) + layout.trailer);
  }
  std::string header = MAGIC + Le32(static_cast<uint32_t>(data.size()));
  header += static_cast<char>(4);
  header += static_cast<char>(layout.nBlockLog2);
  header += std::string(2, '\0');
  auto nAt = static_cast<uint32_t>(header.size() + 4 * (nBlocks + 1));
  std::string table, body;
  for (const std::string& block : blocks) {
    table += Le32(nAt);
    body += block;
    nAt += static_cast<uint32_t>(block.size());
  }
  table += Le32(nAt);
  return header + table + body;
}

std::string Text(size_t nLength) {
  std::string text;
  for (unsigned n = 0; text.size() < nLength; ++n) text += "row " + std::to_string(n * 31u) + ";";
  text.resize(nLength);
  return text;
}

// What the decoder gives, block by block, until it is done or fails; *pbWhole
// tells which.
std::string Inflate(const std::string& stored, uint32_t nSize, uint8_t nBlockLog2, bool* pbWhole,
                    uint64_t nStoredLength = 0) {
  CMemoryBytes bytes(stored);
  CZisofsDecoder decoder(bytes, CZisofsParameters{nSize, nBlockLog2, 4, nStoredLength ? nStoredLength : stored.size()});
  std::string out;
  *pbWhole = true;
  while (decoder.HasBlock()) {
    const unsigned char* pData = nullptr;
    uint32_t nLength = 0;
    if (!decoder.NextBlock(&pData, &nLength)) {
      *pbWhole = false;
      EXPECT_FALSE(decoder.HasBlock()) << "nothing follows a damaged block";
      break;
    }
    EXPECT_LE(nLength, 1u << nBlockLog2);
    out.append(reinterpret_cast<const char*>(pData), nLength);
  }
  return out;
}

TEST(ZisofsDecoder, InflatesEveryBlockSizeAroundItsBlocks) {
  for (uint8_t nLog2 : {15, 16, 17}) {
    const size_t nBlock = size_t{1} << nLog2;
    for (size_t nSize : {size_t{1}, nBlock - 1, nBlock, nBlock + 1, 3 * nBlock + 5}) {
      SCOPED_TRACE(std::to_string(nLog2) + " " + std::to_string(nSize));
      std::string data = Text(nSize);
      // A block of zeros, stored as nothing.
      if (nSize > 2 * nBlock) std::fill(data.begin() + nBlock, data.begin() + 2 * nBlock, '\0');
      CLayout layout;
      layout.nBlockLog2 = nLog2;
      bool bWhole = false;
      EXPECT_TRUE(Inflate(Store(data, layout), static_cast<uint32_t>(nSize), nLog2, &bWhole) == data);
      EXPECT_TRUE(bWhole);
    }
  }
}

TEST(ZisofsDecoder, PassesOverBytesBehindABlocksStream) {
  const std::string data = Text(70000);
  CLayout layout;
  layout.trailer = "padding";
  bool bWhole = false;
  EXPECT_TRUE(Inflate(Store(data, layout), 70000, 15, &bWhole) == data);
  EXPECT_TRUE(bWhole);
}

TEST(ZisofsDecoder, EmptyFileHasNoBlocks) {
  bool bWhole = false;
  EXPECT_EQ(Inflate("", 0, 15, &bWhole), "");
  EXPECT_TRUE(bWhole);
}

// A block whose stream gives more or less than the block holds ends the
// file there: a stream of a megabyte of zeros costs no more than its block.
TEST(ZisofsDecoder, BlockOfTheWrongLengthEndsTheFile) {
  const std::string data = Text(5 * 32768);
  for (const std::string& replacement : {std::string(1u << 20, '\0'), Text(32767), Text(32769)}) {
    CLayout layout;
    layout.nReplaced = 2;
    layout.replacement = replacement;
    bool bWhole = true;
    EXPECT_TRUE(Inflate(Store(data, layout), 5 * 32768, 15, &bWhole) == data.substr(0, 2 * 32768));
    EXPECT_FALSE(bWhole);
  }
}

TEST(ZisofsDecoder, StoredBytesEndingInsideABlockEndTheFile) {
  const std::string data = Text(4 * 32768);
  const std::string stored = Store(data);
  bool bWhole = true;
  // The table tells where block 3 begins; half of it is left.
  const size_t nThird = static_cast<unsigned char>(stored[16 + 12]) | static_cast<unsigned char>(stored[16 + 13]) << 8;
  const size_t nCut = (nThird + stored.size()) / 2;
  EXPECT_TRUE(Inflate(stored.substr(0, nCut), 4 * 32768, 15, &bWhole) == data.substr(0, 3 * 32768));
  EXPECT_FALSE(bWhole);
  // Pointers within the bytes read, but beyond the length the file has.
  EXPECT_TRUE(Inflate(stored, 4 * 32768, 15, &bWhole, nCut) == data.substr(0, 3 * 32768));
  EXPECT_FALSE(bWhole);
}

// A size of 4 GiB claimed by a few bytes: the table is not there to read.
TEST(ZisofsDecoder, SizeBeyondTheTableEndsAtTheFirstBlock) {
  bool bWhole = true;
  EXPECT_EQ(Inflate(Store(Text(100)), 0xFFFFFFFFu, 15, &bWhole), "");
  EXPECT_FALSE(bWhole);
}

TEST(ZisofsDecoder, DamagedHeaderOrCompressedBytesEndTheFile) {
  const std::string data = Text(3 * 32768);
  std::string stored = Store(data);
  bool bWhole = true;
  std::string noMagic = stored;
  noMagic[7] = 0;
  EXPECT_EQ(Inflate(noMagic, 3 * 32768, 15, &bWhole), "");
  EXPECT_FALSE(bWhole);
  // The last bytes of the stream are its checksum.
  stored[stored.size() - 1] ^= 0x55;
  EXPECT_TRUE(Inflate(stored, 3 * 32768, 15, &bWhole) == data.substr(0, 2 * 32768));
  EXPECT_FALSE(bWhole);
}

}  // namespace
