// Files recorded in several extents: consecutive records of one name, all
// but the last with flag bit 7, are one file whose pieces are copied in
// record order; a chain that breaks ends its file there.
#include <gtest/gtest.h>

#include "HostileSupport.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

using namespace torva_test;

namespace {

struct Calls {
  int nStarts = 0, nEnds = 0, nOther = 0;
};
Calls g_calls;
uint32_t g_nExpectedEnd = 0;

int32_t TORVA_CALL Count(ItemRecord*, uint32_t nBytesDone, int32_t nCode) {
  if (nCode != EXTRACT_PROGRESS)
    ++g_calls.nOther;
  else if (nBytesDone == 0)
    ++g_calls.nStarts;
  else if (nBytesDone == g_nExpectedEnd)
    ++g_calls.nEnds;
  return 0;
}

struct PieceCase {
  const char* pszName;
  std::vector<std::string> pieces;
};

std::string Concat(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

const std::vector<PieceCase>& PieceCases() {
  static const std::vector<PieceCase> cases = {
      {"two_pieces", {std::string(2048, 'a'), "tail"}},
      {"three_pieces_of_blocks", {std::string(2048, '1'), std::string(4096, '2'), std::string(6144, '3')}},
      {"empty_piece_between", {std::string(2048, 'x'), "", "after"}},
      {"many_single_blocks", std::vector<std::string>(40, std::string(2048, 'm'))},
  };
  return cases;
}

}  // namespace

TEST(MultiExtent, pieces_join_into_one_file_in_every_container) {
  for (const PieceCase& c : PieceCases()) {
    for (Container kind : ALL_CONTAINERS) {
      if (kind == Container::RawMode2Form2) continue;  // its blocks carry 2324 bytes, not the pieces' 2048
      SCOPED_TRACE(std::string(c.pszName) + " in " + NameOf(kind));
      IsoImage image;
      image.root.children = IsoMultiExtentFile("JOINED.BIN;1", c.pieces);
      image.root.children.push_back(IsoFile("Z.TXT;1", "z"));
      TempDir temp;
      WriteFile(temp / "image", Wrap(WriteImage(image), kind));
      ASSERT_EQ(TORVA_OpenFile((temp / "image").c_str()), RESULT_OK);
      const std::vector<ListedItem> items = ListAll();
      ASSERT_EQ(items.size(), 2u);
      const ItemRecord& joined =
          items[0].record.szName == std::string("JOINED.BIN") ? items[0].record : items[1].record;
      const std::string expected = Concat(c.pieces);
      EXPECT_EQ(joined.dwSize, expected.size());
      EXPECT_EQ(joined.bMultiExtent, 1);
      uint32_t nFiles = 0, nBytes = 0;
      ASSERT_EQ(TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes), RESULT_OK);
      EXPECT_EQ(nFiles, 2u);
      EXPECT_EQ(nBytes, expected.size() + 1);
      MakeDirs(temp / "dest");
      g_calls = Calls();
      g_nExpectedEnd = static_cast<uint32_t>(expected.size());
      ItemRecord item = joined;
      ASSERT_EQ(TORVA_ExtractISO(&item, (temp / "dest").c_str(), nullptr, 1, Count), RESULT_OK);
      EXPECT_EQ(ReadFile(temp / "dest/JOINED.BIN"), expected);
      EXPECT_EQ(g_calls.nStarts, 1);
      EXPECT_EQ(g_calls.nEnds, 1);
      EXPECT_EQ(g_calls.nOther, 0) << "no existence question for a later piece";
      EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
    }
  }
}

TEST(MultiExtent, broken_chains_end_their_file) {
  IsoImage image;
  // A piece with bit 7 followed by a record of another name, and one with
  // bit 7 as the directory's last record.
  image.root.children = {IsoFile("A.BIN;1", std::string(2048, 'a'), 0x80), IsoFile("B.BIN;1", "b"),
                         IsoFile("C.BIN;1", "c", 0x80)};
  TempDir temp;
  WriteFile(temp / "broken.iso", WriteImage(image));
  ASSERT_EQ(TORVA_OpenFile((temp / "broken.iso").c_str()), RESULT_OK);
  std::map<std::string, uint32_t> sizes;
  for (const ListedItem& item : ListAll()) sizes[item.path] = item.record.dwSize;
  EXPECT_EQ(sizes, (std::map<std::string, uint32_t>{{"A.BIN", 2048}, {"B.BIN", 1}, {"C.BIN", 1}}));
  MakeDirs(temp / "dest");
  ASSERT_EQ(TORVA_ExtractISO(nullptr, (temp / "dest/").c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(temp / "dest/A.BIN"), std::string(2048, 'a'));
  EXPECT_EQ(ReadFile(temp / "dest/B.BIN"), "b");
  EXPECT_EQ(ReadFile(temp / "dest/C.BIN"), "c");
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}
