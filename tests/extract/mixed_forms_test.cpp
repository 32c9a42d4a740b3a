// Mode 2 images that mix forms, as Video CDs and console discs do: each
// sector gives what its subheader says, 2324 bytes in Form 2 and 2048 in
// Form 1; a file whose CD-XA entry says Form 2, and whose sectors say so
// too, has the size of its blocks at 2324 bytes each. The same in every way the sectors
// are stored: raw, raw with subchannel, and without sync and header.
#include "ExtractFixture.h"
#include "support/CdSectors.h"
#include "support/Containers.h"
#include "support/ImageWriter.h"

namespace torva_test {
namespace {

constexpr uint16_t XA_READ_EXECUTE = 0x0555;
constexpr uint16_t XA_FORM1 = 0x0800;
constexpr uint16_t XA_FORM2 = 0x1000;
constexpr uint16_t XA_INTERLEAVED = 0x2000;

IsoNode XaFile(const std::string& name, const std::string& contents, uint16_t nAttributes) {
  IsoNode file = IsoFile(name, contents);
  file.systemUse = XaEntry(nAttributes | XA_READ_EXECUTE, 1);
  return file;
}

enum class Storage { Raw, RawWithSubchannel, WithoutSync, CueSheet };

std::string Store(const std::string& raw, Storage storage) {
  std::string out;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n) {
    const std::string sector = raw.substr(n * RAW_SECTOR, RAW_SECTOR);
    if (storage == Storage::Raw || storage == Storage::CueSheet) out += sector;
    if (storage == Storage::RawWithSubchannel) out += sector + std::string(96, '\x5A');
    if (storage == Storage::WithoutSync) out += sector.substr(16, 2336);
  }
  return out;
}

std::string NameOf(Storage storage) {
  switch (storage) {
    case Storage::Raw: return "Raw";
    case Storage::RawWithSubchannel: return "RawWithSubchannel";
    case Storage::WithoutSync: return "WithoutSync";
    case Storage::CueSheet: return "CueSheet";
  }
  return "?";
}

class MixedForms : public CExtractTest, public ::testing::WithParamInterface<Storage> {};

TEST_P(MixedForms, Form2FilesReadTheirWholeSectors) {
  const std::string stream = Pattern(3 * FORM2_DATA - 100, 9);
  const std::string interleaved = Pattern(2 * FORM2_DATA, 10);
  IsoImage image;
  // Recorded lengths count 2048 bytes a sector, as Form 2 files record them.
  image.root.children = {XaFile("AVSEQ01.DAT;1", std::string(3 * 2048, 'x'), XA_FORM2),
                         XaFile("INTERLVD.STR;1", std::string(2 * 2048 - 7, 'x'), XA_INTERLEAVED),
                         XaFile("README.TXT;1", Pattern(5000, 3), XA_FORM1),
                         XaFile("STALE.DAT;1", Pattern(4096, 4), XA_FORM2), IsoFile("PLAIN.BIN;1", Pattern(3000, 5))};
  IsoPlacement placement;
  const std::string plain = WriteImage(image, &placement);
  std::string padded = stream + std::string(100, '\0');
  // The interleaved file begins with a Form 1 sector.
  const uint32_t nInterleaved = placement.fileExtents.at("INTERLVD.STR;1");
  std::string raw = WrapMode2(plain, {Form2Run{placement.fileExtents.at("AVSEQ01.DAT;1"), padded},
                                      Form2Run{nInterleaved + 1, interleaved.substr(FORM2_DATA)}});
  raw.replace(nInterleaved * RAW_SECTOR, RAW_SECTOR, Mode2Form1Sector(nInterleaved, interleaved.substr(0, 2048)));
  WriteFile(m_dir / "video.bin", Store(raw, GetParam()));
  if (GetParam() == Storage::CueSheet)
    WriteFile(m_dir / "disc.cue", "FILE \"video.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  OpenImage(m_dir / (GetParam() == Storage::CueSheet ? "disc.cue" : "video.bin"));
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(Item("AVSEQ01.DAT"), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nBytes, 3 * FORM2_DATA);
  EXPECT_EQ(Item("AVSEQ01.DAT")->dwSize, 3 * FORM2_DATA);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_TRUE(ReadFile(Out("AVSEQ01.DAT")) == padded);
  // Each sector of it by its own subheader: the Form 1 one gives its 2048
  // bytes, the Form 2 one its 2324; what they leave of the size its record
  // gives reads as zeros.
  const std::string extracted = ReadFile(Out("INTERLVD.STR"));
  ASSERT_EQ(extracted.size(), 2 * FORM2_DATA);
  EXPECT_TRUE(extracted ==
              interleaved.substr(0, 2048) + interleaved.substr(FORM2_DATA) + std::string(FORM2_DATA - 2048, '\0'));
  EXPECT_TRUE(ReadFile(Out("README.TXT")) == Pattern(5000, 3));
  EXPECT_TRUE(ReadFile(Out("PLAIN.BIN")) == Pattern(3000, 5));
  // Its record says Form 2, its sectors say Form 1: read as Form 1.
  EXPECT_TRUE(ReadFile(Out("STALE.DAT")) == Pattern(4096, 4));
  // Progress counts the bytes of whole Form 2 sectors.
  EXPECT_EQ(m_host.CallsFor("AVSEQ01.DAT").back().nBytesDone, 3 * FORM2_DATA);
}

INSTANTIATE_TEST_SUITE_P(Storages, MixedForms,
                         ::testing::Values(Storage::Raw, Storage::RawWithSubchannel, Storage::WithoutSync,
                                           Storage::CueSheet),
                         [](const ::testing::TestParamInfo<Storage>& kind) { return NameOf(kind.param); });

// Every sector a Form 2 one (subheader 00 00 28 00: data, Form 2) and no
// CD-XA entries, as some writers of Mode 2 discs leave them: each file lies
// in 2324-byte pieces of its sectors, and so does the path table, which is
// longer than one sector here; descriptors and directory records fill the
// first 2048 bytes of theirs.
class AllForm2 : public CExtractTest, public ::testing::WithParamInterface<Storage> {};

TEST_P(AllForm2, FilesAndPathTableFollowEachSectorsForm) {
  constexpr uint8_t DATA_FORM2 = SUBMODE_DATA | SUBMODE_FORM2;
  const std::vector<size_t> sizes = {1, FORM2_DATA, FORM2_DATA + 1, 2048 * 3 + 5, 12 * FORM2_DATA + 17};
  IsoImage image;
  for (size_t n = 0; n < sizes.size(); ++n)
    image.root.children.push_back(IsoFile("F" + std::to_string(n) + ".BIN;1", Pattern(sizes[n], 20 + n)));
  IsoNode many = IsoDir("MANY");
  for (int n = 0; n < 250; ++n) many.children.push_back(IsoDir("D" + std::to_string(1000 + n)));
  // Two folders on one extent: the path table gives both, the records
  // (where a misread table would send the reader) only the first.
  many.children[248].extent = many.children[249].extent = 900;
  image.root.children.push_back(many);
  IsoPlacement placement;
  const std::string plain = WriteImage(image, &placement);
  ASSERT_GT(placement.nPathTableSize, 2048u);
  std::vector<Form2Run> runs;
  std::vector<bool> covered(plain.size() / 2048);
  auto cover = [&](uint32_t nBlock, const std::string& data) {
    runs.push_back(Form2Run{nBlock, data, DATA_FORM2, 0});
    for (size_t n = 0; n * FORM2_DATA < data.size(); ++n) covered[nBlock + n] = true;
  };
  for (size_t n = 0; n < sizes.size(); ++n)
    cover(placement.fileExtents.at("F" + std::to_string(n) + ".BIN;1"), Pattern(sizes[n], 20 + n));
  cover(placement.nPathTable, plain.substr(placement.nPathTable * 2048, placement.nPathTableSize));
  for (uint32_t n = 0; n < covered.size(); ++n)
    if (!covered[n]) runs.push_back(Form2Run{n, plain.substr(n * 2048, 2048), DATA_FORM2, 0});
  WriteFile(m_dir / "form2.bin", Store(WrapMode2(plain, runs), GetParam()));
  if (GetParam() == Storage::CueSheet)
    WriteFile(m_dir / "disc.cue", "FILE \"form2.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  OpenImage(m_dir / (GetParam() == Storage::CueSheet ? "disc.cue" : "form2.bin"));
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(Item("MANY"), &nFiles, &nBytes), RESULT_OK);
  size_t nFolders = 0;
  for (ItemRecord* pChild = TORVA_GetFirstChild(Item("MANY")); pChild; pChild = TORVA_GetNextSibling(pChild))
    ++nFolders;
  EXPECT_EQ(nFolders, 250u);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (size_t n = 0; n < sizes.size(); ++n) {
    const std::string name = "F" + std::to_string(n) + ".BIN";
    EXPECT_TRUE(ReadFile(Out(name)) == Pattern(sizes[n], 20 + n)) << name;
    // Progress after the first block, the sixth, ... and at the end.
    std::vector<uint32_t> progress;
    for (const CallbackCall& call : m_host.CallsFor(name))
      if (call.nCode == EXTRACT_PROGRESS && call.nBytesDone > 0) progress.push_back(call.nBytesDone);
    std::vector<uint32_t> expected;
    for (size_t nStep = 0; nStep * FORM2_DATA < sizes[n]; nStep += 5)
      if ((nStep + 1) * FORM2_DATA < sizes[n]) expected.push_back(static_cast<uint32_t>((nStep + 1) * FORM2_DATA));
    expected.push_back(static_cast<uint32_t>(sizes[n]));
    EXPECT_EQ(progress, expected) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, AllForm2,
                         ::testing::Values(Storage::Raw, Storage::RawWithSubchannel, Storage::WithoutSync,
                                           Storage::CueSheet),
                         [](const ::testing::TestParamInfo<Storage>& kind) { return NameOf(kind.param); });

// Mode 1 sectors with subchannel are recognised by their content as well.
TEST_F(CExtractTest, RawMode1WithSubchannel) {
  AddFile("docs/report.bin", Pattern(5000, 1));
  AddFile("readme.txt", "hello\n");
  MakeIso(Source(), ImagePath(), {"-J"});
  std::string raw = WrapMode1(ReadFile(ImagePath()));
  std::string stored;
  for (size_t n = 0; n * RAW_SECTOR < raw.size(); ++n)
    stored += raw.substr(n * RAW_SECTOR, RAW_SECTOR) + std::string(96, '\xFF');
  WriteFile(m_dir / "sub.img", stored);
  OpenImage(m_dir / "sub.img");
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(DiffTrees(Source(), Dest()), "");
}

}  // namespace
}  // namespace torva_test
