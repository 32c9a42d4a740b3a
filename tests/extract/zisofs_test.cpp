// Files stored compressed in zisofs blocks by the real writers (xorriso's
// filter at each block size, mkzftree with genisoimage -z): listed,
// totalled, reported and extracted at the size they inflate to, byte for
// byte. A block that cannot be inflated is told like the end of the image
// inside the file, with the blocks before it on disk. The images carry no
// Joliet tree, so that the Rock Ridge tree is the one shown.
#include <errno.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "platform/FaultInjection.h"

namespace torva_test {
namespace {

constexpr size_t KIB32 = 32768;
constexpr size_t STEP = 2048;
const std::string MAGIC("\x37\xE4\x53\x96\xC9\xDB\xD6\x07", 8);

// Text that deflates well, different in every file; the blocks from
// nZerosFrom to nZerosTo are zeros, which the writers store as nothing.
std::string Compressible(size_t nLength, unsigned nSeed, size_t nZerosFrom = 0, size_t nZerosTo = 0) {
  std::string text;
  for (unsigned n = 0; text.size() < nLength; ++n)
    text += "line " + std::to_string(n * 7919u + nSeed) + " of file " + std::to_string(nSeed) + "\n";
  text.resize(nLength);
  for (size_t n = nZerosFrom; n < std::min(nZerosTo, nLength); ++n) text[n] = '\0';
  return text;
}

struct CSourceFile {
  const char* pszName;
  size_t nSize;
};
// Around one block of 32 KiB, and several blocks of every size with a
// block of zeros among them.
const CSourceFile FILES[] = {
    {"one", 1}, {"below", KIB32 - 1}, {"exact", KIB32}, {"above", KIB32 + 1}, {"several", 9 * KIB32 + 1234}};

std::string ContentOf(const CSourceFile& file, unsigned nSeed) {
  return file.nSize > 4 * KIB32 ? Compressible(file.nSize, nSeed, 4 * KIB32, 8 * KIB32)
                                : Compressible(file.nSize, nSeed);
}

// The nBytesDone of the calls with code 0 that a stored file of nSize bytes
// gets: the start, after steps 1, 6, 11, ... but the last, and the end.
std::vector<uint32_t> ProgressOf(size_t nSize) {
  std::vector<uint32_t> calls{0};
  const size_t nSteps = (nSize + STEP - 1) / STEP;
  for (size_t k = 0; k + 1 < nSteps; k += 5) calls.push_back(static_cast<uint32_t>((k + 1) * STEP));
  calls.push_back(static_cast<uint32_t>(nSize));
  return calls;
}

std::vector<uint32_t> ProgressCalls(const std::vector<CallbackCall>& calls) {
  std::vector<uint32_t> done;
  for (const CallbackCall& call : calls)
    if (call.nCode == EXTRACT_PROGRESS) done.push_back(call.nBytesDone);
  return done;
}

size_t CountOf(const std::string& bytes, const std::string& what) {
  size_t nCount = 0;
  for (size_t n = bytes.find(what); n != std::string::npos; n = bytes.find(what, n + 1)) ++nCount;
  return nCount;
}

struct CWriter {
  const char* pszName;
  // %s stands for the source folder, the compressed copy's folder and the image.
  std::string command;
  // Whether the writer compresses a file of one byte.
  bool bCompressesOne;
};

std::string XorrisoWith(const std::string& blockSize) {
  return "xorriso -outdev \"$3\" -zisofs block_size=" + blockSize +
         " -map \"$1\" / -set_filter_r --zisofs / -- -commit";
}

const CWriter WRITERS[] = {
    {"xorriso32k", XorrisoWith("32k"), false},
    {"xorriso64k", XorrisoWith("64k"), false},
    {"xorriso128k", XorrisoWith("128k"), false},
    // The older way: the tree compressed first, every file, and announced.
    {"mkzftree", "mkzftree -f \"$1\" \"$2\" && genisoimage -quiet -R -z -o \"$3\" \"$2\"", true},
};

class ZisofsTest : public CExtractTest {
 protected:
  void Write(const std::string& command) {
    const std::string script = "set -e; " + command + " >/dev/null 2>&1";
    ASSERT_EQ(torva_test::Run("sh -c " + ShellQuote(script) + " writer " + ShellQuote(Source()) + " " +
                              ShellQuote(m_dir / "compressed") + " " + ShellQuote(ImagePath())),
              0)
        << command;
  }
  void PatchImage(size_t nAt, const std::string& bytes) {
    std::string image = ReadFile(ImagePath());
    ASSERT_LE(nAt + bytes.size(), image.size());
    image.replace(nAt, bytes.size(), bytes);
    WriteFile(ImagePath(), image);
  }
};

class ZisofsWriters : public ZisofsTest, public ::testing::WithParamInterface<CWriter> {};

TEST_P(ZisofsWriters, ListsTotalsAndExtractsTheInflatedFiles) {
  std::map<std::string, std::string> files;
  unsigned nSeed = 1;
  for (const CSourceFile& file : FILES) {
    files[file.pszName] = ContentOf(file, nSeed++);
    AddFile(file.pszName, files[file.pszName]);
  }
  Write(GetParam().command);
  const std::string image = ReadFile(ImagePath());
  EXPECT_EQ(CountOf(image, MAGIC), GetParam().bCompressesOne ? 5u : 4u) << "files the writer compressed";
  OpenImage(ImagePath());

  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(Item(""), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, files.size());
  EXPECT_EQ(nBytes, std::accumulate(files.begin(), files.end(), size_t{0},
                                    [](size_t n, const auto& file) { return n + file.second.size(); }));
  for (const auto& [name, bytes] : files) {
    ASSERT_NE(Item(name), nullptr) << name;
    EXPECT_EQ(Item(name)->dwSize, bytes.size()) << name;
  }

  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(Out(name)) == bytes);
    const std::vector<CallbackCall> calls = m_host.CallsFor(name);
    EXPECT_EQ(ProgressCalls(calls), ProgressOf(bytes.size()));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().nSize, bytes.size());
  }
  EXPECT_EQ(m_host.CountOf(EIO), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, ZisofsWriters, ::testing::ValuesIn(WRITERS),
                         [](const ::testing::TestParamInfo<CWriter>& writer) { return writer.param.pszName; });

// Beside a Joliet tree, whose records carry no ZF entry: whichever tree is
// shown, the files come out inflated, also over files that were there, the
// host hears of them at that size, and once extracted they are listed so.
TEST_F(ZisofsTest, ComeOutInflatedBesideJoliet) {
  std::map<std::string, std::string> files;
  unsigned nSeed = 11;
  for (const CSourceFile& file : FILES) {
    files[std::string("dir/") + file.pszName] = ContentOf(file, nSeed++);
    AddFile(std::string("dir/") + file.pszName, files[std::string("dir/") + file.pszName]);
  }
  Write("xorriso -outdev \"$3\" -joliet on -map \"$1\" / -set_filter_r --zisofs / -- -commit");
  for (const auto& file : files) {
    MakeDirs(Out("dir"));
    WriteFile(Out(file.first), "there before");
  }
  m_host.SetRule([](const CallbackCall& call) { return call.nCode == EXTRACT_EXISTS ? ANSWER_OVERWRITE_EXISTING : 0; });
  OpenImage(ImagePath());
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ReadFile(Out(path)) == bytes);
    const std::vector<CallbackCall> calls = m_host.CallsFor(path.substr(4));
    EXPECT_EQ(ProgressCalls(calls), ProgressOf(bytes.size()));
    for (const CallbackCall& call : calls) EXPECT_EQ(call.nSize, bytes.size());
    EXPECT_EQ(Item(path)->dwSize, bytes.size());
  }
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(Item("dir"), &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nBytes, std::accumulate(files.begin(), files.end(), size_t{0},
                                    [](size_t n, const auto& file) { return n + file.second.size(); }));
}

// The damage done to the one compressed file of an image, and the whole
// blocks that still come out.
struct CDamage {
  const char* pszName;
  // Offset from the file's first byte, and what is written there; a
  // negative pointer index names a byte of the header instead.
  int nPointer;
  uint32_t nValue;
  size_t nBlocksKept;
};

uint32_t Le32(const std::string& bytes, size_t nAt) {
  uint32_t nValue = 0;
  for (int i = 3; i >= 0; --i) nValue = (nValue << 8) | static_cast<unsigned char>(bytes[nAt + i]);
  return nValue;
}

std::string Le32Bytes(uint32_t nValue) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(nValue >> (8 * i));
  return bytes;
}

class ZisofsDamage : public ZisofsTest, public ::testing::WithParamInterface<CDamage> {};

constexpr int MAGIC_BYTE = -1;
constexpr int COMPRESSED_DATA = -2;
// The image ends inside the block's compressed bytes.
constexpr int IMAGE_CUT = -3;
constexpr uint32_t BEFORE_PREVIOUS = 0xFFFFFFFFu;

TEST_P(ZisofsDamage, KeepsTheBlocksBeforeTheDamageAndReportsTheRest) {
  const CDamage& damage = GetParam();
  const std::string bytes = ContentOf(FILES[4], 7);
  AddFile("several", bytes);
  Write(XorrisoWith("32k"));
  const std::string image = ReadFile(ImagePath());
  ASSERT_EQ(CountOf(image, MAGIC), 1u);
  const size_t nFile = image.find(MAGIC);
  const auto pointerAt = [&](int nIndex) { return nFile + 16 + 4 * static_cast<size_t>(nIndex); };
  if (damage.nPointer == MAGIC_BYTE) {
    PatchImage(nFile, "\x38");
  } else if (damage.nPointer == IMAGE_CUT) {
    const uint32_t nStart = Le32(image, pointerAt(static_cast<int>(damage.nBlocksKept)));
    WriteFile(ImagePath(), image.substr(0, nFile + nStart + 10));
  } else if (damage.nPointer == COMPRESSED_DATA) {
    // Into the middle of the block's deflated bytes.
    const size_t nBlock = damage.nBlocksKept;
    const uint32_t nStart = Le32(image, pointerAt(static_cast<int>(nBlock)));
    const uint32_t nEnd = Le32(image, pointerAt(static_cast<int>(nBlock) + 1));
    ASSERT_GT(nEnd - nStart, 64u) << "a block of text, not of zeros";
    PatchImage(nFile + (nStart + nEnd) / 2, std::string(8, '\xA5'));
  } else {
    const uint32_t nValue =
        damage.nValue == BEFORE_PREVIOUS ? Le32(image, pointerAt(damage.nPointer - 1)) - 1 : damage.nValue;
    PatchImage(pointerAt(damage.nPointer), Le32Bytes(nValue));
  }
  OpenImage(ImagePath());
  EXPECT_EQ(Item("several")->dwSize, bytes.size()) << "the size comes from the directory record";

  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  const size_t nKept = damage.nBlocksKept * KIB32;
  EXPECT_TRUE(ReadFile(Out("several")) == bytes.substr(0, nKept));
  const std::vector<CallbackCall> calls = m_host.CallsFor("several");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().nCode, EIO);
  EXPECT_EQ(calls.back().nBytesDone, 0u);
  EXPECT_EQ(calls[calls.size() - 2].nCode, EXTRACT_PROGRESS);
  EXPECT_EQ(calls[calls.size() - 2].nBytesDone, nKept);
}

// Block 3 is text, blocks 4 to 7 zeros, block 9 the last.
const CDamage DAMAGES[] = {
    {"HeaderMagic", MAGIC_BYTE, 0, 0},
    {"FirstPointerInsideTheTable", 0, 8, 0},
    {"PointerBeyondTheStoredBytes", 4, 0xFFFFFF00u, 3},
    {"PointerBeforeThePrevious", 4, BEFORE_PREVIOUS, 3},
    {"LastPointerBeyondTheStoredBytes", 10, 0x7FFFFFFFu, 9},
    {"CompressedData", COMPRESSED_DATA, 0, 3},
    {"ImageEndsInsideABlock", IMAGE_CUT, 0, 9},
};

INSTANTIATE_TEST_SUITE_P(Damages, ZisofsDamage, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<CDamage>& damage) { return damage.param.pszName; });

// What the host answers and what fails during the copy of a compressed
// file, as for a stored one: a stop keeps what was reported, a failed write
// is told with the system's code and, like a failed read, ends the
// extraction with what was written on disk.
class ZisofsCopy : public ZisofsTest {
 protected:
  void SetUp() override {
    m_bytes = ContentOf(FILES[4], 5);
    AddFile("several", m_bytes);
    Write(XorrisoWith("32k"));
    OpenImage(ImagePath());
  }
  std::string m_bytes;
};

TEST_F(ZisofsCopy, StopKeepsWhatWasReported) {
  int nProgress = 0;
  m_host.SetRule([&](const CallbackCall& call) {
    return call.nCode == EXTRACT_PROGRESS && call.nBytesDone > 0 && ++nProgress == 3 ? ANSWER_STOP : 0;
  });
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  const uint32_t nReported = m_host.m_calls.back().nBytesDone;
  EXPECT_EQ(nReported, 11 * STEP);
  EXPECT_TRUE(ReadFile(Out("several")) == m_bytes.substr(0, nReported));
}

TEST_F(ZisofsCopy, FailedWriteIsToldAndEndsTheExtraction) {
  platform::FailNthOperation(platform::FileOp::Write, 20);
  EXPECT_EQ(Extract(nullptr), RESULT_BAD_IMAGE);
  platform::ResetFaults();
  EXPECT_EQ(m_host.m_calls.back().nCode, ENOSPC);
  const std::string written = ReadFile(Out("several"));
  EXPECT_EQ(written.size(), 19 * STEP);
  EXPECT_TRUE(written == m_bytes.substr(0, written.size()));
}

TEST_F(ZisofsCopy, FailedReadEndsTheExtraction) {
  ItemRecord* pFile = Item("several");
  platform::FailNthOperation(platform::FileOp::Read, 2);
  EXPECT_EQ(Extract(pFile), RESULT_BAD_IMAGE);
  platform::ResetFaults();
  ASSERT_FALSE(m_host.m_calls.empty());
  EXPECT_EQ(m_host.m_calls.back().nCode, EXTRACT_PROGRESS);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
}

// A few stored bytes that claim 4 GiB: listed so, and the table they
// cannot hold ends the file at once.
TEST_F(ZisofsTest, ClaimBeyondTheTableEndsAtOnce) {
  AddFile("several", ContentOf(FILES[4], 9));
  Write(XorrisoWith("32k"));
  const std::string image = ReadFile(ImagePath());
  const std::string entry("ZF\x10\x01pz", 6);
  ASSERT_EQ(CountOf(image, entry), 1u);
  PatchImage(image.find(entry) + 8, std::string(8, '\xFF'));
  OpenImage(ImagePath());
  EXPECT_EQ(Item("several")->dwSize, 0xFFFFFFFFu);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(Out("several")), "");
  ASSERT_EQ(m_host.m_calls.size(), 2u);
  EXPECT_EQ(m_host.m_calls.back().nCode, EIO);
}

// A ZF entry this reader cannot inflate leaves the file as it is stored.
struct CForeignEntry {
  const char* pszName;
  size_t nOffset;
  char cValue;
};

class ZisofsForeignEntry : public ZisofsTest, public ::testing::WithParamInterface<CForeignEntry> {};

TEST_P(ZisofsForeignEntry, ShowsTheStoredBytes) {
  AddFile("several", ContentOf(FILES[4], 3));
  Write(XorrisoWith("32k"));
  const std::string image = ReadFile(ImagePath());
  const std::string entry("ZF\x10\x01pz", 6);
  ASSERT_EQ(CountOf(image, entry), 1u);
  PatchImage(image.find(entry) + GetParam().nOffset, std::string(1, GetParam().cValue));
  const size_t nFile = image.find(MAGIC);
  const size_t nStored = Le32(image, nFile + 16 + 4 * 10);
  OpenImage(ImagePath());
  EXPECT_EQ(Item("several")->dwSize, nStored);
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
  EXPECT_TRUE(ReadFile(Out("several")) == image.substr(nFile, nStored));
}

const CForeignEntry FOREIGN_ENTRIES[] = {
    {"OtherAlgorithm", 4, 'q'},
    {"BlockSizeAbove128KiB", 7, 18},
    {"BlockSizeBelow32KiB", 7, 14},
    {"HeaderShorterThanItsMagic", 6, 3},
};

INSTANTIATE_TEST_SUITE_P(Entries, ZisofsForeignEntry, ::testing::ValuesIn(FOREIGN_ENTRIES),
                         [](const ::testing::TestParamInfo<CForeignEntry>& entry) { return entry.param.pszName; });

}  // namespace
}  // namespace torva_test
