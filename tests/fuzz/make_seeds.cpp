// make_seeds OUT_DIR IMAGE...: writes every image wrapped in every container
// kind into OUT_DIR, as NAME.KIND, the seed corpus of the fuzz targets, the
// start of the first image as the data track of CloneCD, Alcohol and Nero
// sheets, with and without an audio track before it, and in the compressed
// containers (their maps alone in OUT_DIR/fuzz_chd_map), and the UDF
// volumes of the test image writer.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/CompressedWriters.h"
#include "support/Containers.h"
#include "support/SheetWriter.h"
#include "support/UdfWriter.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

void WriteWrapped(const fs::path& outDir, const std::string& stem, const std::string& plain) {
  for (Container kind : ALL_CONTAINERS)
    std::ofstream(outDir / (stem + "." + NameOf(kind)), std::ios::binary) << Wrap(plain, kind);
}

// A small tree with something of every kind an entry can hold.
UdfNode SeedTree() {
  UdfNode inlined = UdfFile("inline", "in the entry");
  inlined.ad = UdfAd::INLINE;
  UdfNode pieces = UdfExtentsFile("pieces", {UdfRecorded(std::string(2048, 'a')), UdfZeros(2048), UdfRecorded("z")});
  pieces.nAdsPerBlock = 1;
  UdfNode indirect = UdfFile("indirect", "via an indirect entry");
  indirect.nIndirect = 1;
  indirect.bExtendedEntry = true;
  UdfNode hidden = UdfFile("hidden", "h");
  hidden.bHidden = true;
  UdfNode wide = UdfFile("wide \xE2\x82\xAC", "w");
  wide.nCompression = 16;
  UdfNode gone = UdfFile("gone", "");
  gone.bDeleted = true;
  return UdfDir("", {UdfDir("dir", {UdfFile("a", "1"), UdfDir("sub", {UdfFile("b", "22")})}), gone, hidden, indirect,
                     inlined, pieces, wide});
}

// Loops and cycles of every kind in one volume.
UdfNode HostileTree() {
  UdfNode up = UdfDir("up");
  up.linkTo = "";
  UdfNode cycle = UdfFile("cycle", "c");
  cycle.nIndirect = 2;
  cycle.indirectTo = "cycle";
  UdfNode loop = UdfExtentsFile("loop", {UdfRecorded(std::string(512, 'l')), UdfRecorded("m")});
  loop.nAdsPerBlock = 1;
  loop.bContinuationLoop = true;
  return UdfDir("", {UdfDir("dir", {up, UdfFile("f", "1")}), cycle, loop});
}

// Volumes of 512-byte blocks fit the fuzzer's input size in a plain image;
// those of 2048-byte blocks go into every container.
void WriteUdfSeeds(const fs::path& outDir) {
  UdfImage image;
  image.root = SeedTree();
  image.nBlockSize = 512;
  std::ofstream(outDir / (std::string("udf-512.") + NameOf(Container::Plain)), std::ios::binary)
      << WriteUdfImage(image);
  image.bMetadata = true;
  image.nRevision = 0x0250;
  std::ofstream(outDir / (std::string("udf-metadata-512.") + NameOf(Container::Plain)), std::ios::binary)
      << WriteUdfImage(image);
  image.root = HostileTree();
  std::ofstream(outDir / (std::string("udf-hostile-512.") + NameOf(Container::Plain)), std::ios::binary)
      << WriteUdfImage(image);

  image.root = SeedTree();
  image.nBlockSize = 2048;
  image.nRevision = 0x0260;
  WriteWrapped(outDir, "udf-metadata", WriteUdfImage(image));
  image.bMetadata = false;
  image.nRevision = 0x0102;
  IsoImage iso;
  iso.root.children = {IsoFile("README.TXT;1", "UDF")};
  iso.bJoliet = true;
  image.iso = iso;
  WriteWrapped(outDir, "udf-bridge", WriteUdfImage(image));
}

// Small enough that a Nero seed stays far below the fuzzers' input limit.
constexpr size_t SHEET_SEED_BYTES = 24 * 2048;

void WriteSheetSeeds(const fs::path& outDir, const std::string& image) {
  for (uint32_t nAudioBlocks : {0u, 30u}) {
    SheetDisc disc;
    disc.plain = image.substr(0, SHEET_SEED_BYTES);
    disc.nAudioBlocks = nAudioBlocks;
    const std::string name = "sheet" + std::to_string(nAudioBlocks);
    std::ofstream(outDir / (name + ".ccd"), std::ios::binary) << CloneCdText(disc);
    for (uint32_t nSectorSize : {2048u, 2352u, 2448u}) {
      disc.nDataSectorSize = nSectorSize;
      const std::string sized = name + "_" + std::to_string(nSectorSize);
      std::ofstream(outDir / (sized + ".mds"), std::ios::binary) << AlcoholSheet(disc);
      std::ofstream(outDir / (sized + ".v1.nrg"), std::ios::binary) << NeroImage(disc, 1);
      std::ofstream(outDir / (sized + ".v2.nrg"), std::ios::binary) << NeroImage(disc, 2);
      std::ofstream(outDir / (sized + ".tao1.nrg"), std::ios::binary) << NeroImage(disc, 1, true);
      std::ofstream(outDir / (sized + ".tao2.nrg"), std::ios::binary) << NeroImage(disc, 2, true);
    }
  }
}

// Small enough that each stays below the fuzzers' input limit.
constexpr size_t COMPRESSED_SEED_BYTES = 64 * 2048;

// The map of a CHD image, after the shape the map target reads: the
// hunk count (24 bits) and the hunk size as 512 << n, or 8 for CD hunks.
void WriteMapSeed(const fs::path& outDir, const std::string& name, const ChdImage& image, size_t nHunks,
                  unsigned nSizeShift) {
  const auto* pMap = reinterpret_cast<const unsigned char*>(image.bytes.data()) + image.nMapOffset;
  const size_t nLength = 16 + (size_t{pMap[0]} << 24 | size_t{pMap[1]} << 16 | size_t{pMap[2]} << 8 | pMap[3]);
  const char shape[4] = {static_cast<char>(nHunks >> 8), static_cast<char>(nHunks), static_cast<char>(nHunks >> 16),
                         static_cast<char>(nSizeShift)};
  std::ofstream(outDir / "fuzz_chd_map" / name, std::ios::binary)
      << std::string(shape, 4) << image.bytes.substr(image.nMapOffset, nLength);
}

void WriteCompressedSeeds(const fs::path& outDir, const std::string& image) {
  const std::string plain = image.substr(0, COMPRESSED_SEED_BYTES);
  fs::create_directories(outDir / "fuzz_chd_map");
  ChdPlan plan = ReferencingPlan(plain);
  plan.hunks[8] = {CHD_SELF_SAME};
  ChdImage chd = WriteChd(plan);
  std::ofstream(outDir / "seed.chd", std::ios::binary) << chd.bytes;
  WriteMapSeed(outDir, "plain", chd, plain.size() / plan.nHunkBytes, 3);
  const std::string raw = WrapMode1(plain.substr(0, COMPRESSED_SEED_BYTES / 2));
  const ChdPlan cd = CdPlan(raw, {"cdzl", "cdzs"});
  chd = WriteChd(cd);
  WriteMapSeed(outDir, "cd", chd, (cd.data.size() + cd.nHunkBytes - 1) / cd.nHunkBytes, 8);
  std::ofstream(outDir / "seed-cd.chd", std::ios::binary) << chd.bytes;
  plan.codecs = {"zlib"};
  plan.hunks[9].nCode = CHD_MINI;
  std::ofstream(outDir / "seed-v4.chd", std::ios::binary) << WriteLegacyChd(plan, 4).bytes;
  std::ofstream(outDir / "seed-v3.chd", std::ios::binary) << WriteLegacyChd(plan, 3).bytes;
  plan.hunks[9].nCode = CHD_SLOT0;
  plan.codecs = {};
  std::ofstream(outDir / "seed-stored.chd", std::ios::binary) << WriteChd(plan).bytes;
  std::ofstream(outDir / "seed-v1.cso", std::ios::binary) << WriteCso(plain, CsoKind::V1, 2048, 1);
  std::ofstream(outDir / "seed-v2.cso", std::ios::binary) << WriteCso(plain, CsoKind::V2);
  std::ofstream(outDir / "seed.zso", std::ios::binary) << WriteCso(plain, CsoKind::Zso);
  std::ofstream(outDir / "seed.ecm", std::ios::binary) << WriteEcm(raw + WrapMode2(plain.substr(0, 20 * 2048)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_seeds OUT_DIR IMAGE...\n";
    return 2;
  }
  const fs::path outDir = argv[1];
  fs::create_directories(outDir);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
      std::cerr << "make_seeds: cannot read " << argv[i] << "\n";
      return 1;
    }
    if (i == 2) WriteSheetSeeds(outDir, bytes.str());
    if (i == 2) WriteCompressedSeeds(outDir, bytes.str());
    WriteWrapped(outDir, fs::path(argv[i]).stem().string(), bytes.str());
  }
  WriteUdfSeeds(outDir);
  return 0;
}
