// Real-tool images in every container kind extract to the tree they were
// made from, byte for byte.
#include "support/Containers.h"

#include <filesystem>

#include "ExtractFixture.h"

namespace torva_test {
namespace {

class EveryContainer : public CExtractTest, public ::testing::WithParamInterface<Container> {
 protected:
  void MakeSourceTree() {
    AddFile("readme.txt", "hello\n");
    AddFile("zero", "");
    AddFile("blocks/one", Pattern(2048, 1));
    AddFile("blocks/six_and_1000", Pattern(6 * 2048 + 1000, 2));
    AddFile("blocks/large", Pattern(3 * 1024 * 1024 + 17, 3));
    AddFile("a/b/c/d/deep.bin", Pattern(4097, 4));
    AddFile("a/b/sibling", Pattern(100, 5));
    AddFile("Mixed Case/With Spaces.txt", "spaces");
    AddFile("names/a..b", "dots inside");
    AddFolder("empty");
    AddFolder("a/empty_too");
    for (int n = 0; n < 120; ++n) AddFile("many/file_" + std::to_string(n), Pattern(n * 37, 100 + n));
  }
};

TEST_P(EveryContainer, ExtractsTheSourceTree) {
  MakeSourceTree();
  for (const char* pszTool : {"xorriso", "genisoimage"}) {
    SCOPED_TRACE(pszTool);
    MakeIso(Source(), ImagePath(), {"-J", "-joliet-long"}, pszTool);
    const std::string wrapped = m_dir / "wrapped.img";
    WriteFile(wrapped, Wrap(ReadFile(ImagePath()), GetParam()));
    OpenImage(wrapped);
    ASSERT_EQ(Extract(nullptr), RESULT_OK);
    EXPECT_EQ(DiffTrees(Source(), Dest()), "");
    EXPECT_EQ(m_host.CountOf(EXTRACT_EXISTS), 0);
    std::filesystem::remove_all(Dest());
    MakeDirs(Dest());
  }
}

// Form 2 blocks carry 2324 bytes, so a file's bytes differ from the source;
// the protocol suite checks those against the blocks.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryContainer,
                         ::testing::Values(Container::Plain, Container::RawMode1, Container::RawMode2Form1,
                                           Container::Headered, Container::HeaderedRaw),
                         [](const ::testing::TestParamInfo<Container>& kind) { return NameOf(kind.param); });

}  // namespace
}  // namespace torva_test
