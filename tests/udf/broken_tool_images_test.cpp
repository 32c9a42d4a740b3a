// Hostile UDF: the genisoimage image with one structure turned against the
// reader. Each gives a tree (or a file left out), never a hang or crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "UdfFixtures.h"
#include "image/ByteOrder.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

constexpr size_t BLOCK = 2048;

size_t FidSize(std::string& image, size_t nFid) {
  return (38 + ReadLE16(Bytes(image), nFid + 36) + Bytes(image)[nFid + 19] + 3) & ~size_t{3};
}

// The identifier of an 8-bit name.
size_t FindFid(std::string& image, const std::string& name) {
  for (size_t nFid : FindTags(image, 257)) {
    const size_t nName = nFid + 38 + ReadLE16(Bytes(image), nFid + 36);
    if (Bytes(image)[nFid + 19] == name.size() + 1 && image[nName] == 8 &&
        image.compare(nName + 1, name.size(), name) == 0)
      return nFid;
  }
  ADD_FAILURE() << "no identifier " << name;
  return 0;
}

size_t PartitionStart(std::string& image) { return ReadLE32(Bytes(image), FindTags(image, 5).at(0) + 188); }

// Where the entry an identifier names lies in the image.
size_t EntryOf(std::string& image, size_t nFid) {
  return (PartitionStart(image) + ReadLE32(Bytes(image), nFid + 24)) * BLOCK;
}

// The first allocation descriptor of an entry (a file entry: 176 fixed bytes).
size_t FirstAd(std::string& image, size_t nEntry) { return nEntry + 176 + ReadLE32(Bytes(image), nEntry + 168); }

void SealEntry(std::string& image, size_t nEntry) {
  SealTag(image, nEntry, 176 + ReadLE32(Bytes(image), nEntry + 168) + ReadLE32(Bytes(image), nEntry + 172));
}

class HostileUdf : public CExtractionTest {
 protected:
  // The children of the directory at relPath, once it is expanded.
  std::string Children(const std::string& relPath) {
    ItemRecord* pDirectory = Item(relPath);
    if (!pDirectory) return "(none)";
    TORVA_ExpandTree(pDirectory);
    return ChildNames(pDirectory);
  }
  // Opens the image changed by change; false when the fixture is missing.
  bool OpenChanged(const std::function<void(std::string&)>& change) {
    const std::string fixture = Fixture("udf.iso");
    if (fixture.empty()) return false;
    std::string image = ReadImage(fixture);
    change(image);
    WriteFile(m_dir / "hostile.img", image);
    OpenImage(m_dir / "hostile.img");
    return true;
  }
};

#define OPEN_CHANGED(change)                         \
  if (!OpenChanged(change)) {                        \
    GTEST_SKIP() << "genisoimage was not installed"; \
  }                                                  \
  static_assert(true, "")

// An identifier naming an ancestor's entry: that directory was reached
// before and is shown once, where it was first reached.
TEST_F(HostileUdf, DirectoryLoopToTheRoot) {
  OPEN_CHANGED([](std::string& image) {
    const size_t nDeep = FindFid(image, "deep");
    // The root's entry is the one the parent identifier of docs names.
    const size_t nRootParent = FindTags(image, 257).at(0);
    std::memcpy(&image[nDeep + 20], &image[nRootParent + 20], 16);
    SealTag(image, nDeep, FidSize(image, nDeep));
  });
  EXPECT_EQ(Children("docs"), "Guide.txt");
  EXPECT_EQ(Children(""),
            "zero.txt big.bin README.TXT Long file name with spaces and more characters than eight.txt "
            "\xE9t\xE9 empty docs");
}

// A damaged identifier ends the listing of its directory; what came before
// it stays. So does one whose lengths run past the directory's end.
TEST_F(HostileUdf, DamagedIdentifierEndsItsDirectory) {
  for (int nCase = 0; nCase < 2; ++nCase) {
    OPEN_CHANGED([&](std::string& image) {
      const size_t nFid = FindFid(image, "README.TXT");
      if (nCase == 0) {
        image[nFid + 40] ^= 0x55;
      } else {
        image[nFid + 36] = '\xFF';
        image[nFid + 37] = '\xFF';
        SealTag(image, nFid, 40);
      }
    });
    // The root's identifiers: the long name, README.TXT, big.bin, docs, empty, zero.txt, été.
    EXPECT_EQ(Children(""), "Long file name with spaces and more characters than eight.txt");
    TORVA_CloseFile();
  }
}

// The file's size as the image's own, rounded up to whole blocks.
constexpr int64_t IMAGE_SIZE = -2;

struct EntryCase {
  const char* pszWhat;
  std::function<void(std::string&, size_t nEntry, size_t nAd)> change;
  // The size shown (IMAGE_SIZE: what the image can hold), or -1 when the
  // file is left out.
  int64_t nSize;
  // The bytes written before the rest is reported as lying past the end of
  // the image; -1 when the whole file is written.
  int64_t nWritten;
};

// big.bin's entry turned against the reader. A file keeps its recorded
// length (no more than the image holds); what its descriptors do not place
// where the image can be read is reported, after the bytes before it.
TEST_F(HostileUdf, FileEntries) {
  const EntryCase cases[] = {
      {"information length of a terabyte",
       [](std::string& image, size_t nEntry, size_t) { image[nEntry + 56 + 5] = 1; }, IMAGE_SIZE, 7000},
      {"extent far past the image's end",
       [](std::string& image, size_t, size_t nAd) { PutLE32(image, nAd + 4, 0x00F00000); }, 7000, 0},
      {"extent of length 0", [](std::string& image, size_t, size_t nAd) { PutLE32(image, nAd, 0); }, 7000, 0},
      {"extent not recorded: zeros",
       [](std::string& image, size_t, size_t nAd) { PutLE32(image, nAd, (1u << 30) | 7000); }, 7000, -1},
      {"continuation extent that continues in itself",
       [](std::string& image, size_t nEntry, size_t nAd) {
         // An allocation extent descriptor in the file's second data block
         // whose one descriptor leads back to that block.
         const uint32_t nData = ReadLE32(Bytes(image), nAd + 4) + 1;
         const size_t nAed = (PartitionStart(image) + nData) * BLOCK;
         std::memset(&image[nAed], 0, BLOCK);
         image[nAed] = 2;  // identifier 258
         image[nAed + 1] = 1;
         image[nAed + 2] = 2;
         PutLE32(image, nAed + 12, nData);
         PutLE32(image, nAed + 20, 8);
         PutLE32(image, nAed + 24, (3u << 30) | BLOCK);
         PutLE32(image, nAed + 28, nData);
         SealTag(image, nAed, 32);
         PutLE32(image, nAd, (3u << 30) | BLOCK);
         PutLE32(image, nAd + 4, nData);
         (void)nEntry;
       },
       7000, 0},
      {"indirect entry naming itself",
       [](std::string& image, size_t nEntry, size_t) {
         const uint32_t nBlock = ReadLE32(Bytes(image), nEntry + 12);
         std::memset(&image[nEntry], 0, BLOCK);
         image[nEntry] = 3;  // identifier 259
         image[nEntry + 1] = 1;
         image[nEntry + 2] = 2;
         PutLE32(image, nEntry + 12, nBlock);
         PutLE32(image, nEntry + 36, BLOCK);
         PutLE32(image, nEntry + 40, nBlock);
         SealTag(image, nEntry, 52);
       },
       -1, -1},
  };
  for (const EntryCase& test : cases) {
    size_t nImageSize = 0;
    OPEN_CHANGED([&](std::string& image) {
      const size_t nEntry = EntryOf(image, FindFid(image, "big.bin"));
      test.change(image, nEntry, FirstAd(image, nEntry));
      if (ReadLE16(Bytes(image), nEntry) == 261) SealEntry(image, nEntry);
      nImageSize = (image.size() + BLOCK - 1) / BLOCK * BLOCK;
    });
    ItemRecord* pFile = Item("big.bin");
    if (test.nSize < 0 && test.nSize != IMAGE_SIZE) {
      EXPECT_EQ(pFile, nullptr) << test.pszWhat;
    } else {
      ASSERT_NE(pFile, nullptr) << test.pszWhat;
      const auto nSize = static_cast<uint32_t>(test.nSize == IMAGE_SIZE ? nImageSize : test.nSize);
      EXPECT_EQ(pFile->dwSize, nSize) << test.pszWhat;
      m_host.m_calls.clear();
      EXPECT_EQ(Extract(pFile, Dest()), RESULT_OK) << test.pszWhat;
      const size_t nWritten = test.nWritten < 0 ? nSize : static_cast<size_t>(test.nWritten);
      EXPECT_EQ(ReadFile(Out("big.bin")).size(), nWritten) << test.pszWhat;
      EXPECT_EQ(m_host.CountOf(EndOfImageCode()), test.nWritten < 0 ? 0 : 1) << test.pszWhat;
    }
    // The rest of the tree is untouched.
    EXPECT_EQ(Children("docs"), "Guide.txt deep") << test.pszWhat;
    TORVA_CloseFile();
    std::remove(Out("big.bin").c_str());
  }
}

// A directory whose extent claims a gigabyte reads to the image's end and
// lists what it holds.
TEST_F(HostileUdf, DirectoryExtentPastTheImage) {
  OPEN_CHANGED([](std::string& image) {
    const size_t nEntry = EntryOf(image, FindFid(image, "docs"));
    PutLE32(image, FirstAd(image, nEntry), 0x3FFFF800);
    SealEntry(image, nEntry);
  });
  EXPECT_EQ(Children("docs"), "Guide.txt deep");
}

}  // namespace
