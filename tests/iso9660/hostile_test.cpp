// One good volume, broken one field at a time: opening, listing and the
// totals must end, and give what the broken field leaves of the tree.
#include <gtest/gtest.h>

#include "VolumeImages.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

constexpr size_t BLOCK = 2048;
constexpr size_t PVD = 16 * BLOCK;

struct Field {
  const char* pszName;
  // Offset of the field: in the descriptor, or in the root directory's
  // extent (records "." and ".." take 68 bytes, then DIR's, then FILE's).
  bool bInRootDirectory;
  size_t nOffset;
  std::string bytes;
  int nOpenResult;
  const char* pszRootChildren;  // after expanding the root, or null to skip
};

void PrintTo(const Field& field, std::ostream* pOut) { *pOut << field.pszName; }

const std::string FFFFFFFF("\xFF\xFF\xFF\xFF", 4);
constexpr size_t DIR_RECORD = 68;
constexpr size_t FILE_RECORD = 68 + 36;  // DIR's record: 33 + 3, no padding after an odd identifier

const Field FIELDS[] = {
    {"RootExtentFarAway", false, 156 + 2, FFFFFFFF, RESULT_OK, "DIR"},
    {"RootLengthHuge", false, 156 + 10, FFFFFFFF, RESULT_OK, "DIR"},
    {"RootNotADirectory", false, 156 + 25, std::string(1, '\0'), RESULT_OK, "DIR"},
    {"PathTableFarAway", false, 140, FFFFFFFF, RESULT_OK, "FILE.TXT DIR"},
    {"PathTableSizeHuge", false, 132, FFFFFFFF, RESULT_OK, "FILE.TXT DIR"},
    {"PathTableSizeZero", false, 132, std::string(4, '\0'), RESULT_OK, "FILE.TXT DIR"},
    {"RecordLengthOne", true, FILE_RECORD, "\x01", RESULT_OK, nullptr},
    {"RecordLengthOdd", true, FILE_RECORD, "\x21", RESULT_OK, nullptr},
    {"RecordLengthMax", true, FILE_RECORD, "\xFF", RESULT_OK, nullptr},
    {"NameLengthMax", true, FILE_RECORD + 32, "\xFF", RESULT_OK, nullptr},
    {"NameLengthZero", true, FILE_RECORD + 32, std::string(1, '\0'), RESULT_OK, " DIR"},
    {"FileExtentFarAway", true, FILE_RECORD + 2, FFFFFFFF, RESULT_OK, "FILE.TXT DIR"},
    {"DirectoryRecordClaimsFile", true, DIR_RECORD + 25, std::string(1, '\0'), RESULT_OK, "FILE.TXT DIR DIR"},
};

class Hostile : public ::testing::TestWithParam<Field> {};

TEST_P(Hostile, OneBrokenField) {
  const Field& field = GetParam();
  IsoImage image;
  image.root.children = {IsoDir("DIR", {IsoFile("INNER;1", "inner")}), IsoFile("FILE.TXT;1", "file")};
  IsoPlacement placement;
  std::string bytes = WriteImage(image, &placement);
  const size_t nAt = field.bInRootDirectory ? placement.dirExtents.at("") * BLOCK + field.nOffset : PVD + field.nOffset;
  bytes.replace(nAt, field.bytes.size(), field.bytes);
  for (Container kind : ALL_CONTAINERS) {
    SCOPED_TRACE(NameOf(kind));
    TempDir dir;
    WriteFile(dir / "hostile.img", WrapNoisy(bytes, kind));
    OpenedImage opened(dir / "hostile.img");
    ASSERT_EQ(opened.Result(), field.nOpenResult);
    if (opened.Result() != RESULT_OK) continue;
    ItemRecord* pRoot = TORVA_GetRootItem();
    ListTree();
    uint32_t nFiles = 0, nBytes = 0;
    EXPECT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
    if (field.pszRootChildren) {
      EXPECT_EQ(ChildNames(pRoot), field.pszRootChildren);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, Hostile, ::testing::ValuesIn(FIELDS),
                         [](const auto& param) { return std::string(param.param.pszName); });

}  // namespace
