// Hostile UDF: the genisoimage image with one structure turned against the
// reader. Each gives a tree (or a file left out), never a hang or crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "UdfFixtures.h"
#include "image/ByteOrder.h"
#include "support/Listing.h"
#include "support/TestSupport.h"
#include "support/UdfLayout.h"

namespace {

using namespace torva_test;

constexpr size_t BLOCK = 2048;

// Where an identifier's name starts, after its implementation use.
size_t FidName(std::string& image, size_t nFid) {
  return nFid + udf::FID_FIXED_SIZE + ReadLE16(Bytes(image), nFid + udf::FID_IU_LENGTH);
}

size_t FidSize(std::string& image, size_t nFid) {
  return (FidName(image, nFid) - nFid + Bytes(image)[nFid + udf::FID_NAME_LENGTH] + 3) & ~size_t{3};
}

// The identifier of an 8-bit name.
size_t FindFid(std::string& image, const std::string& name) {
  for (size_t nFid : FindTags(image, udf::TAG_FILE_IDENTIFIER)) {
    const size_t nName = FidName(image, nFid);
    if (Bytes(image)[nFid + udf::FID_NAME_LENGTH] == name.size() + 1 && image[nName] == 8 &&
        image.compare(nName + 1, name.size(), name) == 0)
      return nFid;
  }
  ADD_FAILURE() << "no identifier " << name;
  return 0;
}

size_t PartitionStart(std::string& image) {
  return ReadLE32(Bytes(image), FindTags(image, udf::TAG_PARTITION).at(0) + udf::PD_START);
}

// Where the entry an identifier names lies in the image.
size_t EntryOf(std::string& image, size_t nFid) {
  return (PartitionStart(image) + ReadLE32(Bytes(image), nFid + udf::FID_ICB + udf::AD_POSITION)) * BLOCK;
}

// The first allocation descriptor of a file entry, after its extended
// attributes.
size_t FirstAd(std::string& image, size_t nEntry) {
  return nEntry + udf::FE_FIXED_SIZE + ReadLE32(Bytes(image), nEntry + udf::FE_EA_LENGTH);
}

void SealEntry(std::string& image, size_t nEntry) {
  SealTag(image, nEntry, FirstAd(image, nEntry) - nEntry + ReadLE32(Bytes(image), nEntry + udf::FE_AD_LENGTH));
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
    const size_t nRootParent = FindTags(image, udf::TAG_FILE_IDENTIFIER).at(0);
    std::memcpy(&image[nDeep + udf::FID_ICB], &image[nRootParent + udf::FID_ICB], udf::LONG_AD_SIZE);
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
        image[nFid + udf::FID_FIXED_SIZE + 2] ^= 0x55;  // a byte the CRC covers
      } else {
        PutLE16(image, nFid + udf::FID_IU_LENGTH, 0xFFFF);
        SealTag(image, nFid, udf::FID_FIXED_SIZE + 2);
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
       [](std::string& image, size_t nEntry, size_t) { image[nEntry + udf::FE_INFORMATION_LENGTH + 5] = 1; },
       IMAGE_SIZE, 7000},
      {"extent far past the image's end",
       [](std::string& image, size_t, size_t nAd) { PutLE32(image, nAd + udf::AD_POSITION, 0x00F00000); }, 7000, 0},
      {"extent of length 0", [](std::string& image, size_t, size_t nAd) { PutLE32(image, nAd + udf::AD_LENGTH, 0); },
       7000, 0},
      {"extent not recorded: zeros",
       [](std::string& image, size_t, size_t nAd) {
         PutLE32(image, nAd + udf::AD_LENGTH, (1u << udf_layout::AD_TYPE_SHIFT) | 7000);
       },
       7000, -1},
      {"continuation extent that continues in itself",
       [](std::string& image, size_t nEntry, size_t nAd) {
         // An allocation extent descriptor in the file's second data block
         // whose one descriptor leads back to that block.
         const uint32_t nData = ReadLE32(Bytes(image), nAd + udf::AD_POSITION) + 1;
         const size_t nAed = (PartitionStart(image) + nData) * BLOCK;
         const uint32_t nContinue = (udf::EXTENT_CONTINUATION << udf_layout::AD_TYPE_SHIFT) | BLOCK;
         std::memset(&image[nAed], 0, BLOCK);
         PutLE16(image, nAed + udf::TAG_IDENTIFIER, udf::TAG_ALLOCATION_EXTENT);
         PutLE16(image, nAed + udf_layout::TAG_VERSION, 2);
         PutLE32(image, nAed + udf::TAG_LOCATION, nData);
         PutLE32(image, nAed + udf::AED_AD_LENGTH, udf::SHORT_AD_SIZE);
         PutLE32(image, nAed + udf::AED_FIXED_SIZE + udf::AD_LENGTH, nContinue);
         PutLE32(image, nAed + udf::AED_FIXED_SIZE + udf::AD_POSITION, nData);
         SealTag(image, nAed, udf::AED_FIXED_SIZE + udf::SHORT_AD_SIZE);
         PutLE32(image, nAd + udf::AD_LENGTH, nContinue);
         PutLE32(image, nAd + udf::AD_POSITION, nData);
         (void)nEntry;
       },
       7000, 0},
      {"indirect entry naming itself",
       [](std::string& image, size_t nEntry, size_t) {
         const uint32_t nBlock = ReadLE32(Bytes(image), nEntry + udf::TAG_LOCATION);
         std::memset(&image[nEntry], 0, BLOCK);
         PutLE16(image, nEntry + udf::TAG_IDENTIFIER, udf::TAG_INDIRECT_ENTRY);
         PutLE16(image, nEntry + udf_layout::TAG_VERSION, 2);
         PutLE32(image, nEntry + udf::TAG_LOCATION, nBlock);
         PutLE32(image, nEntry + udf::IE_NEXT + udf::AD_LENGTH, BLOCK);
         PutLE32(image, nEntry + udf::IE_NEXT + udf::AD_POSITION, nBlock);
         SealTag(image, nEntry, udf_layout::IE_SIZE);
       },
       -1, -1},
  };
  for (const EntryCase& test : cases) {
    size_t nImageSize = 0;
    OPEN_CHANGED([&](std::string& image) {
      const size_t nEntry = EntryOf(image, FindFid(image, "big.bin"));
      test.change(image, nEntry, FirstAd(image, nEntry));
      if (ReadLE16(Bytes(image), nEntry + udf::TAG_IDENTIFIER) == udf::TAG_FILE_ENTRY) SealEntry(image, nEntry);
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
    PutLE32(image, FirstAd(image, nEntry) + udf::AD_LENGTH, 0x3FFFF800);
    SealEntry(image, nEntry);
  });
  EXPECT_EQ(Children("docs"), "Guide.txt deep");
}

}  // namespace
