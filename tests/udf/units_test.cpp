// The reader's small parts: tags, names and timestamps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/UdfLayout.h"
#include "support/UdfWriter.h"
#include "udf/FileEntry.h"
#include "udf/Layout.h"
#include "udf/Names.h"
#include "udf/SectorSet.h"
#include "udf/Tag.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

const unsigned char* U(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

TEST(UdfTag, CrcIsCrcItu) {
  const std::string check = "123456789";
  EXPECT_EQ(udf::Crc16(U(check), check.size()), 0x31C3);
  EXPECT_EQ(udf::Crc16(U(check), 0), 0);
  // Every length and start against the CRC taken a bit at a time.
  std::string bytes(300, '\0');
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<char>(n * 37 + (n >> 3));
  for (size_t nFrom = 0; nFrom < 8; ++nFrom)
    for (size_t nLength = 0; nFrom + nLength <= bytes.size(); ++nLength)
      ASSERT_EQ(udf::Crc16(U(bytes) + nFrom, nLength), torva_test::UdfCrc(bytes, nFrom, nLength))
          << nFrom << " " << nLength;
}

// A file set descriptor tag at block 7 over 32 bytes, then one field broken
// at a time.
constexpr size_t BODY = 16;

void Put16(std::string& d, size_t nAt, unsigned nValue) {
  d[nAt] = static_cast<char>(nValue);
  d[nAt + 1] = static_cast<char>(nValue >> 8);
}

std::string SoundTag() {
  std::string d(udf::TAG_SIZE + BODY, '\0');
  for (size_t i = udf::TAG_SIZE; i < d.size(); ++i) d[i] = static_cast<char>(i * 7);
  Put16(d, udf::TAG_IDENTIFIER, udf::TAG_FILE_SET);
  d[torva_test::udf_layout::TAG_VERSION] = 3;
  d[udf::TAG_LOCATION] = 7;
  Put16(d, udf::TAG_CRC, udf::Crc16(U(d) + udf::TAG_SIZE, BODY));
  Put16(d, udf::TAG_CRC_LENGTH, BODY);
  unsigned nSum = 0;
  for (size_t i = 0; i < udf::TAG_SIZE; ++i)
    if (i != udf::TAG_CHECKSUM) nSum += static_cast<unsigned char>(d[i]);
  d[udf::TAG_CHECKSUM] = static_cast<char>(nSum);
  return d;
}

TEST(UdfTag, EachFieldIsChecked) {
  const std::string sound = SoundTag();
  constexpr uint16_t FSD = udf::TAG_FILE_SET;
  EXPECT_TRUE(udf::IsValidTag(U(sound), sound.size(), FSD, 7));
  EXPECT_TRUE(udf::IsValidTag(U(sound), sound.size(), FSD));
  EXPECT_FALSE(udf::IsValidTag(U(sound), sound.size(), udf::TAG_FILE_ENTRY, 7)) << "other identifier";
  EXPECT_FALSE(udf::IsValidTag(U(sound), sound.size(), FSD, 8)) << "other location";
  EXPECT_FALSE(udf::IsValidTag(U(sound), udf::TAG_SIZE - 1, FSD, 7)) << "shorter than a tag";
  std::string broken = sound;
  broken[udf::TAG_CHECKSUM] ^= 1;
  EXPECT_FALSE(udf::IsValidTag(U(broken), broken.size(), FSD, 7)) << "checksum";
  broken = sound;
  broken[udf::TAG_SIZE + 4] ^= 1;
  EXPECT_FALSE(udf::IsValidTag(U(broken), broken.size(), FSD, 7)) << "CRC";
  // The CRC of a descriptor longer than the bytes at hand is not checked.
  EXPECT_TRUE(udf::IsValidTag(U(broken), udf::TAG_SIZE + BODY / 2, FSD, 7));
}

struct NameCase {
  const char* pszWhat;
  std::string bytes;
  std::u16string expected;
};

TEST(UdfNames, CompressionForms) {
  const NameCase cases[] = {
      {"8-bit", Bytes({8, 'a', 0xE9, ';', '1', '?'}), u"a\u00e9;1?"},
      {"8-bit, 254", Bytes({254, 'x', 'y'}), u"xy"},
      {"16-bit", Bytes({16, 0x4E, 0x2D, 0x00, 'b'}), u"\u4e2db"},
      {"16-bit, 255", Bytes({255, 0x00, 'c'}), u"c"},
      {"16-bit, odd last byte", Bytes({16, 0x00, 'd', 0x00}), u"d"},
      {"surrogate pair kept", Bytes({16, 0xD8, 0x3D, 0xDE, 0x00}), u"\U0001F600"},
      {"a character 0 ends the name", Bytes({8, 'e', 0, 'f'}), u"e"},
      {"no characters", Bytes({8}), u""},
      {"unknown compression", Bytes({1, 'g', 'h'}), u""},
      {"empty", "", u""},
  };
  for (const NameCase& test : cases) {
    char16_t name[256] = {};
    const size_t nChars = udf::DecodeOstaName(U(test.bytes), test.bytes.size(), name, 255);
    EXPECT_EQ(std::u16string(name, nChars), test.expected) << test.pszWhat;
  }
}

TEST(UdfNames, CutToTheCapacity) {
  std::string bytes(1, '\x08');
  bytes += std::string(254, 'n');
  char16_t name[256] = {};
  EXPECT_EQ(udf::DecodeOstaName(U(bytes), bytes.size(), name, 100), 100u);
}

struct TimeCase {
  const char* pszWhat;
  int nTypeAndZone;
  int nYear;
  std::string expected;
};

TEST(UdfTimestamps, DateBytesAndZone) {
  const TimeCase cases[] = {
      {"UTC", 0x1000, 2020, Bytes({120, 2, 29, 13, 14, 15, 0})},
      {"plus one hour", 0x1000 | 60, 2020, Bytes({120, 2, 29, 13, 14, 15, 4})},
      {"minus 5:30", 0x1000 | (0x1000 - 330), 2020, Bytes({120, 2, 29, 13, 14, 15, 0xEA})},
      {"zone unspecified", 0x1000 | 0x801, 2020, Bytes({120, 2, 29, 13, 14, 15, 0})},
      {"no local time", 0x0000 | 60, 2020, Bytes({120, 2, 29, 13, 14, 15, 0})},
      {"before 1900", 0x1000, 1850, Bytes({0, 2, 29, 13, 14, 15, 0})},
      {"after 2155", 0x1000, 2300, Bytes({255, 2, 29, 13, 14, 15, 0})},
  };
  for (const TimeCase& test : cases) {
    const std::string stamp = Bytes({test.nTypeAndZone & 0xFF, test.nTypeAndZone >> 8, test.nYear & 0xFF,
                                     test.nYear >> 8, 2, 29, 13, 14, 15, 0, 0, 0});
    unsigned char date[7] = {};
    udf::DecodeTimestamp(U(stamp), date);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date), 7), test.expected) << test.pszWhat;
  }
}

// Whatever the order sectors come in, the set answers as a std::set does,
// through every merge of its runs.
TEST(UdfSectorSet, AnswersAsASetInAnyOrder) {
  struct OrderCase {
    const char* pszWhat;
    std::vector<uint64_t> sectors;
  };
  std::vector<uint64_t> ascending, descending, scattered, repeated;
  for (uint64_t n = 0; n < 1000; ++n) {
    ascending.push_back(n + 1);
    descending.push_back(100000 - n);
    scattered.push_back(n * 7919 % 1009);
    repeated.push_back(n % 37 * 0x100000000ull);
  }
  const OrderCase cases[] = {
      {"ascending", ascending},
      {"descending", descending},
      {"scattered", scattered},
      {"repeated", repeated},
      {"sector 0 and the last", {0, UINT64_MAX, 0, UINT64_MAX}},
  };
  for (const OrderCase& test : cases) {
    udf::CSectorSet set;
    std::set<uint64_t> expected;
    for (uint64_t nSector : test.sectors) {
      EXPECT_EQ(set.Contains(nSector), expected.count(nSector) == 1) << test.pszWhat << " " << nSector;
      EXPECT_EQ(set.Insert(nSector), expected.insert(nSector).second) << test.pszWhat << " " << nSector;
      EXPECT_TRUE(set.Contains(nSector)) << test.pszWhat << " " << nSector;
    }
    for (uint64_t nSector : expected) EXPECT_TRUE(set.Contains(nSector)) << test.pszWhat << " " << nSector;
    EXPECT_FALSE(set.Contains(1234567)) << test.pszWhat;
  }
}

}  // namespace
