// The images of real tools the udf suite reads, and listings of trees in
// the form 7-Zip's is turned into: "path|D or F|size|date", sorted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ExtractionTest.h"
#include "support/TestSupport.h"

namespace torva_test {

// The path of a fixture; empty when the tool that makes it was missing.
std::string Fixture(const std::string& name);
std::string FixtureFolder();

// Declares path as the fixture name, or skips the test when its tool was
// missing.
#define REQUIRE_FIXTURE(path, name)                         \
  const std::string path = torva_test::Fixture(name);       \
  if (path.empty()) {                                       \
    GTEST_SKIP() << name << ": its tool was not installed"; \
  }                                                         \
  static_assert(true, "")

// The tree the exports show below the root, every directory expanded;
// directories without a size, as 7-Zip lists them.
std::string SortedListing();
// What 7-Zip listed of the image NAME.iso.
std::string SevenZipListing(const std::string& name);

// Whole files, for images changed in place by a test.
std::string ReadImage(const std::string& path);
// An image's bytes for the endian readers, and 16- and 32-bit fields put in
// place.
inline const unsigned char* Bytes(const std::string& image) {
  return reinterpret_cast<const unsigned char*>(image.data());
}
void PutLE16(std::string& image, size_t nAt, uint16_t nValue);
void PutLE32(std::string& image, size_t nAt, uint32_t nValue);
// Recomputes a UDF descriptor's CRC over nLength bytes and its tag checksum.
void SealTag(std::string& image, size_t nAt, size_t nLength);
// Offsets of every tag with identifier nIdentifier and a sound checksum.
std::vector<size_t> FindTags(const std::string& image, uint16_t nIdentifier);

}  // namespace torva_test
