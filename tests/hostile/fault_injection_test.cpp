// The n-th read, seek or write fails, for every n over opening, expanding
// and extracting a small image: the export in hand reports it, the image
// object is reset, the output file keeps exactly the bytes written before,
// nothing stays open, and the next image opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "HostileSupport.h"
#include "platform/FaultInjection.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

using namespace torva_test;
using platform::FileOp;
namespace fs = std::filesystem;

namespace {

// Contents by path below the root; sizes around the block size so that
// copies take one, several and no writes.
const std::map<std::string, std::string>& Contents() {
  static const std::map<std::string, std::string> contents = {
      {"A.TXT", "alpha\n"},
      {"EMPTY.BIN", ""},
      {"DIR/BLOCKS.BIN", std::string(2 * 2048 + 100, 'b')},
      {"DIR/SUB/EXACT.BIN", std::string(2048, 'e')},
      {"DIR/SUB/Z.TXT", "zed"},
  };
  return contents;
}

// How the image is made, each taking the reader down a different route:
// Rock Ridge builds the skeleton from the records, a bare primary tree from
// the path table, the boot recipe adds a catalog to read, and genisoimage's
// UDF volume is read by the UDF reader.
enum class Recipe { RockRidge, PathTable, Joliet, ElTorito, Udf };

const char* NameOf(Recipe recipe) {
  switch (recipe) {
    case Recipe::RockRidge: return "RockRidge";
    case Recipe::PathTable: return "PathTable";
    case Recipe::Joliet: return "Joliet";
    case Recipe::ElTorito: return "ElTorito";
    case Recipe::Udf: return "Udf";
  }
  return "";
}

const char* BOOT_FILE = "BOOT.IMG";
// A name longer than ISO 9660 allows, in mixed case: found whole only where
// the UDF tree is the one read.
const char* UDF_ONLY_NAME = "Mixed case, longer than a primary name.txt";

std::vector<std::string> ArgumentsOf(Recipe recipe) {
  switch (recipe) {
    case Recipe::RockRidge: return {"-no-pad"};
    case Recipe::PathTable: return {"-no-pad", "--norock"};
    case Recipe::Joliet: return {"-no-pad", "-J"};
    case Recipe::ElTorito: return {"-no-pad", "-b", BOOT_FILE, "-no-emul-boot"};
    case Recipe::Udf: return {"-udf"};
  }
  return {};
}

std::string MakeSmallImage(const TempDir& temp, Container kind, Recipe recipe) {
  const std::string source = temp / "src";
  for (const auto& [path, bytes] : Contents()) {
    MakeDirs(fs::path(source + "/" + path).parent_path().string());
    WriteFile(source + "/" + path, bytes);
  }
  if (recipe == Recipe::ElTorito) WriteFile(source + "/" + BOOT_FILE, std::string(2048, '\xf4'));
  if (recipe == Recipe::Udf) WriteFile(source + "/" + UDF_ONLY_NAME, "udf\n");
  MakeIso(source, temp / "plain.iso", ArgumentsOf(recipe), recipe == Recipe::Udf ? "genisoimage" : "xorriso");
  const std::string image = temp / (std::string("small.") + NameOf(kind));
  WriteFile(image, Wrap(ReadFile(temp / "plain.iso"), kind));
  return image;
}

// The files in the order the extraction starts them.
std::vector<std::string> g_startedFiles;

int32_t TORVA_CALL Record(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  if (nCode == EXTRACT_PROGRESS && nBytesDone == 0) g_startedFiles.push_back(pRecord->szName);
  return 0;
}

// What a run ended with: the step that failed (-1 none) and its result.
struct Outcome {
  int nStep = -1;
  int32_t nResult = RESULT_OK;
};

Outcome OpenExpandExtract(const std::string& image, const std::string& dest) {
  const int32_t nOpen = TORVA_OpenFile(image.c_str());
  if (nOpen != RESULT_OK) return {0, nOpen};
  std::vector<ItemRecord> pending{*TORVA_GetRootItem()};
  while (!pending.empty()) {
    ItemRecord directory = pending.back();
    pending.pop_back();
    // The boot folder comes expanded with the tree.
    const int32_t nExpand = TORVA_ExpandTree(&directory);
    if (nExpand < 0 && nExpand != RESULT_ALREADY_EXPANDED) return {1, nExpand};
    for (ItemRecord* pChild = TORVA_GetFirstChild(&directory); pChild; pChild = TORVA_GetNextSibling(pChild))
      if (pChild->bDirectory) pending.push_back(*pChild);
  }
  g_startedFiles.clear();
  const int32_t nExtract = TORVA_ExtractISO(nullptr, (dest + "/").c_str(), nullptr, 1, Record);
  if (nExtract != RESULT_OK) return {2, nExtract};
  return {};
}

// Every regular file below dest by its path there, with its bytes.
std::map<std::string, std::string> Extracted(const std::string& dest) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dest))
    if (entry.is_regular_file()) files[entry.path().string().substr(dest.size() + 1)] = ReadFile(entry.path());
  return files;
}

struct FaultCase {
  Container kind;
  FileOp op;
  Recipe recipe;
};

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

const char* NameOf(FileOp op) { return op == FileOp::Read ? "Read" : op == FileOp::Seek ? "Seek" : "Write"; }

}  // namespace

TEST_P(InjectedFault, EveryNthOperationFails) {
  const FaultCase c = GetParam();
  TempDir temp;
  const std::string image = MakeSmallImage(temp, c.kind, c.recipe);
  const int nDescriptors = CountOpenDescriptors();

  // A run without faults: how many operations of this kind it takes, and
  // the order in which files are written.
  MakeDirs(temp / "clean");
  platform::ResetFaults();
  ASSERT_EQ(OpenExpandExtract(image, temp / "clean").nStep, -1);
  const long nOperations = platform::OperationCount(c.op);
  const std::vector<std::string> order = g_startedFiles;
  ASSERT_EQ(TORVA_CloseFile(), RESULT_OK);
  ASSERT_GT(nOperations, 0);

  // What each file holds after a clean run (Form 2 blocks carry 2324 bytes
  // of user data each), and the sizes of the writes that produced it.
  const std::map<std::string, std::string> reference = Extracted(temp / "clean");
  if (c.recipe == Recipe::Udf) {
    ASSERT_EQ(reference.count(UDF_ONLY_NAME), 1u) << "the UDF tree is read";
  }
  const size_t nChunk = c.kind == Container::RawMode2Form2 ? 2324 : 2048;
  std::map<std::string, size_t> sizeByName;
  for (const auto& [path, bytes] : reference) sizeByName[fs::path(path).filename().string()] = bytes.size();
  std::vector<size_t> writes;
  for (const std::string& name : order)
    for (size_t nAt = 0; nAt < sizeByName.at(name); nAt += nChunk)
      writes.push_back(std::min(nChunk, sizeByName.at(name) - nAt));

  for (long n = 1; n <= nOperations; ++n) {
    SCOPED_TRACE(std::string(NameOf(c.op)) + " " + std::to_string(n) + " of " + std::to_string(nOperations));
    const std::string dest = temp / ("run" + std::to_string(n));
    MakeDirs(dest);
    platform::ResetFaults();
    platform::FailNthOperation(c.op, n);
    const Outcome outcome = OpenExpandExtract(image, dest);
    platform::ResetFaults();
    EXPECT_EQ(outcome.nResult, RESULT_BAD_IMAGE) << "step " << outcome.nStep;
    EXPECT_EQ(TORVA_GetRootItem(), nullptr) << "the image object is reset";
    EXPECT_EQ(CountOpenDescriptors(), nDescriptors) << "every file is closed";
    // Every file written is a beginning of its contents, and after a failed
    // write exactly what the writes before it held.
    uint64_t nOnDisk = 0;
    for (const auto& [path, bytes] : Extracted(dest)) {
      ASSERT_TRUE(reference.count(path)) << path;
      EXPECT_TRUE(reference.at(path).compare(0, bytes.size(), bytes) == 0)
          << path << ": " << bytes.size() << " bytes that do not begin its contents";
      nOnDisk += bytes.size();
    }
    if (c.op == FileOp::Write) {
      uint64_t nBefore = 0;
      for (long k = 0; k + 1 < n; ++k) nBefore += writes.at(static_cast<size_t>(k));
      EXPECT_EQ(nOnDisk, nBefore);
    }
    ASSERT_EQ(TORVA_OpenFile(image.c_str()), RESULT_OK) << "the next image opens";
    fs::remove_all(dest);
  }
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}

std::vector<FaultCase> AllFaultCases() {
  std::vector<FaultCase> cases;
  for (Container kind : ALL_CONTAINERS)
    for (FileOp op : {FileOp::Read, FileOp::Seek, FileOp::Write}) cases.push_back({kind, op, Recipe::RockRidge});
  // The other routes through the reader depend on the file system, not on
  // the container, so the plain one is enough for them.
  for (Recipe recipe : {Recipe::PathTable, Recipe::Joliet, Recipe::ElTorito, Recipe::Udf})
    for (FileOp op : {FileOp::Read, FileOp::Seek, FileOp::Write}) cases.push_back({Container::Plain, op, recipe});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllContainers, InjectedFault, ::testing::ValuesIn(AllFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           const std::string recipe =
                               param.param.recipe == Recipe::RockRidge ? "" : NameOf(param.param.recipe);
                           return std::string(torva_test::NameOf(param.param.kind)) + NameOf(param.param.op) + recipe;
                         });
