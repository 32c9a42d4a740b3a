// The path table walk: the directory skeleton right after opening.
#include <gtest/gtest.h>

#include <cstdio>

#include "VolumeImages.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// The generated table's root record, with the root's real extent.
std::string RootOf(const IsoPlacement& placement, bool bJoliet = false) {
  return PathTableRecord(std::string(1, '\0'), (bJoliet ? placement.jolietDirExtents : placement.dirExtents).at(""), 1);
}

IsoImage WithDirs(int nDirs) {
  IsoImage image;
  for (int i = 0; i < nDirs; ++i) image.root.children.push_back(IsoDir("D" + std::to_string(100 + i)));
  return image;
}

uint32_t ExtentOf(const IsoPlacement& placement, int nDir, bool bJoliet = false) {
  return (bJoliet ? placement.jolietDirExtents : placement.dirExtents).at("D" + std::to_string(100 + nDir));
}

class PathTable : public ::testing::Test {
 protected:
  // Opens the image and lists the skeleton without expanding anything.
  std::string Open(const std::string& bytes, int nExpected = RESULT_OK) {
    WriteFile(m_dir / "pt.iso", bytes);
    m_pOpened.reset();  // closes the image before, not after, the next open
    m_pOpened = std::make_unique<OpenedImage>(m_dir / "pt.iso");
    EXPECT_EQ(m_pOpened->Result(), nExpected);
    return TORVA_GetRootItem() ? ListTree(nullptr, false) : "(no root)";
  }
  std::string Names() { return ChildNames(TORVA_GetRootItem()); }
  TempDir m_dir;
  std::unique_ptr<OpenedImage> m_pOpened;
};

TEST_F(PathTable, RootRecordAloneAddsNothing) {
  const std::string bytes = WriteWithPathTable(WithDirs(2), false, [](const IsoPlacement& p) { return RootOf(p); });
  EXPECT_EQ(Open(bytes), "");
}

// A table that does not begin with a root record, or is shorter than one,
// gives way to the directory records.
TEST_F(PathTable, WithoutRootRecordTheRecordsServe) {
  for (const std::string& first : {std::string(10, '\0'), PathTableRecord("ABC", 20, 1)}) {
    const std::string bytes = WriteWithPathTable(WithDirs(1), false, [&](const IsoPlacement&) { return first; });
    Open(bytes);
    EXPECT_EQ(Names(), "D100");
  }
  // A two-byte root identifier is as good as a one-byte one.
  const std::string two = WriteWithPathTable(WithDirs(1), false, [](const IsoPlacement& p) {
    return PathTableRecord(std::string(2, '\0'), p.dirExtents.at(""), 1) + PathTableRecord("T100", ExtentOf(p, 0), 1);
  });
  Open(two);
  EXPECT_EQ(Names(), "T100");
  IsoImage shortTable = WithDirs(2);
  shortTable.primaryTable.recordSize = 4;
  Open(WriteImage(shortTable));
  EXPECT_EQ(Names(), "D101 D100");
}

TEST_F(PathTable, SubdirectoriesInReverseOfTableOrder) {
  IsoImage image;
  image.root.children = {IsoDir("A", {IsoDir("A1"), IsoDir("A2")}), IsoDir("B"), IsoDir("C")};
  EXPECT_EQ(Open(WriteImage(image)),
            "C D 2048 2021-06-15 12:30:45 ------x-\n"
            "B D 2048 2021-06-15 12:30:45 ------x-\n"
            "A D 2048 2021-06-15 12:30:45 ------x-\n"
            "A/A2 D 2048 2021-06-15 12:30:45 ------x-\n"
            "A/A1 D 2048 2021-06-15 12:30:45 ------x-\n");
}

TEST_F(PathTable, SizeDateAndFlagsFromTheDirectorysOwnRecord) {
  IsoImage image;
  IsoNode big = IsoDir("BIG");
  big.nMinBlocks = 3;
  big.date = {1980, 1, 2, 3, 4, 5, 0};
  big.nFlags = 0x02 | 0x01;
  IsoNode odd = IsoDir("ODD");
  odd.dataLength = 2049;
  IsoNode notDir = IsoDir("NOTDIR");
  notDir.nFlags = 0;
  notDir.dataLength = 5000;
  image.root.children = {big, notDir, odd};
  EXPECT_EQ(Open(WriteImage(image)),
            "ODD D 4096 2021-06-15 12:30:45 ------x-\n"
            "NOTDIR F 0 2021-06-15 12:30:45 --------\n"
            "BIG D 6144 1980-01-02 03:04:05 ------xx\n");
  EXPECT_EQ(TORVA_ExpandTree(FindChild(TORVA_GetRootItem(), "NOTDIR")), RESULT_NOT_DIRECTORY);
}

TEST_F(PathTable, PaddingOfOddIdentifiersWithVolumeType1) {
  IsoImage image;
  const std::string longName(255, 'L');
  image.root.children = {IsoDir("ABC"), IsoDir("ABCD"), IsoDir("LONG"), IsoDir("Z")};
  const std::string bytes = WriteWithPathTable(image, false, [&](const IsoPlacement& p) {
    return RootOf(p) + PathTableRecord("ABC", p.dirExtents.at("ABC"), 1) +
           PathTableRecord("ABCD", p.dirExtents.at("ABCD"), 1) + PathTableRecord(longName, p.dirExtents.at("LONG"), 1) +
           PathTableRecord("Z", p.dirExtents.at("Z"), 1);
  });
  Open(bytes);
  EXPECT_EQ(Names(), "Z " + longName + " ABCD ABC");
}

TEST_F(PathTable, NoPaddingWithVolumeType2) {
  IsoImage image;
  image.bJoliet = true;
  image.root.children = {IsoDir("ODD"), IsoDir("EVEN")};
  const std::string oddId = Ucs2Be("Odd") + "x";  // 7 bytes: "Odd" and a lone byte
  const std::string bytes = WriteWithPathTable(image, true, [&](const IsoPlacement& p) {
    return RootOf(p, true) + PathTableRecord(oddId, p.jolietDirExtents.at("ODD"), 1, false) +
           PathTableRecord(Ucs2Be("Even"), p.jolietDirExtents.at("EVEN"), 1);
  });
  Open(bytes);
  EXPECT_EQ(Names(), "Even Odd");
  // A padding byte on the volume reads as a record of identifier length 0 ...
  const std::string padded = WriteWithPathTable(image, true, [&](const IsoPlacement& p) {
    return RootOf(p, true) + PathTableRecord(oddId, p.jolietDirExtents.at("ODD"), 1, true) +
           PathTableRecord(Ucs2Be("Even"), p.jolietDirExtents.at("EVEN"), 1);
  });
  // ... which cuts the table short: the records give the names then.
  Open(padded);
  EXPECT_EQ(Names(), "EVEN ODD");
}

// A parent number that names no directory read before, or a directory
// whose own records name another parent, and the table gives way to the
// records, which hold every directory.
TEST_F(PathTable, BadParentNumbersGiveWayToTheRecords) {
  auto table = [](uint16_t nBadParent, int nBadDir) {
    return [=](const IsoPlacement& p) {
      std::string bytes = RootOf(p) + PathTableRecord("T100", ExtentOf(p, 0), 1);
      for (int n = 1; n < 4; ++n) bytes += PathTableRecord("T10" + std::to_string(n), ExtentOf(p, n), 1);
      return bytes + PathTableRecord("BAD", ExtentOf(p, nBadDir), nBadParent);
    };
  };
  IsoImage image = WithDirs(5);
  // Numbers: root 1, then 2.. in record order; BAD is number 6.
  for (uint16_t nParent : {0, 6, 7, 60000}) {
    SCOPED_TRACE(nParent);
    Open(WriteWithPathTable(image, false, table(nParent, 4)));
    EXPECT_EQ(Names(), "D104 D103 D102 D101 D100");
  }
  // D100 as parent of D104, whose own parent record names the root.
  Open(WriteWithPathTable(image, false, table(2, 4)));
  EXPECT_EQ(Names(), "D104 D103 D102 D101 D100");
  // The records agree with the table: it is used.
  image.root.children[0].children = {IsoDir("SUB")};
  IsoPlacement placement;
  Open(WriteWithPathTable(
      image, false,
      [](const IsoPlacement& p) {
        std::string bytes = RootOf(p) + PathTableRecord("T100", ExtentOf(p, 0), 1);
        return bytes + PathTableRecord("TSUB", p.dirExtents.at("D100/SUB"), 2);
      },
      &placement));
  EXPECT_EQ(ListTree(nullptr, false),
            "T100 D 2048 2021-06-15 12:30:45 ------x-\n"
            "T100/TSUB D 2048 2021-06-15 12:30:45 ------x-\n");
}

// Directories read from the records take size, date and flags from their
// own record, not from the one in their parent.
TEST_F(PathTable, RecordsGiveTheOwnRecordsFields) {
  IsoImage image;
  IsoNode big = IsoDir("BIG");
  big.nMinBlocks = 3;
  image.root.children = {big};
  image.primaryTable.recordSize = 0;
  IsoPlacement placement;
  std::string bytes = WriteImage(image, &placement);
  const size_t nOwn = placement.dirExtents.at("BIG") * size_t{2048};
  bytes[nOwn + 18] = 80;                           // 1980
  bytes[nOwn + 25] = 0x03;                         // hidden directory
  bytes.replace(nOwn + 10, 4, "\x01\x10\0\0", 4);  // 4097 bytes
  EXPECT_EQ(Open(bytes), "BIG D 6144 1980-06-15 12:30:45 ------xx\n");
}

// A zero record inside the recorded size cuts the table short; a table
// whose size ends it where it holds is used as it stands.
TEST_F(PathTable, ZeroLengthRecordGivesWayToTheRecords) {
  const std::string bytes = WriteWithPathTable(WithDirs(3), false, [](const IsoPlacement& p) {
    return RootOf(p) + PathTableRecord("ONE", ExtentOf(p, 0), 1) + std::string(8, '\0') +
           PathTableRecord("THREE", ExtentOf(p, 2), 1);
  });
  Open(bytes);
  EXPECT_EQ(Names(), "D102 D101 D100");
  const std::string cut = WriteWithPathTable(WithDirs(3), false, [](const IsoPlacement& p) {
    return RootOf(p) + PathTableRecord("ONE", ExtentOf(p, 0), 1) + PathTableRecord("TWO", ExtentOf(p, 1), 1);
  });
  Open(cut);
  EXPECT_EQ(Names(), "TWO ONE");
}

TEST_F(PathTable, RecordedSizeEndsTheWalk) {
  IsoImage image = WithDirs(3);
  image.primaryTable.recordSize = 10 + 12 + 12;  // the root and two of three
  Open(WriteImage(image));
  EXPECT_EQ(Names(), "D101 D100");
}

// Parent numbers are 16-bit, and writers wrap them: beyond 65,535 entries
// the table would hang D65590/SUB under D00054 (number 65592 wrapped to 56).
// The records give every directory its place.
TEST_F(PathTable, WrappedParentNumbers) {
  IsoImage image;
  for (int i = 0; i < 65600; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%05d", i);
    image.root.children.push_back(IsoDir(name));
  }
  image.root.children[65590].children = {IsoDir("SUB", {IsoFile("F.TXT;1", "the right one")})};
  Open(WriteImage(image));
  ItemRecord* pRoot = TORVA_GetRootItem();
  ItemRecord* pRight = FindChild(FindChild(pRoot, "D65590"), "SUB");
  ASSERT_NE(pRight, nullptr);
  EXPECT_EQ(TORVA_ExpandTree(pRight), 1);
  EXPECT_STREQ(TORVA_GetFirstChild(pRight)->szName, "F.TXT");
  EXPECT_EQ(ChildNames(FindChild(pRoot, "D00054")), "");
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 1u);
}

// The directory index grows with the table: no limit of 10000.
TEST_F(PathTable, MoreThanTenThousandDirectories) {
  IsoImage image;
  IsoNode* pParent = &image.root;
  for (int i = 0; i < 10; ++i) {
    pParent->children.push_back(IsoDir("CHAIN" + std::to_string(i)));
    pParent = &pParent->children.back();
  }
  for (int i = 0; i < 10100; ++i) image.root.children.push_back(IsoDir("D" + std::to_string(10000 + i)));
  // The deepest link names a directory numbered above 10000.
  image.root.children.push_back(IsoDir("ZLAST", {IsoDir("INNER")}));
  Open(WriteImage(image));
  ItemRecord* pRoot = TORVA_GetRootItem();
  int nCount = 0;
  for (ItemRecord* p = TORVA_GetFirstChild(pRoot); p; p = TORVA_GetNextSibling(p)) ++nCount;
  EXPECT_EQ(nCount, 10 + 10100 + 1 - 9);
  EXPECT_EQ(ChildNames(FindChild(pRoot, "ZLAST")), "INNER");
}

// A record whose fixed part or identifier reaches across the end of a
// block's user data is put together from both blocks, in every container.
struct StraddleCase {
  Container kind;
  bool bJoliet;
  uint32_t nBefore;  // bytes of the record in front of the end of the user data
};

void PrintTo(const StraddleCase& c, std::ostream* pOut) {
  *pOut << NameOf(c.kind) << (c.bJoliet ? " Joliet " : " ") << c.nBefore;
}

std::vector<StraddleCase> StraddleCases() {
  std::vector<StraddleCase> cases;
  for (Container kind : ALL_CONTAINERS) {
    for (uint32_t n : {2u, 4u, 6u, 8u, 10u, 30u}) cases.push_back({kind, false, n});
    for (uint32_t n : {1u, 3u, 5u, 7u, 8u, 9u, 31u}) cases.push_back({kind, true, n});
  }
  return cases;
}

class PathTableStraddle : public ::testing::TestWithParam<StraddleCase> {};

// Records of filler directories up to nTarget bytes from the table's
// start, then the straddling record (its expected name in straddler) and
// two more.
std::string StraddleTable(const IsoPlacement& p, bool bJoliet, uint32_t nTarget, std::string& straddler) {
  const auto& extents = bJoliet ? p.jolietDirExtents : p.dirExtents;
  std::string table = RootOf(p, bJoliet);
  int nDir = 0;
  auto add = [&](size_t nIdLength) {
    const std::string name = "D" + std::to_string(100 + nDir++);
    // Joliet: the name and 'X's in 16 bits; a lone last byte is dropped.
    const std::string shown = name + std::string((bJoliet ? nIdLength / 2 : nIdLength) - name.size(), 'X');
    std::string id = bJoliet ? Ucs2Be(shown) : shown;
    id.resize(nIdLength, 'Y');
    table += PathTableRecord(id, extents.at(name), 1, !bJoliet);
    return shown;
  };
  while (nTarget - table.size() > 264) add(200);
  const size_t nLast = nTarget - table.size();
  if (nLast > 8 + 8) {
    add(nLast - 8);
  } else if (nLast > 0) {  // too short for one record: two instead
    add(nLast / 2 + 200 - 8);
    add(nTarget - table.size() - 8);
  }
  EXPECT_EQ(table.size(), nTarget);
  straddler = add(41);
  add(12);
  add(10);
  return table;
}

TEST_P(PathTableStraddle, RecordAcrossBlockEnd) {
  const StraddleCase& c = GetParam();
  IsoImage image = WithDirs(20);
  image.bJoliet = c.bJoliet;
  IsoPlacement placement;
  std::string table, straddler;
  const std::string plain = WriteWithPathTable(
      image, c.bJoliet,
      [&](const IsoPlacement& p) {
        return table = StraddleTable(p, c.bJoliet, DataSizeOf(c.kind) - c.nBefore, straddler);
      },
      &placement);
  std::string wrapped = WrapNoisy(plain, c.kind);
  // Form 2 sectors carry 2324 bytes of the stream each: lay it out again.
  PutStream(wrapped, c.kind, c.bJoliet ? placement.nJolietPathTable : placement.nPathTable, table);
  TempDir dir;
  WriteFile(dir / "straddle.img", wrapped);
  OpenedImage opened(dir / "straddle.img");
  ASSERT_EQ(opened.Result(), RESULT_OK);
  std::vector<std::string> names;
  for (ItemRecord* p = TORVA_GetFirstChild(TORVA_GetRootItem()); p; p = TORVA_GetNextSibling(p))
    names.push_back(p->szName);
  int nRecords = 0;
  for (size_t n = 10; n < table.size(); ++nRecords) {
    const size_t nId = static_cast<unsigned char>(table[n]);
    n += 8 + nId + (!c.bJoliet && nId % 2 ? 1 : 0);
  }
  ASSERT_EQ(names.size(), static_cast<size_t>(nRecords));
  // Linked in front: the straddling record is the third from the end.
  EXPECT_EQ(names[2], straddler);
  ItemRecord* pStraddler = FindChild(TORVA_GetRootItem(), straddler);
  ASSERT_NE(pStraddler, nullptr);
  EXPECT_EQ(pStraddler->dwSize, 2048u);
  EXPECT_EQ(TORVA_ExpandTree(pStraddler), 0);
}

INSTANTIATE_TEST_SUITE_P(AllContainers, PathTableStraddle, ::testing::ValuesIn(StraddleCases()), [](const auto& param) {
  return std::string(NameOf(param.param.kind)) + (param.param.bJoliet ? "Joliet" : "Iso") +
         std::to_string(param.param.nBefore);
});

}  // namespace

namespace {

// A directory recorded with data length 0 and an extent that holds text:
// it stays a directory, holds nothing, and takes its date and flags from
// its record in the root, whether the path table or the records give it.
TEST_F(PathTable, DirectoryOfLengthZeroHoldsNothing) {
  for (bool bTable : {true, false}) {
    SCOPED_TRACE(bTable ? "path table" : "records");
    IsoImage image;
    IsoNode empty = IsoDir("EMPTY");
    empty.date = IsoDate{2001, 2, 3, 4, 5, 6, 0};
    empty.nFlags = 0x02 | 0x01;
    image.root.children = {empty, IsoFile("TEXT.TXT;1", std::string(2048, 'P'))};
    if (!bTable) image.primaryTable.recordSize = 0;
    IsoPlacement placement;
    std::string bytes = WriteImage(image, &placement);
    const uint32_t nText = placement.fileExtents.at("TEXT.TXT;1");
    const size_t nRoot = placement.dirExtents.at("") * size_t{2048};
    const size_t nRecord = bytes.find("EMPTY", nRoot) - 33;
    bytes.replace(nRecord + 2, 8, Both32(nText));
    bytes.replace(nRecord + 10, 8, Both32(0));
    const size_t nTable = placement.nPathTable * size_t{2048};
    const size_t nEntry = bytes.find("EMPTY", nTable) - 8;
    bytes.replace(nEntry + 2, 4, Both32(nText).substr(0, 4));
    WriteFile(m_dir / "pt.iso", bytes);
    OpenedImage opened(m_dir / "pt.iso");
    ASSERT_EQ(opened.Result(), RESULT_OK);
    EXPECT_EQ(ListTree(), "TEXT.TXT F 2048 2021-06-15 12:30:45 --------\nEMPTY D 0 2001-02-03 04:05:06 ------xx\n");
    EXPECT_EQ(TORVA_ExpandTree(FindChild(TORVA_GetRootItem(), "EMPTY")), RESULT_ALREADY_EXPANDED);
  }
}

}  // namespace
