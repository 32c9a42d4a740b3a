// The n-th read, seek or write fails while a UDF volume of genisoimage is
// opened, listed and extracted: the export in hand reports it, the image
// object is reset, every file written is a beginning of its contents,
// nothing stays open, and the next image opens (the sanitizer build sees
// that nothing leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "hostile/HostileSupport.h"
#include "platform/FaultInjection.h"
#include "support/TestSupport.h"

namespace torva_test {
namespace {

using platform::FileOp;
namespace fs = std::filesystem;

// Mixed-case names longer than ISO 9660 allows show that the UDF tree is
// the one read; sizes around the block size make copies of one, several
// and no writes.
const std::map<std::string, std::string>& Contents() {
  static const std::map<std::string, std::string> contents = {
      {"Read me first.txt", "alpha\n"},
      {"empty file.bin", ""},
      {"Folder/Three blocks.bin", std::string(2 * 2048 + 100, 'b')},
      {"Folder/Inner/One block exactly.bin", std::string(2048, 'e')},
      {"Folder/Inner/last.txt", "zed"},
  };
  return contents;
}

std::string MakeUdfImage(const TempDir& temp) {
  const std::string source = temp / "src";
  for (const auto& [path, bytes] : Contents()) {
    MakeDirs(fs::path(source + "/" + path).parent_path().string());
    WriteFile(source + "/" + path, bytes);
  }
  const std::string image = temp / "udf.iso";
  MakeIso(source, image, {"-udf"}, "genisoimage");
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

Outcome OpenListExtract(const std::string& image, const std::string& dest) {
  const int32_t nOpen = TORVA_OpenFile(image.c_str());
  if (nOpen != RESULT_OK) return {0, nOpen};
  std::vector<ItemRecord> pending{*TORVA_GetRootItem()};
  while (!pending.empty()) {
    ItemRecord directory = pending.back();
    pending.pop_back();
    const int32_t nExpand = TORVA_ExpandTree(&directory);
    if (nExpand < 0) return {1, nExpand};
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

const char* NameOf(FileOp op) { return op == FileOp::Read ? "Read" : op == FileOp::Seek ? "Seek" : "Write"; }

// Runs enough to meet every stage of the work without one per operation.
constexpr long MAX_RUNS = 60;

class UdfFault : public ::testing::TestWithParam<FileOp> {};

TEST_P(UdfFault, NthOperationFails) {
  const FileOp op = GetParam();
  TempDir temp;
  const std::string image = MakeUdfImage(temp);
  const int nDescriptors = CountOpenDescriptors();

  // A run without faults: how many operations of this kind it takes, and
  // the order in which files are written.
  MakeDirs(temp / "clean");
  platform::ResetFaults();
  ASSERT_EQ(OpenListExtract(image, temp / "clean").nStep, -1);
  const long nOperations = platform::OperationCount(op);
  const std::vector<std::string> order = g_startedFiles;
  ASSERT_EQ(TORVA_CloseFile(), RESULT_OK);
  ASSERT_GT(nOperations, 0);
  std::map<std::string, std::string> reference = Extracted(temp / "clean");
  for (const auto& [path, bytes] : Contents()) EXPECT_EQ(reference[path], bytes) << path << " of the UDF tree";

  // The sizes of the writes of a clean run, in order.
  std::vector<size_t> writes;
  for (const std::string& name : order)
    for (const auto& [path, bytes] : reference)
      if (fs::path(path).filename() == name)
        for (size_t nAt = 0; nAt < bytes.size(); nAt += 2048)
          writes.push_back(std::min<size_t>(2048, bytes.size() - nAt));

  const long nStride = std::max(1L, nOperations / MAX_RUNS);
  for (long n = 1; n <= nOperations; n += nStride) {
    SCOPED_TRACE(std::string(NameOf(op)) + " " + std::to_string(n) + " of " + std::to_string(nOperations));
    const std::string dest = temp / ("run" + std::to_string(n));
    MakeDirs(dest);
    platform::ResetFaults();
    platform::FailNthOperation(op, n);
    const Outcome outcome = OpenListExtract(image, dest);
    platform::ResetFaults();
    EXPECT_EQ(outcome.nResult, RESULT_BAD_IMAGE) << "step " << outcome.nStep;
    EXPECT_EQ(TORVA_GetRootItem(), nullptr) << "the image object is reset";
    EXPECT_EQ(CountOpenDescriptors(), nDescriptors) << "every file is closed";
    uint64_t nOnDisk = 0;
    for (const auto& [path, bytes] : Extracted(dest)) {
      ASSERT_TRUE(reference.count(path)) << path;
      EXPECT_TRUE(reference.at(path).compare(0, bytes.size(), bytes) == 0)
          << path << ": " << bytes.size() << " bytes that do not begin its contents";
      nOnDisk += bytes.size();
    }
    // After a failed write, exactly what the writes before it held.
    if (op == FileOp::Write) {
      uint64_t nBefore = 0;
      for (long k = 0; k + 1 < n; ++k) nBefore += writes.at(static_cast<size_t>(k));
      EXPECT_EQ(nOnDisk, nBefore);
    }
    ASSERT_EQ(TORVA_OpenFile(image.c_str()), RESULT_OK) << "the next image opens";
    fs::remove_all(dest);
  }
  EXPECT_EQ(TORVA_CloseFile(), RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UdfFault, ::testing::Values(FileOp::Read, FileOp::Seek, FileOp::Write),
                         [](const ::testing::TestParamInfo<FileOp>& param) { return NameOf(param.param); });

}  // namespace
}  // namespace torva_test
