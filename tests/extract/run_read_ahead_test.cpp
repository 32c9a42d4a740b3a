// Runs of a copy read ahead on a thread: the caller gets what one read of
// its own would give, whichever run it takes and in whatever order, short
// where the file ends; a read that fails ahead raises when its run is
// taken and not before; the thread is gone with the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <errno.h>
#include <sys/mman.h>

#include <filesystem>
#endif

#include "extract/RunReadAhead.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace {

using torva_test::Pattern;
using torva_test::TempDir;

constexpr uint32_t HEADER = 16;
constexpr uint32_t DATA = 2048;
constexpr uint32_t SECTOR = 2352;
// Runs of five records, so that runs start inside pages as well.
constexpr uint32_t EACH = 5 * DATA;
constexpr size_t RECORDS = 64;

struct Layout {
  const char* pszName;
  uint32_t nStride;
  uint32_t nHeader;
};
const Layout LAYOUTS[] = {{"raw", SECTOR, HEADER}, {"plain", DATA, 0}};

class RunReadAheadTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { Open(RECORDS * GetParam().nStride); }
  // The file holds its first nSize bytes.
  void Open(size_t nSize) {
    m_file.Abort();
    m_bytes = Pattern(RECORDS * GetParam().nStride, 3).substr(0, nSize);
    torva_test::WriteFile(m_dir / "image", m_bytes);
    ASSERT_TRUE(m_file.Open((m_dir / "image").c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary));
  }
  // The stream of nLength bytes of user data from record nRecord on.
  CRunStream Stream(size_t nRecord, uint64_t nLength) const {
    return {&m_file, nRecord * GetParam().nStride + GetParam().nHeader, GetParam().nStride, DATA, nLength, EACH};
  }
  // What the file holds of nCount bytes of user data from record nRecord
  // on, packed.
  std::string Held(size_t nRecord, uint32_t nCount) const {
    std::string held;
    for (size_t n = nRecord; held.size() < nCount; ++n) {
      const size_t nAt = n * GetParam().nStride + GetParam().nHeader;
      const size_t nWanted = std::min<size_t>(DATA, nCount - held.size());
      if (nAt >= m_bytes.size()) break;
      const size_t nThere = std::min(nWanted, m_bytes.size() - nAt);
      held += m_bytes.substr(nAt, nThere);
      if (nThere < nWanted) break;
    }
    return held;
  }
  // Takes nCount bytes from record nRecord on, of a stream that goes on for
  // nLength bytes, and checks them.
  void ExpectTake(size_t nRecord, uint32_t nCount, uint64_t nLength) {
    SCOPED_TRACE(testing::Message() << "record " << nRecord << ", " << nCount << " bytes");
    uint32_t nGot = 0;
    const unsigned char* pData = m_ahead.Take(Stream(nRecord, nLength), nCount, &nGot);
    const std::string held = Held(nRecord, nCount);
    ASSERT_EQ(nGot, held.size());
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(pData), nGot) == held);
  }
  // Every run of a stream from record nFirst to the end of the records, in
  // order, as a copy takes them.
  void ExpectStream(size_t nFirst, uint32_t nTail) {
    const uint64_t nLength = (RECORDS - 1 - nFirst) * DATA + nTail;
    for (uint64_t nDone = 0; nDone < nLength; nDone += EACH) {
      const auto nCount = static_cast<uint32_t>(std::min<uint64_t>(EACH, nLength - nDone));
      ExpectTake(nFirst + nDone / DATA, nCount, nLength - nDone);
    }
  }

  TempDir m_dir;
  std::string m_bytes;
  CFile m_file;
  CRunReadAhead m_ahead;
};

TEST_P(RunReadAheadTest, RunsInOrderAsOneReadGivesThem) {
  ExpectStream(0, DATA);
  // A stream from an odd record, which ends inside its last record.
  ExpectStream(3, 1000);
}

TEST_P(RunReadAheadTest, RunsInAnyOrder) {
  const uint64_t nLength = 40 * DATA;
  for (size_t nRecord : {10, 0, 10, 15, 5, 20, 25, 20, 30}) ExpectTake(nRecord, EACH, nLength - nRecord * DATA);
  // A run of another length at a place read ahead with runs of EACH.
  ExpectTake(35, 3 * DATA, 5 * DATA);
  ExpectTake(30, EACH, 10 * DATA);
}

// The file ends inside record 33, and in another case right after it: the
// runs before are whole, the run there holds what the file holds, and
// those after come empty.
TEST_P(RunReadAheadTest, ShortWhereTheFileEnds) {
  const size_t nStride = GetParam().nStride;
  for (size_t nEnd : {33 * nStride + GetParam().nHeader + 700, 34 * nStride}) {
    SCOPED_TRACE(nEnd);
    Open(nEnd);
    ExpectStream(0, DATA);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RunReadAheadTest, ::testing::ValuesIn(LAYOUTS),
                         [](const ::testing::TestParamInfo<Layout>& layout) { return layout.param.pszName; });

#ifdef __linux__
size_t CountThreads() {
  size_t nCount = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++nCount;
  return nCount;
}

// The process's own memory as a file, whose bytes past a mapping fail to
// read (EIO): three runs mapped and the fourth not. The first runs come
// whole while the fourth fails ahead, and it fails when it is taken; the
// thread ends with the object.
TEST(RunReadAhead, AFailedReadRaisesWhenItsRunIsTaken) {
  constexpr size_t RUN = 64u << 10;
  void* pMap = mmap(nullptr, 4 * RUN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pMap, MAP_FAILED);
  auto* pMemory = static_cast<unsigned char*>(pMap);
  const std::string pattern = Pattern(3 * RUN, 9);
  std::copy(pattern.begin(), pattern.end(), pMemory);
  ASSERT_EQ(munmap(pMemory + 3 * RUN, RUN), 0);
  CFile memory;
  ASSERT_TRUE(memory.Open("/proc/self/mem", CFile::modeRead | CFile::shareDenyNone));
  // A sanitizer starts a thread of its own with the process's second one.
  std::thread([] {}).join();
  const size_t nThreads = CountThreads();
  {
    CRunReadAhead ahead;
    const auto nFrom = reinterpret_cast<uint64_t>(pMemory);
    for (uint64_t n = 0; n < 4; ++n) {
      const CRunStream stream{&memory, nFrom + n * RUN, DATA, DATA, (4 - n) * RUN, RUN};
      uint32_t nGot = 0;
      if (n < 3) {
        const unsigned char* pData = ahead.Take(stream, RUN, &nGot);
        ASSERT_EQ(nGot, RUN);
        EXPECT_TRUE(std::equal(pData, pData + RUN, pMemory + n * RUN));
        continue;
      }
      try {
        ahead.Take(stream, RUN, &nGot);
        ADD_FAILURE() << "the read past the mapping did not fail";
      } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, EIO);
      }
    }
  }
  EXPECT_EQ(CountThreads(), nThreads);
  munmap(pMemory, 3 * RUN);
}
#endif

}  // namespace
