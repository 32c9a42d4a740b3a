// CHD layouts of our own writer: the codecs chdman lacks, stored hunks,
// references of one hunk to another, images without a compressed map, and
// one good image broken a field at a time.
#include <gtest/gtest.h>

#include <functional>

#include "CompressedFixture.h"
#include "image/ChdMap.h"
#include "image/ChdSource.h"
#include "platform/FaultInjection.h"
#include "support/CdSectors.h"
#include "support/CompressedWriters.h"
#include "support/Containers.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Two 2048-byte units make a hunk, so hunk n holds units 2n and 2n + 1.
constexpr uint32_t HUNK = 4096;

// The volume with hunk 5 the same as hunk 1, and hunks 6 and 7 the same
// as 2 and 3, for references.
std::string Repeating() {
  // 40 whole hunks, 163,840 bytes of the volume, which makes hunk 39 the last; the faults below
  // that change hunk 39 count on it.
  std::string data = DistinctVolume().substr(0, 40 * HUNK);
  data.replace(5 * HUNK, HUNK, data, 1 * HUNK, HUNK);
  data.replace(6 * HUNK, 2 * HUNK, data, 2 * HUNK, 2 * HUNK);
  return data;
}

ChdPlan Referencing() { return ReferencingPlan(Repeating()); }

ChdPlan CdPlanOf(const char* pszCodec) { return CdPlan(WrapMode1(DistinctVolume()), {pszCodec}); }

TEST(ChdLayout, EveryStoredFormReadsAsItsData) {
  ChdPlan uncompressed;
  uncompressed.data = DistinctVolume();
  uncompressed.codecs = {};
  SourceStatus opened;
  EXPECT_EQ(OpenBytes<CChdSource>(WriteChd(uncompressed).bytes, opened)->Description(),
            "CHD version 5, 2048-byte units, uncompressed");
  const ChdPlan plans[] = {Referencing(), uncompressed, CdPlanOf("cdzs"), CdPlanOf("cdzl")};
  for (const ChdPlan& plan : plans) {
    SCOPED_TRACE(plan.codecs.empty() ? "uncompressed" : plan.codecs[0]);
    SourceStatus status;
    const auto pSource = OpenBytes<CChdSource>(WriteChd(plan).bytes, status);
    ASSERT_EQ(status, SourceStatus::ok);
    EXPECT_EQ(pSource->ByteCount(), plan.data.size());
    std::string data = ReadAll(*pSource, status);
    EXPECT_EQ(status, SourceStatus::ok);
    // ReadAll returns whole units, which can run past the data; only the data's own length is
    // compared.
    data.resize(plan.data.size());
    EXPECT_TRUE(data == plan.data);
  }
}

TEST(ChdLayout, CdMetadataBecomesTracks) {
  SourceStatus status;
  const ChdPlan plan = CdPlanOf("cdzs");
  const auto pSource = OpenBytes<CChdSource>(WriteChd(plan).bytes, status);
  ASSERT_EQ(status, SourceStatus::ok);
  ASSERT_EQ(pSource->Tracks().size(), 1u);
  const CSourceTrack& track = pSource->Tracks()[0];
  EXPECT_EQ(track.nMode, TRACK_MODE1);
  EXPECT_EQ(track.nSectorSize, 2352u);
  // A frame is stored as 2352 bytes of sector and 96 of subcode, so sectors lie 2448 bytes apart.
  EXPECT_EQ(track.nStride, 2448u);
  EXPECT_EQ(track.nBlocks, DistinctVolume().size() / 2048);
  CSectorLayout layout{};
  ASSERT_TRUE(SourceTrackLayout(track, layout));
  // The layout steps by the stride, not by the sector's 2352 bytes: with 2352 the second sector
  // would be read 96 bytes too early.
  EXPECT_EQ(layout.nSectorSize, 2448u);
  EXPECT_EQ(layout.nHeaderSize, 16u);
}

// One way to break a good image: plan changes what the writer is told, bytes patches what it
// wrote, and an empty function skips its step. opened is the status that opening must then give.
struct Fault {
  const char* pszName;
  std::function<void(ChdPlan&)> plan;
  std::function<void(ChdImage&)> bytes;
  SourceStatus opened;
};

TEST(ChdLayout, BrokenImagesAreRefused) {
  // The patched offsets are big-endian fields of the version 5 header: 12 the version, 16 the
  // first codec, 44 the low half of the map's offset, 56 the bytes of a hunk and 60 those of a
  // unit. A unit of 3000 does not divide a hunk of 4096, and 2u << 20 is twice the 1 MiB limit.
  // Version 4 is one the source reads, so with version 5's header length it counts as damaged,
  // while 2 and 6 are unsupported.
  const Fault faults[] = {
      {"not an image", nullptr, [](ChdImage& i) { i.bytes[0] = 'X'; }, SourceStatus::notFormat},
      {"version 2", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 12, 2); }, SourceStatus::unsupported},
      {"version 4 of version 5's length", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 12, 4); }, SourceStatus::damaged},
      {"version 6", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 12, 6); }, SourceStatus::unsupported},
      {"header cut short", nullptr, [](ChdImage& i) { i.bytes.resize(100); }, SourceStatus::damaged},
      {"unknown codec", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 16, 0x61626364); }, SourceStatus::unsupported},
      {"hunk of no whole units", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 60, 3000); }, SourceStatus::damaged},
      {"hunk over 1 MiB", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 56, 2u << 20); }, SourceStatus::damaged},
      {"map past the file", nullptr, [](ChdImage& i) { PutBE32(i.bytes, 44, 0x7FFFFFFF); }, SourceStatus::damaged},
      {"map CRC", nullptr, [](ChdImage& i) { i.bytes[i.nMapOffset + 10] ^= 1; }, SourceStatus::damaged},
      {"map cut short", nullptr, [](ChdImage& i) { i.bytes.resize(i.bytes.size() - 4); }, SourceStatus::damaged},
      {"parent named", [](ChdPlan& p) { p.bParent = true; }, nullptr, SourceStatus::needsParent},
      {"parent hunk",
       [](ChdPlan& p) {
         // The header names no parent here, so the map alone must tell that one is needed.
         p.hunks[8] = {CHD_PARENT, 8};
       },
       nullptr, SourceStatus::needsParent},
      {"self loop",
       [](ChdPlan& p) {
         // Neither hunk has data of its own: 8 leads to 9 and 9 back to 8. Opening has to notice,
         // as following them would never end.
         p.hunks[8] = {CHD_SELF, 9}, p.hunks[9] = {CHD_SELF, 8};
       },
       nullptr, SourceStatus::damaged},
      {"self to itself",
       [](ChdPlan& p) {
         p.hunks[8] = {CHD_SELF, 8};
       },
       nullptr, SourceStatus::damaged},
      {"self past the map",
       [](ChdPlan& p) {
         p.hunks[8] = {CHD_SELF, 4000};
       },
       nullptr, SourceStatus::damaged},
      {"data past the file", [](ChdPlan& p) { p.hunks.resize(40), p.hunks[39].nLengthChange = 100000; }, nullptr,
       SourceStatus::damaged},
      // Inside the file, which an entry after the map makes longer.
      {"longer than its hunk",
       [](ChdPlan& p) {
         // Whatever length hunk 39 has when packed, 4096 more is above what a hunk can hold.
         p.hunks.resize(40), p.hunks[39].nLengthChange = HUNK;
         // The 12,288 bytes of this entry keep the longer range inside the file; without them the
         // case could be refused for running past the end, as the one before it is.
         p.metadata = {{"XXXX", std::string(3 * HUNK, 'x')}};
       },
       nullptr, SourceStatus::damaged},
      {"data over the header", [](ChdPlan& p) { p.nFirstOffsetChange = -100; }, nullptr, SourceStatus::damaged},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.pszName);
    ChdPlan plan = Referencing();
    if (fault.plan) fault.plan(plan);
    ChdImage image = WriteChd(plan);
    if (fault.bytes) fault.bytes(image);
    SourceStatus status;
    EXPECT_FALSE(OpenBytes<CChdSource>(image.bytes, status));
    EXPECT_EQ(status, fault.opened);
  }
}

// These faults pass at opening and show when hunk 2 is decoded. The read asks for units 1 to 6;
// hunk 2 holds units 4 and 5, so units 1, 2 and 3 are delivered and the count is 3. The last fault
// shows that a stored hunk is checked against its CRC too.
TEST(ChdLayout, ADamagedHunkEndsTheReadAfterTheUnitsBeforeIt) {
  const std::function<void(ChdPlan&)> faults[] = {
      [](ChdPlan& p) { p.hunks[2].nCrcChange = 1; },
      [](ChdPlan& p) { p.hunks[2].nLengthChange = -3; },
      [](ChdPlan& p) { p.hunks[2].nCode = CHD_STORED, p.hunks[2].nCrcChange = 1; },
  };
  for (const auto& fault : faults) {
    ChdPlan plan = Referencing();
    fault(plan);
    SourceStatus status;
    const auto pSource = OpenBytes<CChdSource>(WriteChd(plan).bytes, status);
    ASSERT_EQ(status, SourceStatus::ok);
    std::string units(6 * 2048, '\0');
    const CSourceRead read = pSource->Read(1, 6, reinterpret_cast<unsigned char*>(&units[0]));
    EXPECT_EQ(read.status, SourceStatus::damaged);
    ASSERT_EQ(read.nUnits, 3u);
    EXPECT_TRUE(units.substr(0, 3 * 2048) == plan.data.substr(2048, 3 * 2048));
  }
}

// Versions 3 and 4: every hunk deflated or stored, with references and
// eight-byte patterns, plain or a CD's frames.
TEST(ChdLayout, LegacyVersionsReadAsTheirData) {
  ChdPlan plan = Referencing();
  plan.codecs = {"zlib"};
  plan.hunks[3].nCode = CHD_STORED;
  std::string mini;
  // 512 copies of eight bytes fill the hunk of 4096. The pattern is appended as a C string, so it
  // must hold no zero byte.
  for (uint32_t i = 0; i < HUNK / 8; ++i) mini += "\x01\x02\x03\x04\x05\x06\x07\x08";
  // The data itself has to repeat, since the eight-byte form has room for the pattern alone.
  plan.data.replace(8 * HUNK, HUNK, mini);
  plan.hunks[8].nCode = CHD_MINI;
  ChdPlan stored = plan;
  stored.codecs = {};
  ChdPlan cd = CdPlanOf("zlib");
  const std::pair<ChdPlan, int> cases[] = {{plan, 4}, {plan, 3}, {stored, 4}, {cd, 4}};
  for (const auto& [legacy, nVersion] : cases) {
    SCOPED_TRACE(nVersion);
    SourceStatus status;
    const auto pSource = OpenBytes<CChdSource>(WriteLegacyChd(legacy, nVersion).bytes, status);
    ASSERT_EQ(status, SourceStatus::ok);
    std::string data = ReadAll(*pSource, status);
    EXPECT_EQ(status, SourceStatus::ok);
    data.resize(legacy.data.size());
    EXPECT_TRUE(data == legacy.data);
    // Only the fourth case is a CD. legacy refers into cases, so its address tells which case this
    // is; the index has to follow when cases are reordered.
    EXPECT_EQ(pSource->IsCd(), &legacy == &cases[3].first);
  }
}

TEST(ChdLayout, BrokenLegacyImagesAreRefused) {
  const std::function<void(ChdPlan&)> refused[] = {
      [](ChdPlan& p) { p.bParent = true; },
      [](ChdPlan& p) {
        p.hunks[4] = {CHD_PARENT, 4};
      },
      [](ChdPlan& p) {
        p.hunks[4] = {CHD_SELF, 4};
      },
      [](ChdPlan& p) { p.hunks[4].nLengthChange = 1 << 20; },
  };
  const SourceStatus expected[] = {SourceStatus::needsParent, SourceStatus::needsParent, SourceStatus::damaged,
                                   SourceStatus::damaged};
  for (size_t i = 0; i < std::size(refused); ++i) {
    ChdPlan plan = Referencing();
    plan.codecs = {"zlib"};
    refused[i](plan);
    SourceStatus status;
    EXPECT_FALSE(OpenBytes<CChdSource>(WriteLegacyChd(plan, 4).bytes, status)) << i;
    EXPECT_EQ(status, expected[i]) << i;
  }
  // A wrong hunk CRC is found only when the hunk is read: opening gives ok, and ReadAll then puts
  // damaged in the same status.
  ChdPlan plan = Referencing();
  plan.codecs = {"zlib"};
  plan.hunks[2].nCrcChange = 1;
  SourceStatus status;
  const auto pSource = OpenBytes<CChdSource>(WriteLegacyChd(plan, 4).bytes, status);
  ASSERT_EQ(status, SourceStatus::ok);
  ReadAll(*pSource, status);
  EXPECT_EQ(status, SourceStatus::damaged);
}

// A read the system fails is no damage of the image: the source says so.
TEST(ChdLayout, AFailedReadOfTheFileIsAReadFailure) {
  TempDir dir;
  WriteFile(dir / "image.chd", WriteChd(Referencing()).bytes);
  SourceStatus status;
  platform::FailNthOperation(platform::FileOp::Read, 1);
  EXPECT_FALSE(OpenPath<CChdSource>(dir / "image.chd", status));
  EXPECT_EQ(status, SourceStatus::readFailed);
  platform::ResetFaults();
  const auto pSource = OpenPath<CChdSource>(dir / "image.chd", status);
  ASSERT_EQ(status, SourceStatus::ok);
  std::string units(2 * 2048, '\0');
  // Set again after opening, so that the read counted as the first is the one that fetches hunk 0,
  // and no unit comes before it.
  platform::FailNthOperation(platform::FileOp::Read, 1);
  const CSourceRead read = pSource->Read(0, 2, reinterpret_cast<unsigned char*>(&units[0]));
  platform::ResetFaults();
  EXPECT_EQ(read.status, SourceStatus::readFailed);
  EXPECT_EQ(read.nUnits, 0u);
}

TEST(ChdLayout, UnitsPastTheEndAreDamaged) {
  SourceStatus status;
  const ChdPlan plan = Referencing();
  const auto pSource = OpenBytes<CChdSource>(WriteChd(plan).bytes, status);
  ASSERT_EQ(status, SourceStatus::ok);
  std::string units(3 * 2048, '\0');
  // The plan has 40 hunks of 2 units, 80 in all: the read starts at unit 79, gets that one, and
  // finds no units 80 and 81.
  const CSourceRead read = pSource->Read(pSource->UnitCount() - 1, 3, reinterpret_cast<unsigned char*>(&units[0]));
  EXPECT_EQ(read.status, SourceStatus::damaged);
  EXPECT_EQ(read.nUnits, 1u);
}

TEST(ChdLayout, TrackEntriesThatDescribeNoDiscAreRefused) {
  const size_t nFrames = WrapMode1(DistinctVolume()).size() / 2352;
  // The entries are wrong in different ways: a first track numbered 2, more frames than the image
  // holds, an unknown type, a negative count, and a stored pregap of 20 within 10 frames. The 8
  // extra frames are a whole hunk: 143 frames take 18 hunks, which have room for 144, so 151 do
  // not fit even there.
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"CHT2", "TRACK:2 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:10"}},
      {{"CHT2", ChdTrackText("MODE1_RAW", nFrames + 8)}},
      {{"CHT2", ChdTrackText("MODE3", nFrames)}},
      {{"CHT2", "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:-5"}},
      {{"CHT2", "TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:10 PREGAP:20 PGTYPE:VAUDIO"}},
  };
  for (const auto& metadata : cases) {
    SCOPED_TRACE(metadata[0].second);
    ChdPlan plan = CdPlanOf("cdzl");
    plan.metadata = metadata;
    SourceStatus status;
    EXPECT_FALSE(OpenBytes<CChdSource>(WriteChd(plan).bytes, status));
    EXPECT_EQ(status, SourceStatus::damaged);
  }
}

}  // namespace
