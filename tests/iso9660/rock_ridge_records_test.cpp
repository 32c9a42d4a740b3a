// Rock Ridge entries laid out by our writer, exactly and brokenly: how the
// volume is recognised, how names are put together, continuation areas
// that loop or overrun, and relocated directories that point anywhere.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/UnixAttributes.h"
#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/LocaleScope.h"
#include "support/RecordingHost.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

constexpr uint32_t BLOCK = 2048;

IsoNode Named(IsoNode node, const std::string& systemUse) {
  node.systemUse = systemUse;
  return node;
}

IsoImage RockRidgeImage(std::vector<IsoNode> children, const std::string& rootEntries = RockRidgeRootEntries()) {
  IsoImage image;
  image.root.selfSystemUse = rootEntries;
  image.root.children = std::move(children);
  return image;
}

class RockRidgeRecords : public ::testing::Test {
 protected:
  std::string Open(const std::string& bytes, bool bExpand = true) {
    WriteFile(m_dir / "rr.iso", bytes);
    TORVA_CloseFile();
    EXPECT_EQ(TORVA_OpenFile((m_dir / "rr.iso").c_str()), RESULT_OK);
    return ListTree(nullptr, bExpand);
  }
  void TearDown() override { TORVA_CloseFile(); }
  TempDir m_dir;
};

TEST_F(RockRidgeRecords, NamesFromNmEntries) {
  LocaleScope locale("C.UTF-8");
  const IsoImage image = RockRidgeImage({
      Named(IsoDir("LONGDIR", {Named(IsoFile("INNER.TXT;1", "i"), NmEntry("inner file"))}),
            NmEntry("A long directory")),
      Named(IsoFile("JOINED.TXT;1", "j"), NmEntry("first half, ", 1) + NmEntry("second half")),
      Named(IsoFile("MARKS.TXT;1", "m"), NmEntry("what?;1") + SuspEntry("PX", std::string(32, '\0'))),
      Named(IsoFile("UTF8.TXT;1", "u"), NmEntry("caf\xC3\xA9")),
      // "." and ".." entries name nothing; a record without NM keeps its ISO name.
      Named(IsoFile("DOTS.TXT;1", "d"), NmEntry("", 2) + NmEntry("", 4)),
      IsoFile("PLAIN.;1", "p"),
  });
  EXPECT_EQ(Open(WriteImage(image), false), "A long directory D 2048 2021-06-15 12:30:45 ------x-\n");
  EXPECT_EQ(Open(WriteImage(image)),
            "PLAIN F 1 2021-06-15 12:30:45 --------\n"
            "DOTS.TXT F 1 2021-06-15 12:30:45 --------\n"
            "caf\xC3\xA9 F 1 2021-06-15 12:30:45 --------\n"
            "what?;1 F 1 2021-06-15 12:30:45 --------\n"
            "first half, second half F 1 2021-06-15 12:30:45 --------\n"
            "A long directory D 2048 2021-06-15 12:30:45 ------x-\n"
            "A long directory/inner file F 1 2021-06-15 12:30:45 --------\n");
}

// Bytes that are not UTF-8 are taken as 8-bit names of the code page are:
// in the C locale, as Latin-1.
TEST_F(RockRidgeRecords, NamesThatAreNotUtf8) {
  LocaleScope locale("C");
  const IsoImage image = RockRidgeImage({Named(IsoFile("L1.TXT;1", "x"), NmEntry("caf\xE9"))});
  Open(WriteImage(image));
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "caf\xE9");
}

// Whether the volume uses Rock Ridge: the SP indicator in the root's own
// record, then an ER naming it or, from older writers, NM, PX or TF.
TEST_F(RockRidgeRecords, Recognition) {
  const std::string sp = SuspEntry("SP", std::string("\xBE\xEF\0", 3));
  const std::string otherEr = SuspEntry("ER", std::string("\x04\x00\x00\x01", 4) + "AAIP");
  const std::pair<std::string, const char*> cases[] = {
      {RockRidgeRootEntries(), "real"},
      {sp + SuspEntry("PX", std::string(32, '\0')), "real"},
      {sp + SuspEntry("TF", std::string(8, '\0')), "real"},
      {sp + NmEntry("", 2), "real"},
      {sp + otherEr, "ISO.TXT"},
      {sp, "ISO.TXT"},
      {SuspEntry("SP", std::string("\xBE\xEE\0", 3)) + RockRidgeRootEntries().substr(7), "ISO.TXT"},
      {"", "ISO.TXT"},
  };
  for (const auto& [entries, pszName] : cases) {
    SCOPED_TRACE(pszName);
    Open(WriteImage(RockRidgeImage({Named(IsoFile("ISO.TXT;1", "x"), NmEntry("real"))}, entries)));
    EXPECT_EQ(ChildNames(TORVA_GetRootItem()), pszName);
  }
}

// The skip length of SP passes over bytes at the start of every other area.
TEST_F(RockRidgeRecords, SkipLength) {
  const IsoImage image =
      RockRidgeImage({Named(IsoFile("ISO.TXT;1", "x"), std::string("\x01\x02\x03\x04", 4) + NmEntry("skipped over"))},
                     RockRidgeRootEntries(4));
  Open(WriteImage(image));
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "skipped over");
  // A CD-XA entry in front of the entries is passed over without a skip length.
  std::string xa(14, '\0');
  xa.replace(4, 4, std::string("\x0D\x55XA", 4));
  const IsoImage withXa = RockRidgeImage({Named(IsoFile("ISO.TXT;1", "x"), xa + NmEntry("behind XA"))});
  Open(WriteImage(withXa));
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "behind XA");
}

// Continuation areas: followed once each; a loop, an area that runs past
// its block or lies outside the image ends the record's entries, and the
// listing goes on with the next record.
TEST_F(RockRidgeRecords, ContinuationAreas) {
  constexpr uint32_t AREA = 60;  // a block behind everything the writer makes
  const std::string name255 = std::string(200, 'n') + std::string(55, 'm');
  struct Case {
    const char* pszWhat;
    std::string recordEntries;
    std::string area;  // at block AREA, offset 100
    const char* pszName;
  };
  const Case cases[] = {
      {"followed", NmEntry("begun ", 1) + CeEntry(AREA, 100, 30), NmEntry("and ended"), "begun and ended"},
      {"loop", NmEntry("a", 1) + CeEntry(AREA, 100, 40), NmEntry("b", 1) + CeEntry(AREA, 100, 40), "ab"},
      {"to the record's own area", NmEntry("x", 1) + CeEntry(AREA, 100, 40),
       NmEntry("y", 1) + CeEntry(AREA, 100, 0) + CeEntry(AREA, 100, 40), "xy"},
      {"past its block", NmEntry("kept", 1) + CeEntry(AREA, 2000, 100), NmEntry("lost"), "kept"},
      {"longer than a block", NmEntry("kept", 1) + CeEntry(AREA, 0, 4096), NmEntry("lost"), "kept"},
      {"outside the image", NmEntry("kept", 1) + CeEntry(0x7FFFFFFF, 0, 100), "", "kept"},
      {"entry longer than its area", NmEntry("kept", 1) + CeEntry(AREA, 100, 10), NmEntry("0123456789"), "kept"},
      {"255 bytes", NmEntry(name255.substr(0, 100), 1) + CeEntry(AREA, 100, 200), NmEntry(name255.substr(100)),
       name255.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    IsoImage image = RockRidgeImage({Named(IsoFile("A.TXT;1", "a"), c.recordEntries), IsoFile("NEXT.TXT;1", "n")});
    image.nMinBlocks = AREA + 1;
    std::string bytes = WriteImage(image);
    bytes.replace(AREA * BLOCK + 100, c.area.size(), c.area);
    Open(bytes);
    EXPECT_EQ(ChildNames(TORVA_GetRootItem()), "NEXT.TXT " + std::string(c.pszName));
  }
}

// Names of more than 255 bytes are cut on a character boundary; a '/' in
// a name is shown as it stands and never makes a folder.
TEST_F(RockRidgeRecords, LongNamesAndSeparators) {
  LocaleScope locale("C.UTF-8");
  constexpr uint32_t AREA = 60;
  const std::string longest = std::string(300, 'x');
  const std::string accented = std::string(254, 'y') + "\xC3\xA9";  // 256 bytes, the last character cut
  IsoImage image = RockRidgeImage({
      Named(IsoFile("LONG.TXT;1", "l"), NmEntry(longest.substr(0, 100), 1) + CeEntry(AREA, 0, 300)),
      Named(IsoFile("ACCENT.TXT;1", "e"), NmEntry(accented.substr(0, 100), 1) + CeEntry(AREA, 400, 200)),
      Named(IsoFile("SLASH.TXT;1", "s"), NmEntry("up/down")),
      Named(IsoFile("UP.TXT;1", "u"), NmEntry("up/../down")),
  });
  image.nMinBlocks = AREA + 1;
  std::string bytes = WriteImage(image);
  const std::string first = NmEntry(longest.substr(100));
  const std::string second = NmEntry(accented.substr(100));
  bytes.replace(AREA * BLOCK, first.size(), first);
  bytes.replace(AREA * BLOCK + 400, second.size(), second);
  Open(bytes);
  EXPECT_EQ(ChildNames(TORVA_GetRootItem()),
            "up/../down up/down " + std::string(254, 'y') + " " + std::string(255, 'x'));
  const std::string dest = m_dir / "out/";
  MakeDirs(dest);
  EXPECT_EQ(TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
  // Every name is written, those with a separator in their safe form, and
  // no folder is made.
  EXPECT_EQ(RunOutput("find " + ShellQuote(dest) + " -type f | wc -l"), "4\n");
  EXPECT_EQ(RunOutput("find " + ShellQuote(dest) + " -mindepth 1 -type d | wc -l"), "0\n");
}

std::string Component(uint8_t nFlags, const std::string& text = "") {
  return std::string(1, static_cast<char>(nFlags)) + static_cast<char>(text.size()) + text;
}

std::string SlEntry(const std::string& components, uint8_t nFlags = 0) {
  return SuspEntry("SL", std::string(1, static_cast<char>(nFlags)) + components);
}

// Both byte orders of a 32-bit value, as PX holds its fields.
std::string BothOrders(uint32_t nValue) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(nValue >> (8 * i));
    bytes[7 - i] = static_cast<char>(nValue >> (8 * i));
  }
  return bytes;
}

std::string PxEntry(uint32_t nMode) { return SuspEntry("PX", BothOrders(nMode) + std::string(24, '\0')); }

// The target of a link as the record shows it: behind its name's NUL.
std::string TargetOf(const ItemRecord* pItem) {
  if (!pItem || pItem->byReserved != ITEM_LINK) return "(no link)";
  return pItem->szName + std::strlen(pItem->szName) + 1;
}

// Components are joined with '/', a root component is "/" itself, "." and
// ".." stand as they are, and a component or a link may go on in the
// next record or entry.
TEST_F(RockRidgeRecords, SymbolicLinkTargets) {
  if (!platform::KEEPS_UNIX_ATTRIBUTES) GTEST_SKIP() << "links are files on this system";
  struct Case {
    const char* pszName;
    std::string entries;
    const char* pszTarget;
  } cases[] = {
      {"absolute", SlEntry(Component(0x08) + Component(0, "etc") + Component(0, "passwd")), "/etc/passwd"},
      {"up", SlEntry(Component(0x04) + Component(0x04) + Component(0, "lib")), "../../lib"},
      {"here", SlEntry(Component(0x02) + Component(0, "a")), "./a"},
      {"root", SlEntry(Component(0x08)), "/"},
      {"joined", SlEntry(Component(0x01, "long") + Component(0, "name")), "longname"},
      {"entries", SlEntry(Component(0, "usr"), 1) + SlEntry(Component(0, "bin")), "usr/bin"},
      {"split", SlEntry(Component(0x01, "ab"), 1) + SlEntry(Component(0, "cd")), "abcd"},
      {"closed", SlEntry(Component(0, "a")) + SlEntry(Component(0, "b")), "a"},
      {"typed", PxEntry(0120777) + SlEntry(Component(0, "t")), "t"},
  };
  std::vector<IsoNode> files;
  for (const Case& c : cases)
    files.push_back(Named(IsoFile(std::string(c.pszName) + ";1", "recorded bytes"), NmEntry(c.pszName) + c.entries));
  Open(WriteImage(RockRidgeImage(files)));
  for (const Case& c : cases) {
    const ItemRecord* pItem = FindChild(TORVA_GetRootItem(), c.pszName);
    EXPECT_EQ(TargetOf(pItem), c.pszTarget) << c.pszName;
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->dwSize, 0u) << c.pszName;
  }
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 9u);
  EXPECT_EQ(nBytes, 0u);
}

// PX gives the kind: a link only with an SL entry and a link's type (or
// none), a device, FIFO or socket by its type or a PN entry.
TEST_F(RockRidgeRecords, KindsFromPxAndPn) {
  if (!platform::KEEPS_UNIX_ATTRIBUTES) GTEST_SKIP() << "every item is a file on this system";
  const std::string sl = SlEntry(Component(0, "t"));
  Open(WriteImage(RockRidgeImage({
      Named(IsoFile("A;1", "a"), NmEntry("file with sl") + PxEntry(0100644) + sl),
      Named(IsoFile("B;1", ""), NmEntry("fifo") + PxEntry(0010644)),
      Named(IsoFile("C;1", ""), NmEntry("char") + PxEntry(0020644) + SuspEntry("PN", std::string(16, '\0'))),
      Named(IsoFile("D;1", ""), NmEntry("socket") + PxEntry(0140644)),
      Named(IsoFile("E;1", ""), NmEntry("pn only") + SuspEntry("PN", std::string(16, '\0'))),
      Named(IsoFile("F;1", "f"), NmEntry("link without sl") + PxEntry(0120777)),
      Named(IsoFile("G;1", "g"), NmEntry("empty sl") + SlEntry("")),
  })));
  const std::pair<const char*, int> kinds[] = {
      {"file with sl", ITEM_PLAIN}, {"fifo", ITEM_SPECIAL},          {"char", ITEM_SPECIAL},   {"socket", ITEM_SPECIAL},
      {"pn only", ITEM_SPECIAL},    {"link without sl", ITEM_PLAIN}, {"empty sl", ITEM_PLAIN},
  };
  for (const auto& [pszName, nKind] : kinds) {
    const ItemRecord* pItem = FindChild(TORVA_GetRootItem(), pszName);
    ASSERT_NE(pItem, nullptr) << pszName;
    EXPECT_EQ(pItem->byReserved, nKind) << pszName;
  }
  EXPECT_EQ(FindChild(TORVA_GetRootItem(), "file with sl")->dwSize, 1u);
}

// A link and a folder of one name: the folder is made and filled first, and
// the link, which would have led the folder's files elsewhere, meets the
// folder in its place and is not made.
TEST_F(RockRidgeRecords, LinkBesideFolderOfItsName) {
  if (!platform::KEEPS_UNIX_ATTRIBUTES) GTEST_SKIP() << "links are files on this system";
  const std::string elsewhere = m_dir / "elsewhere";
  MakeDirs(elsewhere);
  Open(WriteImage(RockRidgeImage({
      Named(IsoFile("D;1", ""), NmEntry("d") + SlEntry(Component(0, elsewhere.substr(1)).insert(0, Component(0x08)))),
      Named(IsoDir("DIR", {Named(IsoFile("F.TXT;1", "inside"), NmEntry("f.txt"))}), NmEntry("d")),
  })));
  const std::string dest = m_dir / "out/";
  MakeDirs(dest);
  CRecordingHost host;
  EXPECT_EQ(TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, CRecordingHost::Callback), RESULT_OK);
  EXPECT_EQ(ReadFile(dest + "d/f.txt"), "inside");
  EXPECT_EQ(RunOutput("ls -A " + ShellQuote(elsewhere)), "");
  const std::vector<CallbackCall> calls = host.CallsFor("d");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().nCode, EXTRACT_EXISTS);
}

// A directory moved into rr_moved comes back at its CL record's place with
// its own name and contents; its RE record is hidden, and so is rr_moved
// when nothing else is left in it.
IsoImage Relocated(const std::string& movedName, std::vector<IsoNode> moreInMoved, uint32_t nClBlock) {
  IsoNode deep = Named(IsoDir("DEEP", {Named(IsoFile("F.TXT;1", "deep file"), NmEntry("file"))}),
                       NmEntry("deep") + SuspEntry("RE", ""));
  std::vector<IsoNode> moved{deep};
  moved.insert(moved.end(), moreInMoved.begin(), moreInMoved.end());
  // rr_moved between two folders: neither the root's first child nor its last.
  return RockRidgeImage({
      Named(IsoDir("A", {Named(IsoFile("DEEP;1", ""), NmEntry("deep") + ClEntry(nClBlock))}), NmEntry("a")),
      Named(IsoDir("RR_MOVED", moved), NmEntry(movedName)),
      Named(IsoDir("Z"), NmEntry("z")),
  });
}

uint32_t DeepExtent() {
  IsoPlacement placement;
  WriteImage(Relocated("rr_moved", {}, 0), &placement);
  return placement.dirExtents.at("RR_MOVED/DEEP");
}

TEST_F(RockRidgeRecords, RelocatedDirectories) {
  const uint32_t nDeep = DeepExtent();
  for (const char* pszMoved : {"rr_moved", ".rr_moved", "RR_Moved"}) {
    SCOPED_TRACE(pszMoved);
    EXPECT_EQ(Open(WriteImage(Relocated(pszMoved, {}, nDeep))),
              "z D 2048 2021-06-15 12:30:45 ------x-\n"
              "a D 2048 2021-06-15 12:30:45 ------x-\n"
              "a/deep D 2048 2021-06-15 12:30:45 ------x-\n"
              "a/deep/file F 9 2021-06-15 12:30:45 --------\n");
  }
  // Left holding more, it stays with what it holds.
  EXPECT_EQ(Open(WriteImage(Relocated("rr_moved", {IsoFile("MORE.TXT;1", "m")}, nDeep))),
            "z D 2048 2021-06-15 12:30:45 ------x-\n"
            "rr_moved D 2048 2021-06-15 12:30:45 ------x-\n"
            "a D 2048 2021-06-15 12:30:45 ------x-\n"
            "rr_moved/MORE.TXT F 1 2021-06-15 12:30:45 --------\n"
            "a/deep D 2048 2021-06-15 12:30:45 ------x-\n"
            "a/deep/file F 9 2021-06-15 12:30:45 --------\n");
}

// A CL record that points at an ancestor, at its own directory or outside
// the image is ignored: it stays the record it is, an empty file.
TEST_F(RockRidgeRecords, ChildLinksThatLoop) {
  IsoPlacement placement;
  WriteImage(Relocated("rr_moved", {}, 0), &placement);
  for (uint32_t nBlock : {placement.dirExtents.at(""), placement.dirExtents.at("A"), 0xFFFFFF00u}) {
    SCOPED_TRACE(nBlock);
    const std::string listing = Open(WriteImage(Relocated("rr_moved", {}, nBlock)));
    EXPECT_EQ(listing,
              "z D 2048 2021-06-15 12:30:45 ------x-\n"
              "a D 2048 2021-06-15 12:30:45 ------x-\n"
              "a/deep F 0 2021-06-15 12:30:45 --------\n");
    uint32_t nFiles = 0, nBytes = 0;
    EXPECT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
    EXPECT_EQ(nFiles, 1u);
  }
}

}  // namespace
