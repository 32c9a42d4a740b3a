// Blocks decoded ahead of a reader that walks forward: the reader gets what
// it gets with every block decoded on its own thread, faults included and
// at the same block, wherever it jumps; the slots stay within their bound
// and a source may go while its blocks are being decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "CompressedFixture.h"
#include "image/ChdSource.h"
#include "image/CsoSource.h"
#include "image/EcmSource.h"
#include "image/ReadAhead.h"
#include "platform/FaultInjection.h"
#include "support/CdSectors.h"
#include "support/CompressedWriters.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

using Opener = std::function<std::unique_ptr<CBlockedSource>()>;

template <typename Source>
Opener Bytes(const std::string& bytes) {
  return [bytes] {
    SourceStatus status;
    std::unique_ptr<CBlockedSource> pSource = OpenBytes<Source>(bytes, status);
    EXPECT_EQ(status, SourceStatus::ok);
    return pSource;
  };
}

struct Outcome {
  std::string data;
  SourceStatus status = SourceStatus::ok;
};

// Every unit, nRun units a read, or what came before the read that failed.
Outcome ReadInRuns(CSectorSource& source, uint32_t nRun) {
  Outcome outcome;
  std::string buffer(uint64_t{nRun} * source.UnitSize(), '\0');
  for (uint64_t n = 0; n < source.UnitCount(); n += nRun) {
    const auto nUnits = static_cast<uint32_t>(std::min<uint64_t>(nRun, source.UnitCount() - n));
    const CSourceRead read = source.Read(n, nUnits, reinterpret_cast<unsigned char*>(&buffer[0]));
    outcome.data.append(buffer, 0, uint64_t{read.nUnits} * source.UnitSize());
    outcome.status = read.status;
    if (read.status != SourceStatus::ok) break;
  }
  return outcome;
}

Outcome ReadWith(const Opener& open, unsigned nWorkers, uint32_t nRun) {
  const auto pSource = open();
  if (!pSource) return {};
  pSource->SetReadAheadWorkers(nWorkers);
  return ReadInRuns(*pSource, nRun);
}

// Where block n's stored bytes begin in a CSO v1 of shift 0.
uint32_t StoredStart(const std::string& cso, uint32_t nBlock) {
  uint32_t nValue = 0;
  for (int i = 3; i >= 0; --i) nValue = nValue << 8 | static_cast<unsigned char>(cso[24 + 4 * nBlock + i]);
  return nValue & 0x7FFFFFFF;
}

std::string Garbled(std::string cso, uint32_t nBlock) {
  for (uint32_t i = StoredStart(cso, nBlock); i < StoredStart(cso, nBlock + 1); ++i) cso[i] = static_cast<char>(0xFF);
  return cso;
}

std::string EcmRaw() {
  const std::string volume = DistinctVolume();
  return WrapMode1(volume) + WrapMode2(volume, {Form2Run{20, Pattern(5 * 2324, 3)}}, 200);
}

TEST(ReadAhead, AWalkReadsAsTheReaderAloneReads) {
  const std::string volume = DistinctVolume();
  ChdPlan chd;
  // As many hunks as the writer's map takes.
  chd.data = volume.substr(0, 40 * chd.nHunkBytes);
  chd.codecs = {"zstd", "zlib"};
  chd.hunks.resize(30);
  chd.hunks[3].nCode = CHD_SLOT0 + 1;
  chd.hunks[4].nCode = CHD_STORED;
  ChdPlan damagedChd = chd;
  damagedChd.hunks[25].nCrcChange = 1;
  const struct {
    const char* pszName;
    Opener open;
  } images[] = {
      {"CSO v1", Bytes<CCsoSource>(WriteCso(volume, CsoKind::V1))},
      {"CSO v2", Bytes<CCsoSource>(WriteCso(volume, CsoKind::V2, 8192))},
      {"ZSO", Bytes<CCsoSource>(WriteCso(volume, CsoKind::Zso))},
      {"CSO, block 20 garbled", Bytes<CCsoSource>(Garbled(WriteCso(volume, CsoKind::V1), 20))},
      {"CHD zstd and zlib", Bytes<CChdSource>(WriteChd(chd).bytes)},
      {"CHD cdzl", Bytes<CChdSource>(WriteChd(CdPlan(WrapMode1(volume), {"cdzl"})).bytes)},
      {"CHD, hunk 25 damaged", Bytes<CChdSource>(WriteChd(damagedChd).bytes)},
      {"ECM", Bytes<CEcmSource>(WriteEcm(EcmRaw()))},
  };
  for (const auto& image : images) {
    for (uint32_t nRun : {1u, 7u, 40u}) {
      SCOPED_TRACE(std::string(image.pszName) + ", runs of " + std::to_string(nRun));
      const Outcome alone = ReadWith(image.open, 0, nRun);
      const Outcome ahead = ReadWith(image.open, 4, nRun);
      EXPECT_EQ(ahead.status, alone.status);
      EXPECT_EQ(ahead.data.size(), alone.data.size());
      EXPECT_TRUE(ahead.data == alone.data);
    }
  }
}

// The reader reads the file for the blocks ahead in the order it would
// have read them itself: the n-th read fails the same block either way.
TEST(ReadAhead, AFailedReadStrikesTheBlockItWasFor) {
  TempDir dir;
  WriteFile(dir / "image.cso", WriteCso(DistinctVolume(), CsoKind::V1));
  const Opener open = [&] {
    SourceStatus status;
    std::unique_ptr<CBlockedSource> pSource = OpenPath<CCsoSource>(dir / "image.cso", status);
    EXPECT_EQ(status, SourceStatus::ok);
    return pSource;
  };
  for (long nRead : {1, 2, 5, 17}) {
    SCOPED_TRACE(nRead);
    Outcome outcomes[2];
    for (unsigned nWorkers : {0u, 4u}) {
      const auto pSource = open();
      pSource->SetReadAheadWorkers(nWorkers);
      platform::FailNthOperation(platform::FileOp::Read, nRead);
      outcomes[nWorkers != 0] = ReadInRuns(*pSource, 7);
      platform::ResetFaults();
    }
    EXPECT_EQ(outcomes[0].status, SourceStatus::readFailed);
    EXPECT_EQ(outcomes[1].status, SourceStatus::readFailed);
    EXPECT_EQ(outcomes[1].data.size(), (nRead - 1) * 2048u);
    EXPECT_TRUE(outcomes[1].data == outcomes[0].data);
  }
}

// A file cut short under an open image ends every walk at the first block
// it no longer holds, however many blocks one read of the file takes.
TEST(ReadAhead, AFileCutUnderTheReaderEndsAtTheSameBlock) {
  TempDir dir;
  // Well past what one read of the file buffers.
  const std::string cso = WriteCso(Pattern(800 * 2048, 9), CsoKind::V1);
  for (uint32_t nCutBlock : {400u, 421u, 790u}) {
    SCOPED_TRACE(nCutBlock);
    Outcome outcomes[2];
    for (unsigned nWorkers : {0u, 4u}) {
      WriteFile(dir / "image.cso", cso);
      SourceStatus status;
      const auto pSource = OpenPath<CCsoSource>(dir / "image.cso", status);
      ASSERT_EQ(status, SourceStatus::ok);
      pSource->SetReadAheadWorkers(nWorkers);
      std::filesystem::resize_file(dir / "image.cso", StoredStart(cso, nCutBlock) + 1);
      outcomes[nWorkers != 0] = ReadInRuns(*pSource, 7);
    }
    EXPECT_EQ(outcomes[0].status, SourceStatus::readFailed);
    EXPECT_EQ(outcomes[1].status, SourceStatus::readFailed);
    EXPECT_EQ(outcomes[0].data.size(), nCutBlock * 2048u);
    EXPECT_TRUE(outcomes[1].data == outcomes[0].data);
  }
}

// Reads of the file count the blocks decoded: a walk has those after it
// read too, single units here and there only their own.
TEST(ReadAhead, OnlyAWalkReadsAhead) {
  TempDir dir;
  WriteFile(dir / "image.cso", WriteCso(DistinctVolume(), CsoKind::V1));
  SourceStatus status;
  std::string buffer(7 * 2048, '\0');
  auto* pOut = reinterpret_cast<unsigned char*>(&buffer[0]);
  for (unsigned nWorkers : {0u, 4u}) {
    SCOPED_TRACE(nWorkers);
    const auto pSource = OpenPath<CCsoSource>(dir / "image.cso", status);
    pSource->SetReadAheadWorkers(nWorkers);
    platform::ResetFaults();
    for (uint64_t nUnit : {50, 10, 90, 52}) pSource->Read(nUnit, 1, pOut);
    EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 4);
    pSource->Read(0, 7, pOut);
    if (nWorkers == 0)
      EXPECT_EQ(platform::OperationCount(platform::FileOp::Read), 4 + 7);
    else
      EXPECT_GT(platform::OperationCount(platform::FileOp::Read), 4 + 7);
  }
}

// Files copied from the last to the first: each walk reads forward to where
// the one before it began. Once that is seen, the rest of a walk and the
// blocks before it are read ahead when it begins; a look at one block
// elsewhere between two walks does not change that.
TEST(ReadAhead, WalksThatStepBackHaveTheWalkBeforeReadAhead) {
  TempDir dir;
  const std::string volume = DistinctVolume();
  WriteFile(dir / "image.cso", WriteCso(volume, CsoKind::V1));
  SourceStatus status;
  const std::pair<uint64_t, uint64_t> walks[] = {{100, 110}, {90, 100}, {85, 90}, {3, 4}, {70, 85}, {60, 70}, {50, 60}};
  for (unsigned nWorkers : {0u, 4u}) {
    SCOPED_TRACE(nWorkers);
    const auto pSource = OpenPath<CCsoSource>(dir / "image.cso", status);
    pSource->SetReadAheadWorkers(nWorkers);
    std::string unit(2048, '\0');
    for (const auto& walk : walks) {
      for (uint64_t n = walk.first; n < walk.second; ++n) {
        platform::ResetFaults();
        ASSERT_EQ(pSource->Read(n, 1, reinterpret_cast<unsigned char*>(&unit[0])).status, SourceStatus::ok);
        EXPECT_TRUE(unit == volume.substr(n * 2048, 2048)) << n;
        // The third walk is the first whose end is expected: its rest and
        // blocks before it are read with its first.
        if (n == 85) {
          EXPECT_EQ(platform::OperationCount(platform::FileOp::Read) > 5, nWorkers != 0);
        }
        // So were the ten blocks before it, which the look aside leaves.
        if (n > 74 && n < 85) {
          EXPECT_EQ(platform::OperationCount(platform::FileOp::Read) == 0, nWorkers != 0) << n;
        }
      }
    }
  }
}

TEST(ReadAhead, JumpsAndTurnsReadTheirOwnUnits) {
  const std::string volume = DistinctVolume();
  const auto pSource = Bytes<CCsoSource>(WriteCso(volume, CsoKind::V2))();
  pSource->SetReadAheadWorkers(3);
  const uint64_t nUnits = pSource->UnitCount();
  // A walk forward, a turn back into it, a jump past it, single units here
  // and there, and a walk over the end.
  const std::pair<uint64_t, uint32_t> reads[] = {{0, 8},   {8, 8},  {16, 8}, {24, 8}, {10, 3},
                                                 {13, 20}, {60, 1}, {61, 9}, {70, 9}, {2, 1},
                                                 {79, 9},  {88, 9}, {30, 2}, {97, 5}, {nUnits - 12, 12}};
  std::string buffer;
  for (const auto& read : reads) {
    SCOPED_TRACE(read.first);
    ASSERT_LE(read.first + read.second, nUnits);
    buffer.assign(uint64_t{read.second} * 2048, '\0');
    const CSourceRead done = pSource->Read(read.first, read.second, reinterpret_cast<unsigned char*>(&buffer[0]));
    EXPECT_EQ(done.status, SourceStatus::ok);
    EXPECT_TRUE(buffer == volume.substr(read.first * 2048, buffer.size()));
  }
}

TEST(ReadAhead, ASourceMayGoWhileItsBlocksAreDecodedAhead) {
  const Opener open = Bytes<CChdSource>(WriteChd(CdPlan(WrapMode1(DistinctVolume()), {"cdlz"})).bytes);
  for (int n = 0; n < 20; ++n) {
    const auto pSource = open();
    pSource->SetReadAheadWorkers(4);
    std::string buffer(40 * pSource->UnitSize(), '\0');
    for (uint64_t nFirst : {0, 40}) pSource->Read(nFirst, 40, reinterpret_cast<unsigned char*>(&buffer[0]));
  }
}

// A codec whose blocks are their number, over and over.
class CNumberCodec : public CBlockCodec {
 public:
  SourceStatus FetchBlock(uint64_t, CStoredBlock&) override { return SourceStatus::ok; }
  SourceStatus ExpandBlock(uint64_t nBlock, const CStoredBlock&, CBlockDecoder*, unsigned char* pOut) const override {
    std::memset(pOut, static_cast<int>(nBlock), BLOCK);
    return SourceStatus::ok;
  }
  static constexpr uint32_t BLOCK = 64;
};

// Queues [nFirst, nTo) as one run, each block fetched with the status
// fetched gives it; the run's end.
uint64_t QueueRun(CReadAhead& ahead, uint64_t nFirst, uint64_t nTo,
                  const std::function<SourceStatus(uint64_t)>& fetched = nullptr) {
  const CReadAhead::CReserved reserved = ahead.Reserve(nFirst, nTo, 0, 100);
  EXPECT_LT(reserved.nSlot, CReadAhead::HELD);
  if (reserved.nSlot >= CReadAhead::HELD) return nFirst;
  for (uint64_t nBlock = nFirst; nBlock < reserved.nEnd; ++nBlock)
    ahead.StoredOf(reserved.nSlot).status[nBlock - nFirst] = fetched ? fetched(nBlock) : SourceStatus::ok;
  ahead.Queue(reserved.nSlot);
  return reserved.nEnd;
}

TEST(ReadAhead, HoldsNoMoreThanItsSlotsAndTakesBackBlocksLeftBehind) {
  CNumberCodec codec;
  CReadAhead ahead(codec, CNumberCodec::BLOCK, 0, 3, 1);
  for (uint64_t nBlock = 0; nBlock < 3; ++nBlock) QueueRun(ahead, nBlock, nBlock + 1);
  EXPECT_EQ(ahead.Reserve(3, 4, 0, 10).nSlot, CReadAhead::NO_SLOT);
  // The reader has gone past block 0.
  EXPECT_LT(ahead.Reserve(3, 4, 1, 10).nSlot, CReadAhead::HELD);
  EXPECT_FALSE(ahead.Holds(0));
  EXPECT_TRUE(ahead.Holds(3));
}

// A run is at most as long as the read-ahead's runs, and ends where a held
// one begins; a block inside a held run is held already.
TEST(ReadAhead, RunsStopAtTheirLengthAndAtRunsHeld) {
  CNumberCodec codec;
  CReadAhead ahead(codec, CNumberCodec::BLOCK, 0, 4, 4);
  EXPECT_EQ(QueueRun(ahead, 6, 20), 10u);
  EXPECT_EQ(QueueRun(ahead, 3, 20), 6u);
  const CReadAhead::CReserved held = ahead.Reserve(4, 20, 0, 100);
  EXPECT_EQ(held.nSlot, CReadAhead::HELD);
  EXPECT_EQ(held.nEnd, 6u);
  EXPECT_EQ(QueueRun(ahead, 0, 2), 2u);
  for (uint64_t nBlock : {0, 1, 3, 5, 6, 9}) EXPECT_TRUE(ahead.Holds(nBlock)) << nBlock;
  for (uint64_t nBlock : {2, 10}) EXPECT_FALSE(ahead.Holds(nBlock)) << nBlock;
}

TEST(ReadAhead, TheReaderTakesEachBlockAsItWasReadOrExpanded) {
  CNumberCodec codec;
  const auto fetched = [](uint64_t nBlock) { return nBlock % 4 == 2 ? SourceStatus::readFailed : SourceStatus::ok; };
  for (unsigned nWorkers : {0u, 2u}) {
    SCOPED_TRACE(nWorkers);
    CReadAhead ahead(codec, CNumberCodec::BLOCK, nWorkers, 4, 4);
    for (uint64_t nBlock = 1; nBlock <= 3; ++nBlock) QueueRun(ahead, nBlock, nBlock + 1, fetched);
    QueueRun(ahead, 4, 8, fetched);
    ahead.Wake();
    CReadAhead::CRun run;
    EXPECT_FALSE(ahead.Take(0, nullptr, run));
    for (uint64_t nBlock : {1, 2, 3, 5}) {
      SCOPED_TRACE(nBlock);
      ASSERT_TRUE(ahead.Take(nBlock, nullptr, run));
      EXPECT_EQ(run.nFirst, nBlock == 5 ? 4u : nBlock);
      ASSERT_EQ(run.nCount, nBlock == 5 ? 4u : 1u);
      for (uint64_t nHeld = run.nFirst; nHeld < run.nFirst + run.nCount; ++nHeld) {
        const uint64_t nIndex = nHeld - run.nFirst;
        EXPECT_EQ(run.status[nIndex], fetched(nHeld));
        if (fetched(nHeld) != SourceStatus::ok) continue;
        const std::vector<unsigned char> data(run.data.begin() + nIndex * CNumberCodec::BLOCK,
                                              run.data.begin() + (nIndex + 1) * CNumberCodec::BLOCK);
        EXPECT_EQ(data, std::vector<unsigned char>(CNumberCodec::BLOCK, static_cast<unsigned char>(nHeld)));
      }
      // Given up once taken: the reader holds it from then on.
      EXPECT_FALSE(ahead.Holds(nBlock));
    }
  }
}

}  // namespace
