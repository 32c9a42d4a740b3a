// Names of nodes: identifier decoding for both volume types, the version
// cut, the first '?', and the round trip into the thread's code page.
#include <gtest/gtest.h>

#include <memory>

#include "iso9660/Layout.h"
#include "iso9660/RecordNode.h"
#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/TestSupport.h"
#include "tree/Node.h"

namespace {

using namespace torva_test;

// Builds a zeroed directory record around the identifier and hands the new node to the caller. The
// identifier may have at most 255 bytes, as its length is stored in one byte. The record length is
// held at 255: the 222-byte Joliet name further down would give 34 + 222 = 256, which wraps to 0
// in a byte.
std::unique_ptr<CNode> FromRecord(const std::string& identifier, int nVolumeType, uint8_t nFlags = 0) {
  unsigned char record[DR_BUFFER_SIZE] = {};
  record[DR_LENGTH] = static_cast<unsigned char>(std::min<size_t>(255, 34 + identifier.size()));
  record[DR_FLAGS] = nFlags;
  record[DR_NAME_LENGTH] = static_cast<unsigned char>(identifier.size());
  identifier.copy(reinterpret_cast<char*>(record + DR_NAME), identifier.size());
  return std::unique_ptr<CNode>(MakeRecordNode(record, nVolumeType));
}

std::u16string NameOf(const CNode& node) { return node.GetWideName(); }

// The identifier is a std::string because it can contain zero bytes. Volume type 2 reads it as
// big-endian 16-bit units; types 0 and 1 read it as bytes in the locale's code page.
struct DecodeCase {
  const char* pszName;
  int nVolumeType;
  std::string identifier;
  std::u16string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* pOut) { *pOut << c.pszName; }

// The literal is split since a hex escape takes in all hex digits that follow: "\x00E" would be
// the one byte 0x0E. The length 12 is given because construction from a plain pointer would stop
// at the first zero.
const std::string JOLIET_READ(
    "\x00R\x00"
    "E\x00"
    "A\x00"
    "D\x00;\x00"
    "1",
    12);

// A version is cut where the last ';' has one or more digits and nothing else up to the end, so
// "A;1;2" keeps "A;1" and "A;1B" stays whole. The first '?' alone becomes '~'. A single zero byte
// gives an empty name, while 0x01 is kept. In Joliet names a lone last byte is dropped: 7 bytes
// give 3 characters.
const DecodeCase DECODE_CASES[] = {
    {"VersionCut", 1, "README.TXT;1", u"README.TXT"},
    {"NoVersion", 1, "NOVERSION", u"NOVERSION"},
    {"OnlyVersion", 1, ";1", u""},
    {"OnlyTheLastVersionCuts", 1, "A;1;2", u"A;1"},
    {"SemicolonInsideTheName", 1, "SEMI;COLON.TXT", u"SEMI;COLON.TXT"},
    {"SemicolonWithoutDigits", 1, "A;", u"A;"},
    {"VersionOfManyDigits", 1, "A.TXT;32767", u"A.TXT"},
    {"SemicolonThenLetters", 1, "A;1B", u"A;1B"},
    {"FirstQuestionMark", 1, "A?B?C.TXT;1", u"A~B?C.TXT"},
    {"QuestionMarkOnly", 1, "?", u"~"},
    {"OwnRecord", 1, std::string(1, '\0'), u""},
    {"ParentRecord", 1, "\x01", u"\x01"},
    {"NoDescriptorReadsBytes", 0, "ABC;1", u"ABC"},
    {"JolietBigEndian", 2, JOLIET_READ, u"READ"},
    {"JolietNoSemicolon", 2,
     std::string("\x00"
                 "D\x00"
                 "O\x00"
                 "C\x00"
                 "S",
                 8),
     u"DOCS"},
    {"JolietOddLength", 2,
     std::string("\x00"
                 "A\x00"
                 "B\x00"
                 "C\x00",
                 7),
     u"ABC"},
    {"JolietOneByte", 2, std::string(1, '\0'), u""},
    {"JolietHighBytes", 2, std::string("\x4E\x2D\x00\xE9\x20\xAC", 6), u"\u4E2D\u00E9\u20AC"},
    {"JolietSemicolonKept", 2, Ucs2Be("semi;colon.txt"), u"semi;colon.txt"},
    {"JolietVersionCut", 2, Ucs2Be("keep;1"), u"keep"},
    {"JolietQuestionMark", 2, std::string("\x00?\x00?", 4), u"~?"},
    {"JolietSurrogatePair", 2, std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600"},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, Identifier) {
  const DecodeCase& c = GetParam();
  LocaleScope locale("C.UTF-8");
  EXPECT_EQ(NameOf(*FromRecord(c.identifier, c.nVolumeType)), c.expected);
  // The constructor from a path table entry decodes the same way.
  unsigned char identifier[256] = {};
  // The length is passed separately, so zero bytes inside the identifier reach the decoder.
  c.identifier.copy(reinterpret_cast<char*>(identifier), c.identifier.size());
  std::unique_ptr<CNode> pFromTable(MakePathTableNode(static_cast<uint8_t>(c.identifier.size()), 2048, 30, identifier,
                                                      nullptr, FLAG_DIRECTORY, c.nVolumeType));
  EXPECT_EQ(NameOf(*pFromTable), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, Decode, ::testing::ValuesIn(DECODE_CASES),
                         [](const auto& param) { return std::string(param.param.pszName); });

// Accented names come back byte for byte: decoded precomposed, never as a
// base letter and a combining mark.
TEST(NameRoundTrip, Utf8Locale) {
  LocaleScope locale("C.UTF-8");
  // Without the UTF-8 locale the bytes would be read in some other code page and the comparisons
  // would mean nothing.
  ASSERT_TRUE(locale.Active());
  for (const std::string name : {"été", "Ünïcödé-ß", "naïve café", "中文", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(FromRecord(name, 1)->GetNameAnsi(), name);
    EXPECT_EQ(FromRecord(Ucs2Be(name), 2)->GetNameAnsi(), name);
  }
  // The round trip could also succeed if names were taken apart and put together again. This looks
  // at the wide form: three units, where base letters with combining marks would give five.
  EXPECT_EQ(NameOf(*FromRecord("été", 1)), u"\u00E9t\u00E9");
}

TEST(NameRoundTrip, Latin1Locale) {
  LocaleScope locale(LocaleScope::LATIN1);
  // Whether this locale is installed depends on the system, so its absence is no failure.
  if (!locale.Active()) GTEST_SKIP() << "no Latin-1 locale on this system";
  const std::string latin1 = "\xE9t\xE9 \xC7\xE0 \xFF";
  EXPECT_EQ(FromRecord(latin1, 1)->GetNameAnsi(), latin1);
  EXPECT_EQ(NameOf(*FromRecord(latin1, 1)), u"\u00E9t\u00E9 \u00C7\u00E0 \u00FF");
  EXPECT_EQ(FromRecord(Ucs2Be("été Çà ÿ"), 2)->GetNameAnsi(), latin1);
  // A character the code page lacks shows as its default character.
  EXPECT_EQ(FromRecord(Ucs2Be("a€b中"), 2)->GetNameAnsi(), "a?b?");
}

TEST(NameRoundTrip, CLocaleReadsBytesAsLatin1) {
  LocaleScope locale("C");
  // Bytes from 0x80 up map to the code points of the same number and back again; a character above
  // 0xFF, such as the one in the last check, has no byte and becomes '?'.
  const std::string bytes = "\xE9t\xE9\x80\xFF";
  EXPECT_EQ(NameOf(*FromRecord(bytes, 1)), u"\u00E9t\u00E9\u0080\u00FF");
  EXPECT_EQ(FromRecord(bytes, 1)->GetNameAnsi(), bytes);
  EXPECT_EQ(FromRecord(Ucs2Be("été"), 2)->GetNameAnsi(), "\xE9t\xE9");
  EXPECT_EQ(FromRecord(Ucs2Be("中"), 2)->GetNameAnsi(), "?");
}

TEST(NameLength, IdentifierOf255BytesFillsTheName) {
  LocaleScope locale("C.UTF-8");
  unsigned char identifier[256] = {};
  // The longest identifier a one-byte length allows. It fills szName up to index 254 and leaves
  // index 255 for the terminator.
  const std::string name(255, 'N');
  name.copy(reinterpret_cast<char*>(identifier), name.size());
  std::unique_ptr<CNode> pNode(MakePathTableNode(255, 2048, 30, identifier, nullptr, FLAG_DIRECTORY, 1));
  EXPECT_EQ(pNode->GetNameAnsi(), name);
  const ItemRecord* pRecord = pNode->FillItemRecord();
  EXPECT_EQ(std::string(pRecord->szName), name);
  EXPECT_EQ(pRecord->szName[255], 0);
}

// In a multi-byte code page a Joliet name can grow beyond 255 bytes; it is
// cut at a character boundary.
TEST(NameLength, LongConversionIsCutAtACharacter) {
  LocaleScope locale("C.UTF-8");
  // The leading "a" moves the limit into the middle of a character: 1 + 84 * 3 = 253 bytes fit,
  // and one more would make 256. Without it, 85 * 3 = 255 would fit exactly and no cut inside a
  // character would be tested.
  std::string name = "a";
  for (int i = 0; i < 110; ++i) name += "€";
  const std::string ansi = FromRecord(Ucs2Be(name), 2)->GetNameAnsi();
  EXPECT_EQ(ansi, name.substr(0, 1 + 84 * 3));
  auto pNode = FromRecord(Ucs2Be(name), 2);
  EXPECT_EQ(std::string(pNode->FillItemRecord()->szName), ansi);
}

TEST(NameRecord, EmptyNameGivesAZeroField) {
  // The identifier of a directory's own record, which decodes to an empty name, with all eight
  // flag bits set.
  auto pNode = FromRecord(std::string(1, '\0'), 1, 0xFF);
  const ItemRecord* pRecord = pNode->FillItemRecord();
  // Checks the whole array, not just the terminator, so that no old bytes remain behind an empty
  // name.
  for (char c : pRecord->szName) ASSERT_EQ(c, 0);
  // Walks the flags as eight adjacent bytes beginning with bHidden, which ties the test to their
  // layout in ItemRecord. Each must be exactly 1, not the value of its bit.
  const unsigned char* pFlags = &pRecord->bHidden;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pFlags[i], 1) << i;
}

}  // namespace
