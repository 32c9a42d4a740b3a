// CSO version 1 and 2 and ZSO images of our writer: the plain image's
// blocks through every block form, alignment and block size, and broken
// headers and indexes.
#include <gtest/gtest.h>

#include "CompressedFixture.h"
#include "image/CsoSource.h"
#include "support/CompressedWriters.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Bytes no codec makes smaller: their blocks are stored as they are.
std::string Noise(size_t nLength) {
  std::string bytes(nLength, '\0');
  uint32_t n = 12345;
  // The multiplication wraps modulo 2^32, and the byte is taken from the top of the state because
  // the low bits of such a generator repeat after short periods. The fixed seed gives the same
  // bytes on every run.
  for (char& c : bytes) c = static_cast<char>((n = n * 1103515245 + 12345) >> 24);
  return bytes;
}

TEST(Cso, EveryFormReadsAsThePlainImage) {
  // A size that ends inside a block.
  const std::string plain = DistinctVolume() + Noise(3 * 2048) + "tail";
  // A shift of s puts stored blocks on multiples of 2^s bytes, so 2 aligns to 4 and 3 to 8. The
  // block sizes lie below, at and above 2048.
  struct Case {
    CsoKind kind;
    uint32_t nBlock;
    unsigned nShift;
  } cases[] = {{CsoKind::V1, 2048, 0}, {CsoKind::V1, 2048, 2},  {CsoKind::V1, 16384, 0}, {CsoKind::V2, 2048, 0},
               {CsoKind::V2, 8192, 0}, {CsoKind::Zso, 2048, 0}, {CsoKind::Zso, 2048, 3}, {CsoKind::V1, 512, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.nBlock) + " " +
                 std::to_string(c.nShift));
    SourceStatus status;
    const auto pSource = OpenBytes<CCsoSource>(WriteCso(plain, c.kind, c.nBlock, c.nShift), status);
    ASSERT_EQ(status, SourceStatus::ok);
    EXPECT_EQ(pSource->ByteCount(), plain.size());
    // Units stop at 2048 bytes: blocks of 16384 are read in units of 2048, blocks of 512 in units
    // of 512.
    EXPECT_EQ(pSource->UnitSize(), std::min<uint32_t>(c.nBlock, 2048));
    std::string data = ReadAll(*pSource, status);
    EXPECT_EQ(status, SourceStatus::ok);
    ASSERT_GE(data.size(), plain.size());
    EXPECT_TRUE(data.substr(0, plain.size()) == plain);
    // The last unit is completed with zeros.
    EXPECT_EQ(data.find_first_not_of('\0', plain.size()), std::string::npos);
  }
}

// Overwrites four bytes that must already exist, lowest first: 3000 is 0x0BB8 and becomes B8 0B 00
// 00.
void PutLE32(std::string& bytes, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) bytes[nAt + i] = static_cast<char>(nValue >> (8 * i));
}

uint32_t LE32(const std::string& bytes, size_t nAt) {
  uint32_t n = 0;
  // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and set
  // all the higher bits.
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bytes[nAt + i]);
  return n;
}

TEST(Cso, BrokenHeadersAndIndexesAreRefused) {
  // The index starts at byte 24, four bytes an entry. A plain size of 0xFFFFFF needs 8192 blocks
  // of 2048, so 8193 entries or 32772 bytes. Entry 5 set to entry 3's offset makes block 4 end
  // before it begins.
  struct Case {
    const char* pszName;
    void (*pfnBreak)(std::string&);
    SourceStatus opened;
  } cases[] = {
      {"no signature", [](std::string& b) { b[0] = 'X'; }, SourceStatus::notFormat},
      {"too short", [](std::string& b) { b.resize(10); }, SourceStatus::notFormat},
      {"version 3", [](std::string& b) { b[20] = 3; }, SourceStatus::unsupported},
      {"block size no power of two", [](std::string& b) { PutLE32(b, 16, 3000); }, SourceStatus::damaged},
      {"block size 256", [](std::string& b) { PutLE32(b, 16, 256); }, SourceStatus::damaged},
      {"shift 40", [](std::string& b) { b[21] = 40; }, SourceStatus::damaged},
      {"index past the file", [](std::string& b) { PutLE32(b, 8, 0xFFFFFF); }, SourceStatus::damaged},
      {"index backwards", [](std::string& b) { PutLE32(b, 24 + 4 * 5, LE32(b, 24 + 4 * 3)); }, SourceStatus::damaged},
      {"end past the file", [](std::string& b) { b.resize(b.size() - 1); }, SourceStatus::damaged},
      {"data over the index", [](std::string& b) { PutLE32(b, 24, 8); }, SourceStatus::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Written anew for each case, so that one break never carries over into the next.
    std::string bytes = WriteCso(DistinctVolume(), CsoKind::V1);
    c.pfnBreak(bytes);
    SourceStatus status;
    EXPECT_FALSE(OpenBytes<CCsoSource>(bytes, status));
    EXPECT_EQ(status, c.opened);
  }
}

TEST(Cso, ABlockThatDoesNotDecodeIsDamaged) {
  for (CsoKind kind : {CsoKind::V1, CsoKind::V2, CsoKind::Zso}) {
    std::string bytes = WriteCso(DistinctVolume(), kind);
    // Block 20's stored bytes, garbled.
    const uint32_t nAt = LE32(bytes, 24 + 4 * 20) & 0x7FFFFFFF, nEnd = LE32(bytes, 24 + 4 * 21) & 0x7FFFFFFF;
    // As deflate, 0xFF opens with the reserved block type 3; as LZ4, it starts a literal length
    // that runs off the block's end.
    for (uint32_t i = nAt; i < nEnd; ++i) bytes[i] = static_cast<char>(0xFF);
    SourceStatus status;
    const auto pSource = OpenBytes<CCsoSource>(bytes, status);
    ASSERT_EQ(status, SourceStatus::ok);
    std::string data = ReadAll(*pSource, status);
    EXPECT_EQ(status, SourceStatus::damaged);
    // Blocks 0 to 19 come before the failure, 40960 bytes.
    EXPECT_EQ(data.size(), 20u * 2048);
    EXPECT_TRUE(data == DistinctVolume().substr(0, data.size()));
  }
}

}  // namespace
