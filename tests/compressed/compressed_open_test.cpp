// Compressed images through the exports: each shows the tree of the image
// it was made from and extracts the same files. chdman makes CHD images of
// our cue sheets and plain images with each codec; our writers make CSO,
// ZSO and ECM images, and damaged and refused variants of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "CompressedFixture.h"
#include "image/ContainerKinds.h"
#include "image/Disc.h"
#include "image/OpenLayout.h"
#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "plugin/FileISO.h"
#include "support/CompressedWriters.h"
#include "support/Containers.h"
#include "support/Listing.h"
#include "support/RecordingHost.h"
#include "support/TestSupport.h"
#include "torva.h"

namespace {

using namespace torva_test;

// The two folders hold the same files, byte for byte; portable, as the
// suite runs under Wine too.
void ExpectSameFiles(const std::string& a, const std::string& b) {
  const std::string listing = FolderListing(a);
  EXPECT_EQ(listing, FolderListing(b));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), a).generic_string();
    EXPECT_TRUE(ReadFile(a + "/" + name) == ReadFile(b + "/" + name)) << name;
  }
}

class CompressedImages : public ::testing::Test {
 protected:
  // What the exports show of an image: the open's result, the tree, and
  // the files extracted into a folder of the test's own.
  struct Seen {
    int32_t nOpened = 0;
    std::string tree;
    int32_t nExtracted = 0;
    std::string out;
  };

  Seen Look(const std::string& path) {
    Seen seen;
    seen.out = dir / ("out" + std::to_string(m_nLooks++));
    OpenedImage image(path);
    seen.nOpened = image.Result();
    if (seen.nOpened != RESULT_OK) return seen;
    seen.tree = ListTree();
    MakeDirs(seen.out);
    seen.nExtracted =
        TORVA_ExtractISO(nullptr, (seen.out + "/").c_str(), &m_host.m_byCancel, 1, CRecordingHost::Callback);
    return seen;
  }

  // The image at path shows and extracts what the one at reference does.
  void ExpectSame(const std::string& path, const std::string& reference) {
    const Seen expected = Look(reference);
    ASSERT_EQ(expected.nOpened, RESULT_OK) << reference;
    const Seen seen = Look(path);
    ASSERT_EQ(seen.nOpened, RESULT_OK);
    EXPECT_EQ(seen.tree, expected.tree);
    EXPECT_EQ(seen.nExtracted, RESULT_OK);
    ExpectSameFiles(seen.out, expected.out);
    EXPECT_EQ(m_host.CountOf(EndOfImageCode()), 0);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }

  TempDir dir;
  CRecordingHost m_host;
  int m_nLooks = 0;
};

// data as a CHD of nUnitBytes units in hunks of 4096 bytes.
ChdPlan UnitsPlan(const std::string& data, uint32_t nUnitBytes, const char* pszCodec = "zstd") {
  ChdPlan plan;
  plan.nUnitBytes = nUnitBytes;
  plan.data = data;
  plan.codecs = {pszCodec};
  return plan;
}

struct ToolCase {
  std::string source;
  // The image whose volume the CHD must show; the source when empty.
  std::string reference;
  std::string command;
  const char* pszCodecs;
};

TEST_F(CompressedImages, ChdmanImagesShowTheirSourcesVolumeWithEveryCodec) {
  const std::string volume = DistinctVolume();
  const std::string plain = Write("plain.iso", volume);
  std::vector<ToolCase> cases;
  const char* const cdCodecs[] = {"cdlz", "cdzl", "cdfl", "cdlz,cdzl,cdfl", "cdzl"};
  const std::vector<DiscCase> discs = CueDiscs(volume);
  for (size_t i = 0; i < discs.size(); ++i) {
    const std::string folder = dir / ("disc" + std::to_string(i));
    MakeDirs(folder);
    const std::string sheet = folder + "/disc.cue";
    WriteFile(sheet, WriteCueImage(folder, discs[i].tracks));
    cases.push_back({sheet, "", "createcd", cdCodecs[i]});
  }
  // A GD-ROM's volume is in its high-density area, a second session.
  Write("track01.bin", WrapMode1(volume));
  Write("track02.raw", std::string(300 * 2352, '\x11'));
  const std::string high = Write("track03.bin", WrapMode1(volume, 45000));
  const std::string gdi =
      Write("disc.gdi", "3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n");
  cases.push_back({gdi, high, "createcd", "cdlz"});
  cases.push_back({plain, "", "createcd", "cdlz"});
  for (const char* pszCodec : {"none", "zlib", "lzma", "huff", "flac"})
    cases.push_back({plain, "", "createraw -hs 4096 -us 2048", pszCodec});
  cases.push_back({plain, "", "createhd", "lzma,zlib"});
  // Units that hold a raw image, whose kind its bytes then tell.
  const std::string raw = Write("raw.bin", Wrap(volume, Container::RawMode2Form1));
  cases.push_back({raw, "", "createraw -hs 9408 -us 2352", "zlib"});
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.source + " " + c.command + " " + c.pszCodecs);
    const std::string chd = dir / "image.chd";
    Chdman(c.command + " -f -c " + c.pszCodecs + " -i " + ShellQuote(c.source) + " -o " + ShellQuote(chd));
    ExpectSame(chd, c.reference.empty() ? c.source : c.reference);
  }
}

// What chdman gives back of a CD image shows what the image shows.
TEST_F(CompressedImages, ChdmanExtractsWhatTheImageShows) {
  const std::string volume = DistinctVolume();
  for (const DiscCase& disc : CueDiscs(volume)) {
    SCOPED_TRACE(disc.pszName);
    const std::string sheet = dir / "disc.cue";
    WriteFile(sheet, WriteCueImage(dir.Path(), disc.tracks));
    const std::string chd = dir / "disc.chd";
    Chdman("createcd -f -i " + ShellQuote(sheet) + " -o " + ShellQuote(chd));
    Chdman("extractcd -f -i " + ShellQuote(chd) + " -o " + ShellQuote(dir / "back.cue") + " -ob " +
           ShellQuote(dir / "back.bin"));
    ExpectSame(chd, dir / "back.cue");
  }
}

struct WriterCase {
  const char* pszName;
  std::string bytes;
  std::string reference;
  int nKind;
};

TEST_F(CompressedImages, OurWritersImagesShowTheirSourcesVolume) {
  const std::string volume = DistinctVolume();
  const std::string raw1 = Wrap(volume, Container::RawMode1);
  const std::string raw2 = WrapMode2(volume, {{30, Pattern(2324 * 3, 5)}});
  const WriterCase cases[] = {
      {"CSO version 1", WriteCso(volume, CsoKind::V1), volume, KIND_CSO},
      {"CSO version 2, 4096-byte blocks, aligned", WriteCso(volume, CsoKind::V2, 4096, 2), volume, KIND_CSO},
      {"ZSO", WriteCso(volume, CsoKind::Zso), volume, KIND_ZSO},
      {"CSO of raw Mode 1 sectors", WriteCso(raw1, CsoKind::V1), raw1, KIND_CSO},
      {"ZSO of raw Mode 2 sectors", WriteCso(raw2, CsoKind::Zso, 8192), raw2, KIND_ZSO},
      {"ECM of Mode 1", WriteEcm(raw1), raw1, KIND_ECM},
      {"ECM of Mode 2 forms", WriteEcm(raw2), raw2, KIND_ECM},
      {"ECM of a headered raw image", WriteEcm(Wrap(volume, Container::HeaderedRaw)),
       Wrap(volume, Container::HeaderedRaw), KIND_ECM},
      {"CHD of hard-disk units in zstd", WriteChd(UnitsPlan(volume, 512)).bytes, volume, KIND_CHD},
      {"CHD of a CD in cdzs", WriteChd(CdPlan(raw2, {"cdzs"}, "MODE2_RAW")).bytes, raw2, KIND_CHD},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::string path = Write("image", c.bytes);
    ExpectSame(path, Write("reference", c.reference));
    CFileISO iso;
    ASSERT_EQ(iso.OpenImagePath(path.c_str()), RESULT_OK);
    EXPECT_EQ(iso.GetKind(), c.nKind);
  }
}

// Replaces block nBlock of a CSO or ZSO image with bytes that no codec
// decodes.
void BreakCsoBlock(std::string& image, uint32_t nBlock) {
  const auto entry = [&](uint32_t n) {
    const size_t nAt = 24 + 4 * size_t{n};
    uint32_t nValue = 0;
    for (int i = 3; i >= 0; --i) nValue = nValue << 8 | static_cast<unsigned char>(image[nAt + i]);
    return size_t{nValue & 0x7FFFFFFFu} << static_cast<unsigned char>(image[21]);
  };
  const size_t nStart = entry(nBlock);
  image.replace(nStart, entry(nBlock + 1) - nStart, entry(nBlock + 1) - nStart, '\xFF');
}

struct DamageCase {
  const char* pszName;
  std::function<std::string(uint32_t nBlock)> write;
  // Blocks of the volume in each unit that decodes as one.
  uint32_t nBlocksPerUnit;
};

// A hunk or block that does not decode is the end of the image for the
// file that holds it: what came before it is extracted, the host hears
// why the rest is missing, and the other files are whole.
TEST_F(CompressedImages, DamagedUnitsCutTheFileTheyHoldShort) {
  IsoPlacement placement;
  const std::string volume = DistinctVolume(&placement);
  Write("plain.iso", volume);
  const uint32_t nFile = placement.fileExtents.at("A.BIN;1");
  const uint32_t nBroken = nFile + 40;
  const auto crcOf = [](ChdPlan plan, uint32_t nHunk) {
    plan.hunks.resize(nHunk + 1);
    plan.hunks[nHunk].nCrcChange = 1;
    return WriteChd(plan).bytes;
  };
  const auto cso = [&](CsoKind kind) {
    return [&volume, kind](uint32_t nBlock) {
      std::string image = WriteCso(volume, kind);
      BreakCsoBlock(image, nBlock);
      return image;
    };
  };
  const DamageCase cases[] = {
      {"CHD hunk", [&](uint32_t n) { return crcOf(UnitsPlan(volume, 2048, "zlib"), n / 2); }, 2},
      {"CD CHD hunk", [&](uint32_t n) { return crcOf(CdPlan(WrapMode1(volume), {"cdzl"}), n / 8); }, 8},
      {"CSO version 1 block", cso(CsoKind::V1), 1},
      {"CSO version 2 block", cso(CsoKind::V2), 1},
      {"ZSO block", cso(CsoKind::Zso), 1},
  };
  const Seen expected = Look(dir / "plain.iso");
  const std::string whole = ReadFile(expected.out + "/A.BIN");
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_host.m_calls.clear();
    const Seen seen = Look(Write("image", c.write(nBroken)));
    ASSERT_EQ(seen.nOpened, RESULT_OK);
    EXPECT_EQ(seen.tree, expected.tree);
    EXPECT_EQ(seen.nExtracted, RESULT_OK);
    const size_t nKept = size_t{nBroken / c.nBlocksPerUnit * c.nBlocksPerUnit - nFile} * 2048;
    EXPECT_TRUE(ReadFile(seen.out + "/A.BIN") == whole.substr(0, nKept));
    EXPECT_EQ(ReadFile(seen.out + "/DOCS/B.TXT"), ReadFile(expected.out + "/DOCS/B.TXT"));
    const std::vector<CallbackCall> calls = m_host.CallsFor("A.BIN");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().nCode, EndOfImageCode());
    EXPECT_EQ(m_host.CountOf(EndOfImageCode()), 1);
  }
}

struct RefusalCase {
  const char* pszName;
  std::function<void(std::string&)> breakBytes;
  std::string bytes;
};

// Images that cannot be read are refused at opening as a broken image is;
// the next image opens as ever.
TEST_F(CompressedImages, UnreadableImagesAreRefusedAtOpening) {
  const std::string volume = DistinctVolume();
  ChdPlan parent = UnitsPlan(volume, 2048);
  parent.bParent = true;
  const std::string chd = WriteChd(UnitsPlan(volume, 2048)).bytes;
  const std::string cso = WriteCso(volume, CsoKind::V1);
  const std::string ecm = WriteEcm(Wrap(volume, Container::RawMode1));
  const auto keep = [](std::string&) {};
  const RefusalCase cases[] = {
      {"CHD that needs its parent", keep, WriteChd(parent).bytes},
      {"CHD version 6", [](std::string& b) { PutBE32(b, 12, 6); }, chd},
      {"CHD of an unknown codec", [](std::string& b) { PutBE32(b, 16, 0x61626364); }, chd},
      {"CHD cut short", [](std::string& b) { b.resize(b.size() - 4); }, chd},
      {"CD CHD without a data track", keep, WriteChd(CdPlan(std::string(200 * 2352, '\1'), {"cdzl"}, "AUDIO")).bytes},
      {"CSO version 3", [](std::string& b) { b[20] = 3; }, cso},
      {"CSO index that goes backwards", [](std::string& b) { PutLE32(b, 24 + 4 * 5, 0); }, cso},
      {"ZSO version 2", [](std::string& b) { b[20] = 2; }, WriteCso(volume, CsoKind::Zso)},
      {"ECM cut short", [](std::string& b) { b.resize(b.size() / 2); }, ecm},
      {"CSO of no image", keep, WriteCso(std::string(40000, 'x'), CsoKind::V1)},
  };
  const std::string good = Write("good.iso", volume);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::string bytes = c.bytes;
    c.breakBytes(bytes);
    EXPECT_EQ(TORVA_OpenFile(Write("image", bytes).c_str()), RESULT_BAD_IMAGE);
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    EXPECT_EQ(TORVA_OpenFile(good.c_str()), RESULT_OK);
    TORVA_CloseFile();
  }
}

struct AccountCase {
  const char* pszName;
  std::string bytes;
  SourceStatus status;
  const char* pszText;
  int nDecodedKind;
};

// What opening the disc says of a compressed container, for a host to
// name it or the reason it is refused.
TEST_F(CompressedImages, OpeningTellsTheContainerOrWhatIsNotSupported) {
  const std::string volume = DistinctVolume();
  const std::string raw = Wrap(volume, Container::RawMode1);
  ChdPlan parent = UnitsPlan(volume, 2048);
  parent.bParent = true;
  std::string version6 = WriteChd(UnitsPlan(volume, 2048)).bytes, codec = version6;
  PutBE32(version6, 12, 6);
  PutBE32(codec, 16, 0x61626364);
  std::string cso3 = WriteCso(volume, CsoKind::V1), zso2 = WriteCso(volume, CsoKind::Zso);
  cso3[20] = 3;
  zso2[20] = 2;
  const AccountCase cases[] = {
      {"CD CHD", WriteChd(CdPlan(raw, {"cdzl", "cdlz"})).bytes, SourceStatus::ok,
       "CHD version 5, CD: 1 track, cdzl cdlz", 0},
      {"CHD of units", WriteChd(UnitsPlan(volume, 512, "zlib")).bytes, SourceStatus::ok,
       "CHD version 5, 512-byte units, zlib", KIND_ISO},
      {"CSO", WriteCso(raw, CsoKind::V2, 4096), SourceStatus::ok, "CSO version 2, 4096-byte blocks, deflate lz4",
       KIND_RAW_MODE1},
      {"ZSO", WriteCso(volume, CsoKind::Zso), SourceStatus::ok, "ZSO, 2048-byte blocks, lz4", KIND_ISO},
      {"ECM", WriteEcm(raw), SourceStatus::ok, "ECM, raw CD image of 143 sectors", KIND_RAW_MODE1},
      {"ECM of a plain image", WriteEcm(volume.substr(0, 5000)), SourceStatus::ok, "ECM, image of 5000 bytes",
       KIND_ISO},
      {"CHD with a parent", WriteChd(parent).bytes, SourceStatus::needsParent, "", 0},
      {"CHD version 6", version6, SourceStatus::unsupported, "CHD version 6", 0},
      {"CHD of an unknown codec", codec, SourceStatus::unsupported, "CHD codec abcd", 0},
      {"CSO version 3", cso3, SourceStatus::unsupported, "CSO version 3", 0},
      {"ZSO version 2", zso2, SourceStatus::unsupported, "ZSO version 2", 0},
  };
  for (const AccountCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    CFile file;
    CDisc disc(file);
    const COpenedDisc opened = OpenDisc(disc, Write("image", c.bytes).c_str());
    EXPECT_EQ(opened.nResult, c.status == SourceStatus::ok ? RESULT_OK : RESULT_BAD_IMAGE);
    EXPECT_EQ(opened.containerStatus, c.status);
    EXPECT_EQ(opened.containerText, c.pszText);
    EXPECT_EQ(opened.nDecodedKind, c.nDecodedKind);
  }
}

// A cue sheet's data file kept as its ECM form beside it ("data.bin.ecm")
// is read in its place, through the sheet or passed itself; a file that is
// there is read as it stands, and a broken ECM form is a missing file.
TEST_F(CompressedImages, AnEcmFormStandsForTheDataFileItWasMadeOf) {
  const std::string volume = DistinctVolume();
  const std::vector<DiscCase> discs = CueDiscs(volume);
  for (size_t i = 0; i < discs.size(); ++i) {
    SCOPED_TRACE(discs[i].pszName);
    const std::string folder = dir / ("disc" + std::to_string(i));
    MakeDirs(folder);
    // Named as its data file is, so that the data file finds it.
    const std::string sheet = folder + "/data.cue";
    WriteFile(sheet, WriteCueImage(folder, discs[i].tracks));
    const Seen expected = Look(sheet);
    std::string dataPath;
    for (const CueTrackPlan& track : discs[i].tracks) {
      if (track.mode == "AUDIO") continue;
      dataPath = folder + "/" + track.file;
      const std::string data = ReadFile(dataPath);
      // Both there: the data file is read, whatever lies beside it.
      WriteFile(dataPath + ".ecm", "ECM");
      EXPECT_EQ(Look(sheet).tree, expected.tree);
      WriteFile(dataPath + ".ecm", WriteEcm(data));
      std::filesystem::remove(dataPath);
    }
    for (const std::string& path : {sheet, dataPath + ".ecm"}) {
      const Seen seen = Look(path);
      ASSERT_EQ(seen.nOpened, RESULT_OK) << path;
      EXPECT_EQ(seen.tree, expected.tree) << path;
      EXPECT_EQ(seen.nExtracted, RESULT_OK);
      ExpectSameFiles(seen.out, expected.out);
    }
    std::string cut = ReadFile(dataPath + ".ecm");
    cut.resize(cut.size() / 2);
    WriteFile(dataPath + ".ecm", cut);
    EXPECT_EQ(Look(sheet).nOpened, RESULT_OPEN_FAILED);
  }
}

// A read of the compressed file that the system fails is a failed read, as
// for a plain image: the export that met it returns RESULT_BAD_IMAGE and
// the image is closed, at opening as during an extraction.
TEST_F(CompressedImages, AFailedSystemReadClosesTheImage) {
  IsoImage volume;
  volume.root.children = {IsoFile("BIG.BIN;1", Pattern(4u << 20, 3))};
  const std::string plain = WriteImage(volume);
  const std::string images[] = {Write("image.cso", WriteCso(plain, CsoKind::V1)),
                                Write("image.chd", WriteChd(UnitsPlan(plain, 2048, "zlib")).bytes)};
  for (const std::string& path : images) {
    SCOPED_TRACE(path);
    for (long n = 1;; ++n) {
      platform::FailNthOperation(platform::FileOp::Read, n);
      const int32_t nResult = TORVA_OpenFile(path.c_str());
      platform::ResetFaults();
      if (nResult == RESULT_OK) break;
      EXPECT_EQ(nResult, RESULT_BAD_IMAGE) << n;
      EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    }
    MakeDirs(dir / "out");
    platform::FailNthOperation(platform::FileOp::Read, 1);
    EXPECT_EQ(TORVA_ExtractISO(nullptr, (dir / "out/").c_str(), &m_host.m_byCancel, 1, CRecordingHost::Callback),
              RESULT_BAD_IMAGE);
    platform::ResetFaults();
    EXPECT_EQ(TORVA_GetRootItem(), nullptr);
    TORVA_CloseFile();
  }
}

}  // namespace
