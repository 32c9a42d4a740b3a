// Bridge images: ISO 9660 (and Joliet) records and a UDF volume on one disc.
// The UDF tree is shown when its root can be read; otherwise the ISO tree,
// exactly as on an image without UDF.
#include <gtest/gtest.h>

#include <functional>

#include "UdfCases.h"
#include "support/Listing.h"
#include "udf/Layout.h"

namespace torva_test {
namespace {

IsoImage Stub(bool bJoliet) {
  IsoImage iso;
  iso.root.children = {IsoDir("DOCS", {IsoFile("STUB.TXT;1", "stub")}),
                       IsoFile("README.TXT;1", "This disc holds its files in UDF.")};
  iso.bJoliet = bJoliet;
  return iso;
}

std::string IsoOnlyListing(const IsoImage& iso) {
  TempDir dir;
  WriteFile(dir / "iso.iso", WriteImage(iso));
  OpenedImage opened(dir / "iso.iso");
  return opened.Result() == RESULT_OK ? ListTree() : "(refused)";
}

struct Bridge {
  const char* pszName;
  bool bJoliet;
  Container kind;
};

class UdfBridge : public ::testing::TestWithParam<Bridge> {};

TEST_P(UdfBridge, UdfTreeIsShown) {
  UdfImage image;
  image.root = SampleTree();
  image.iso = Stub(GetParam().bJoliet);
  const std::string twin = TwinListing(image.root);
  CUdfVolume volume(image, GetParam().kind);
  ASSERT_EQ(volume.Result(), RESULT_OK);
  EXPECT_EQ(ListTree(), twin);
}

TEST_P(UdfBridge, IsoTreeWithoutAReadableUdfRoot) {
  const IsoImage iso = Stub(GetParam().bJoliet);
  const std::string expected = IsoOnlyListing(iso);
  ASSERT_NE(expected.find("README.TXT"), std::string::npos) << expected;
  const std::function<void(UdfImage&)> spoils[] = {
      [](UdfImage& i) { i.root.entryBreak = UdfBreak::CHECKSUM; },
      [](UdfImage& i) { i.fileSetBreak = UdfBreak::TAG_ID; },
      [](UdfImage& i) {
        i.anchorBreak = UdfBreak::CRC;
        i.bLastAnchor = false;
      },
      [](UdfImage& i) {
        i.mainBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::CHECKSUM;
        i.reserveBreaks[udf::TAG_LOGICAL_VOLUME] = UdfBreak::CHECKSUM;
      },
  };
  int nCase = 0;
  for (const auto& spoil : spoils) {
    UdfImage image;
    image.root = SampleTree();
    image.iso = iso;
    spoil(image);
    CUdfVolume volume(image, GetParam().kind);
    ASSERT_EQ(volume.Result(), RESULT_OK) << nCase;
    EXPECT_EQ(ListTree(), expected) << nCase++;
  }
}

const Bridge BRIDGES[] = {{"iso9660", false, Container::Plain},
                          {"joliet", true, Container::Plain},
                          {"joliet_raw_mode1", true, Container::RawMode1}};

INSTANTIATE_TEST_SUITE_P(Udf, UdfBridge, ::testing::ValuesIn(BRIDGES),
                         [](const ::testing::TestParamInfo<Bridge>& param) { return param.param.pszName; });

}  // namespace
}  // namespace torva_test
