// Images built to multiply a reader's work, each at 1, 4 and 16 MiB:
// opening, listing everything, the totals and extracting every file cost
// reads and memory in a fixed proportion to the image (plus what is
// written), so the cost per MiB does not grow with the image. Work is
// counted, never timed: reads of the image through the file layer, bytes
// taken from operator new (in all, and the most live at once), items made.
// A loop that reads nothing and keeps nothing would escape the counts; the
// dense images would then take minutes, and the suite's time limit ends
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "AllocationMeter.h"
#include "HostileSupport.h"
#include "platform/FaultInjection.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"
#include "support/UdfWriter.h"
#include "tree/Node.h"

namespace torva_test {
namespace {

using platform::FileOp;

constexpr uint64_t MIB = 1u << 20;
constexpr uint32_t BLOCK = 2048;

// Extraction makes a file for every name, which costs the test far more
// than the plug-in: the images extracted hold a name for every 8 KiB, enough
// that a cost per name shows over the fixed cost of a volume. The images
// only listed are nearly as dense as the review's, a name every 128 bytes.
constexpr uint64_t SPARSE = 8192;
constexpr uint64_t DENSE = 128;

std::string NumberedName(const char* pszStem, uint32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05u", pszStem, n);
  return name;
}

// What one pass over the image cost.
struct Cost {
  int32_t nOpen = 0;
  long nReads = 0;
  uint64_t nAllocated = 0;
  uint64_t nPeak = 0;
  uint64_t nItems = 0;
  uint64_t nWritten = 0;
};

uint64_t BytesBelow(const std::string& folder) {
  uint64_t nBytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) nBytes += entry.file_size();
  return nBytes;
}

// Items below the root, every directory expanded, without keeping their
// paths: the test's own memory stays out of the count.
uint64_t CountItems() {
  uint64_t nItems = 0;
  std::vector<ItemRecord*> pending{TORVA_GetRootItem()};
  while (!pending.empty()) {
    ItemRecord* pDirectory = pending.back();
    pending.pop_back();
    TORVA_ExpandTree(pDirectory);
    for (ItemRecord* pChild = TORVA_GetFirstChild(pDirectory); pChild; pChild = TORVA_GetNextSibling(pChild)) {
      ++nItems;
      if (pChild->bDirectory) pending.push_back(pChild);
    }
  }
  return nItems;
}

// Opens the image at path, lists everything, takes the root's totals and,
// with bExtract, extracts the whole volume.
Cost Exercise(const std::string& path, const TempDir& dir, bool bExtract) {
  const std::string dest = dir / "out/";
  MakeDirs(dest);
  Cost cost;
  platform::ResetFaults();
  ResetAllocationCount();
  cost.nOpen = TORVA_OpenFile(path.c_str());
  if (cost.nOpen == RESULT_OK) {
    cost.nItems = CountItems();
    uint32_t nFiles = 0, nBytes = 0;
    TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes);
    if (bExtract) {
      EXPECT_EQ(TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
    }
  }
  cost.nReads = platform::OperationCount(FileOp::Read);
  const AllocationCount counted = CountedAllocations();
  cost.nAllocated = counted.nAllocated;
  // Nodes come from slabs the pool takes from malloc, which the meter does
  // not see: a node an item.
  cost.nPeak = counted.nPeak + cost.nItems * sizeof(CNode);
  TORVA_CloseFile();
  cost.nWritten = BytesBelow(dest);
  return cost;
}

// A hostile image of about nSize bytes with about nNames names, written to
// path.
using Builder = std::function<void(uint64_t nSize, uint32_t nNames, const std::string& path)>;

void WriteUdfOfSize(UdfImage image, uint64_t nSize, const std::string& path) {
  image.nMinBlocks = static_cast<uint32_t>(nSize / image.nBlockSize);
  WriteUdfFile(image, path);
}

// Identifiers by the thousand name one entry, in a folder of their own.
UdfImage LinksTo(UdfNode target, uint32_t nLinks) {
  UdfNode dir = UdfDir("d", {std::move(target)});
  for (uint32_t n = 0; n < nLinks; ++n) {
    UdfNode link = UdfFile(NumberedName("l", n), "");
    link.linkTo = "d/" + dir.children[0].name;
    dir.children.push_back(link);
  }
  UdfImage image;
  image.root.children = {dir};
  return image;
}

// The only extent of the entry starts far past the partition's end.
void ExtentPastThePartition(uint64_t nSize, uint32_t nNames, const std::string& path) {
  UdfExtent far = UdfZeros(0x3FFFF800, UdfExtent::RECORDED);
  far.block = 0x00F00000u;
  WriteUdfOfSize(LinksTo(UdfExtentsFile("target", {far}), nNames), nSize, path);
}

// 234 one-byte extents, each in a block of its own: they never touch, so
// each is a piece, and the entry's block is full of descriptors.
void ManyOneByteExtents(uint64_t nSize, uint32_t nNames, const std::string& path) {
  std::vector<UdfExtent> extents(234, UdfRecorded("x"));
  WriteUdfOfSize(LinksTo(UdfExtentsFile("target", extents), nNames), nSize, path);
}

IsoImage RockRidgeImage(std::vector<IsoNode> children, uint64_t nSize) {
  IsoImage image;
  image.root.selfSystemUse = RockRidgeRootEntries();
  IsoNode folder = IsoDir("F", std::move(children));
  folder.systemUse = NmEntry("folder");
  image.root.children = {folder};
  image.nMinBlocks = static_cast<uint32_t>(nSize / BLOCK);
  return image;
}

// A folder of records that each carry a CL entry (one that leads nowhere,
// so each stays a file).
void ChildLinks(uint64_t nSize, uint32_t nNames, const std::string& path) {
  std::vector<IsoNode> records;
  for (uint32_t n = 0; n < nNames; ++n) {
    IsoNode record = IsoFile(NumberedName("C", n) + ";1", "");
    record.systemUse = NmEntry(NumberedName("c", n)) + ClEntry(0xFFFFFF00u);
    records.push_back(record);
  }
  WriteFile(path, WriteImage(RockRidgeImage(records, nSize)));
}

// Every record's continuation leads into one chain of 32 full areas.
constexpr uint32_t CHAIN_AREAS = 32;

std::string ChainArea(uint32_t nBlock, bool bLast) {
  std::string area = bLast ? "" : CeEntry(nBlock + 1, 0, BLOCK);
  const std::string padding = SuspEntry("PD", std::string(251, '\0'));
  while (area.size() + padding.size() <= BLOCK) area += padding;
  if (area.size() + 4 < BLOCK) area += SuspEntry("PD", std::string(BLOCK - area.size() - 4, '\0'));
  return area;
}

void SharedContinuationChain(uint64_t nSize, uint32_t nNames, const std::string& path) {
  const auto nChain = static_cast<uint32_t>(nSize / BLOCK) - CHAIN_AREAS;
  std::vector<IsoNode> records;
  for (uint32_t n = 0; n < nNames; ++n) {
    IsoNode record = IsoFile(NumberedName("E", n) + ";1", "");
    record.systemUse = NmEntry(NumberedName("e", n), 1) + CeEntry(nChain, 0, BLOCK);
    records.push_back(record);
  }
  IsoImage image = RockRidgeImage(records, nSize);
  std::string bytes = WriteImage(image);
  if (bytes.size() < nSize) bytes.resize(nSize, '\0');
  for (uint32_t n = 0; n < CHAIN_AREAS; ++n)
    bytes.replace(uint64_t{nChain + n} * BLOCK, BLOCK, ChainArea(nChain + n, n + 1 == CHAIN_AREAS));
  WriteFile(path, bytes);
}

struct Case {
  const char* pszName;
  Builder build;
  // The items listed for nNames names: every name, within the allowances,
  // so that work paid step by step shows as a listing cut short; or the
  // folder alone, where the chain spends the work allowance before the
  // folder is expanded and the rest of the tree is not read.
  uint64_t nExtraItems;
  bool bEveryName;
};

const Case CASES[] = {
    {"udf_extent_past_the_partition", ExtentPastThePartition, 2, true},
    {"udf_entry_of_234_one_byte_extents", ManyOneByteExtents, 2, true},
    {"rock_ridge_folder_of_child_links", ChildLinks, 1, true},
    {"rock_ridge_shared_continuation_chain", SharedContinuationChain, 1, false},
};

class ProportionalCost : public ::testing::TestWithParam<Case> {
 protected:
  void Check(uint64_t nDensity, bool bExtract);
};

// The multiples the README states, over the image's size (or its blocks)
// plus what was written: every size must keep within them, and the cost of
// a MiB at 4 and 16 MiB may not exceed twice that at 1 MiB. Names by the
// thousand in a block cost reads of their own (an identifier's header, then
// its name); a piece written costs a read.
constexpr uint64_t READS_PER_BLOCK = 256;
constexpr uint64_t ALLOCATED_PER_BYTE = 64;
constexpr uint64_t PEAK_PER_BYTE = 16;

void ProportionalCost::Check(uint64_t nDensity, bool bExtract) {
  Cost perMiB[3];
  const uint64_t sizes[] = {1 * MIB, 4 * MIB, 16 * MIB};
  for (int n = 0; n < 3; ++n) {
    const uint64_t nSize = sizes[n];
    SCOPED_TRACE(std::to_string(nSize / MIB) + " MiB");
    TempDir dir;
    const auto nNames = static_cast<uint32_t>(nSize / nDensity);
    GetParam().build(nSize, nNames, dir / "image");
    const Cost cost = Exercise(dir / "image", dir, bExtract);
    ASSERT_EQ(cost.nOpen, RESULT_OK);
    EXPECT_EQ(cost.nItems, (GetParam().bEveryName ? nNames : 0) + GetParam().nExtraItems);
    EXPECT_LE(static_cast<uint64_t>(cost.nReads), READS_PER_BLOCK * nSize / BLOCK + cost.nWritten);
    EXPECT_LE(cost.nAllocated, ALLOCATED_PER_BYTE * (nSize + cost.nWritten));
    EXPECT_LE(cost.nPeak, PEAK_PER_BYTE * nSize);
    const uint64_t nMiB = nSize / MIB;
    perMiB[n] = Cost{cost.nOpen,
                     cost.nReads / static_cast<long>(nMiB),
                     cost.nAllocated / nMiB,
                     cost.nPeak / nMiB,
                     cost.nItems / nMiB,
                     cost.nWritten / nMiB};
    std::printf("%s %u MiB: %ld reads, %llu bytes allocated, %llu at most live, %llu items, %llu written\n",
                GetParam().pszName, static_cast<unsigned>(nMiB), cost.nReads,
                static_cast<unsigned long long>(cost.nAllocated), static_cast<unsigned long long>(cost.nPeak),
                static_cast<unsigned long long>(cost.nItems), static_cast<unsigned long long>(cost.nWritten));
  }
  for (int n = 1; n < 3; ++n) {
    SCOPED_TRACE(std::to_string(sizes[n] / MIB) + " MiB");
    EXPECT_LE(perMiB[n].nReads, 2 * perMiB[0].nReads + 16);
    EXPECT_LE(perMiB[n].nAllocated, 2 * perMiB[0].nAllocated);
    EXPECT_LE(perMiB[n].nPeak, 2 * perMiB[0].nPeak);
    EXPECT_LE(perMiB[n].nItems, 2 * perMiB[0].nItems + 1);
  }
}

TEST_P(ProportionalCost, ExtractingEverything) { Check(SPARSE, true); }

TEST_P(ProportionalCost, ListingDenseNames) { Check(DENSE, false); }

INSTANTIATE_TEST_SUITE_P(ReviewImages, ProportionalCost, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.pszName; });

}  // namespace
}  // namespace torva_test
