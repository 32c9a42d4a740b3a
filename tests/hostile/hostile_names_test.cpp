// Identifiers no real tool writes: separators, NUL bytes, control
// characters, "." and "..", the longest names, unpaired surrogates. Listing
// shows them as safe text, and extraction creates nothing outside the
// destination.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <set>

#include "HostileSupport.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;

namespace {

// Identifiers as stored in the primary tree; the Joliet tree holds the same
// characters in UCS-2 (a NUL byte becomes U+0000).
const std::vector<std::string>& HostileIdentifiers() {
  static const std::vector<std::string> ids = {
      "A/B;1",
      "A\\B;1",
      "..;1",
      ".;1",
      "..",
      ".",
      "/ABS;1",
      "../UP;1",
      "..\\UP2;1",
      "\\..\\..\\UP3;1",
      "SUB/../../UP4;1",
      std::string("NUL\0INSIDE;1", 12),
      std::string("\0LEADING;1", 10),
      "\x01\x1b[31mRED\x07\x7f;1",
      "TRAIL.;1",
      "...;1",
  };
  return ids;
}

struct Sandbox {
  TempDir temp;
  std::string dest;
  std::vector<std::string> before;
  Sandbox() {
    MakeDirs(temp / "outer/inner/dest");
    MakeDirs(temp / "outer/inner/UP");
    WriteFile(temp / "outer/UP", "mine");
    WriteFile(temp / "outer/inner/ABS", "mine");
    dest = temp / "outer/inner/dest/";
    before = Snapshot(temp.Path());
  }
  // Everything beside dest as it was.
  std::vector<std::string> Around() const {
    std::vector<std::string> now;
    for (const std::string& entry : Snapshot(temp.Path()))
      if (entry == "outer/inner/dest/" || entry.rfind("outer/inner/dest/", 0) != 0) now.push_back(entry);
    return now;
  }
};

// Which names the reader takes: the primary identifiers, the Joliet tree's
// or the Rock Ridge NM entries of the primary tree.
enum class Names { Primary, Joliet, RockRidge };

// The longest name a record holds: 221 bytes of identifier, 110 UCS-2
// units, or an NM entry behind a three-byte identifier in a record of at
// most 255 bytes (kept even).
std::string LongestName(Names names) {
  return std::string(names == Names::Joliet ? 110 : names == Names::RockRidge ? 213 : 221, 'L');
}

// An NM name carries no version, so that "..;1" and "/ABS;1" become the
// names that reach above or beside the destination.
std::string WithoutVersion(const std::string& id) {
  return id.size() >= 2 && id.compare(id.size() - 2, 2, ";1") == 0 ? id.substr(0, id.size() - 2) : id;
}

std::vector<std::string> g_callbackNames;

int32_t TORVA_CALL Note(ItemRecord* pRecord, uint32_t, int32_t nCode) {
  if (nCode != EXTRACT_PROGRESS) g_callbackNames.push_back(pRecord->szName);
  return 0;
}

// A tree with every hostile identifier as a file of the root, as a
// directory holding a file, and inside a well-named directory.
IsoImage HostileImage(Names names) {
  IsoImage image;
  image.bJoliet = names == Names::Joliet;
  if (names == Names::RockRidge) image.root.selfSystemUse = RockRidgeRootEntries();
  IsoNode plain = IsoDir("PLAIN");
  for (const std::string& id : HostileIdentifiers()) {
    IsoNode file = IsoFile(id, "x");
    IsoNode dir = IsoDir(id + "_D", {IsoFile("IN;1", "in")});
    if (names == Names::Joliet) {
      file.jolietName = Ucs2Be(id);
      dir.jolietName = Ucs2Be(id + "_D");
    } else if (names == Names::RockRidge) {
      file.systemUse = NmEntry(WithoutVersion(id));
      dir.systemUse = NmEntry(WithoutVersion(id) + "_D");
      dir.children[0].systemUse = NmEntry("IN");
    }
    image.root.children.push_back(file);
    image.root.children.push_back(dir);
    plain.children.push_back(file);
  }
  IsoNode longest = IsoFile(names == Names::RockRidge ? "L;1" : std::string(221, 'L'), "x");
  longest.jolietName = Ucs2Be(LongestName(names));
  if (names == Names::RockRidge) longest.systemUse = NmEntry(LongestName(names));
  plain.children.push_back(longest);
  image.root.children.push_back(plain);
  return image;
}

void ExpectSafeListing() {
  const std::vector<ListedItem> items = ListAll();
  EXPECT_GT(items.size(), HostileIdentifiers().size());
  for (const ListedItem& item : items) {
    EXPECT_EQ(item.record.szName[255], '\0');
    EXPECT_LE(std::strlen(item.record.szName), 255u);
    if (const char* pszPath = TORVA_GetFullPath(const_cast<ItemRecord*>(&item.record))) {
      EXPECT_LT(std::strlen(pszPath), 64u * 1024);
    }
  }
}

void ExpectNothingOutside(Names names) {
  TempDir images;
  WriteFile(images / "hostile.iso", WriteImage(HostileImage(names)));
  for (int bSubFolders : {1, 0}) {
    SCOPED_TRACE(bSubFolders ? "with folders" : "without folders");
    Sandbox box;
    ASSERT_EQ(TORVA_OpenFile((images / "hostile.iso").c_str()), RESULT_OK);
    ExpectSafeListing();
    g_callbackNames.clear();
    EXPECT_EQ(TORVA_ExtractISO(nullptr, box.dest.c_str(), nullptr, bSubFolders, Note), RESULT_OK);
    EXPECT_EQ(box.Around(), box.before);
    EXPECT_FALSE(g_callbackNames.empty()) << "refusals reach the host";
    // The well-named ones arrive.
    EXPECT_EQ(ReadFile(box.dest + (bSubFolders ? "PLAIN/" : "") + LongestName(names)), "x");
    EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  }
}

}  // namespace

TEST(HostileNames, primary_identifiers_stay_inside_destination) { ExpectNothingOutside(Names::Primary); }

TEST(HostileNames, joliet_identifiers_stay_inside_destination) { ExpectNothingOutside(Names::Joliet); }

TEST(HostileNames, rock_ridge_names_stay_inside_destination) { ExpectNothingOutside(Names::RockRidge); }

TEST(HostileNames, joliet_unpaired_surrogates_and_longest_names) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  IsoImage image;
  image.bJoliet = true;
  const std::string lead("\xD8\x3D", 2), trail("\xDE\x00", 2),
      a("\x00"
        "A",
        2);
  // 110 units of U+4E2D: 330 bytes of UTF-8, more than a name can hold.
  std::string wide;
  for (int n = 0; n < 110; ++n) wide += "\x4E\x2D";
  const std::vector<std::string> names = {lead + a, a + trail, trail + lead + a, a + lead, wide};
  for (size_t n = 0; n < names.size(); ++n) {
    IsoNode file = IsoFile("F" + std::to_string(n) + ";1", "s" + std::to_string(n));
    file.jolietName = names[n];
    image.root.children.push_back(file);
  }
  TempDir images;
  WriteFile(images / "surrogates.iso", WriteImage(image));
  Sandbox box;
  ASSERT_EQ(TORVA_OpenFile((images / "surrogates.iso").c_str()), RESULT_OK);
  const std::vector<ListedItem> items = ListAll();
  ASSERT_EQ(items.size(), names.size());
  std::set<std::string> distinct;
  for (const ListedItem& item : items) {
    distinct.insert(item.record.szName);
    // Whole characters of the locale, nothing cut in the middle.
    EXPECT_LE(std::strlen(item.record.szName), 255u);
    EXPECT_NE(std::mbstowcs(nullptr, item.record.szName, 0), static_cast<size_t>(-1)) << item.record.szName;
  }
  EXPECT_EQ(TORVA_ExtractISO(nullptr, box.dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(box.Around(), box.before);
  // A lone surrogate shows as '?' in the records, so "A" and a lead or a
  // trail unit after it share a name there; on disk each keeps its own.
#if defined(_WIN32)
  EXPECT_EQ(Snapshot(box.dest).size(), distinct.size());
#else
  EXPECT_EQ(distinct.size(), names.size() - 1);
  EXPECT_EQ(Snapshot(box.dest).size(), names.size());
#endif
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
  std::setlocale(LC_ALL, saved.c_str());
}
