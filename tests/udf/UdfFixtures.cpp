#include "UdfFixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "image/ByteOrder.h"
#include "support/Listing.h"
#include "support/TestSupport.h"
#include "support/UdfWriter.h"
#include "udf/Layout.h"
#include "udf/Tag.h"

namespace torva_test {

std::string FixtureFolder() { return TORVA_UDF_FIXTURES; }

std::string Fixture(const std::string& name) {
  const std::string path = FixtureFolder() + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

std::string SortedListing() {
  std::istringstream listing(ListTree());
  std::vector<std::string> lines;
  std::string line;
  // "path D|F size yyyy-mm-dd hh:mm:ss flags", the path with spaces.
  while (std::getline(listing, line)) {
    const size_t nFlags = line.rfind(' ');
    const size_t nTime = line.rfind(' ', nFlags - 1);
    const size_t nDay = line.rfind(' ', nTime - 1);
    const size_t nSize = line.rfind(' ', nDay - 1);
    const size_t nKind = line.rfind(' ', nSize - 1);
    const std::string kind = line.substr(nKind + 1, 1);
    const std::string size = kind == "D" ? "" : line.substr(nSize + 1, nDay - nSize - 1);
    lines.push_back(line.substr(0, nKind) + "|" + kind + "|" + size + "|" + line.substr(nDay + 1, nFlags - nDay - 1));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& sorted : lines) out += sorted + "\n";
  return out;
}

std::string SevenZipListing(const std::string& name) { return ReadFile(FixtureFolder() + "/" + name + ".7zz.txt"); }

std::string ReadImage(const std::string& path) { return ReadFile(path); }

void PutLE16(std::string& image, size_t nAt, uint16_t nValue) {
  for (int i = 0; i < 2; ++i) image[nAt + i] = static_cast<char>(nValue >> (8 * i));
}

void PutLE32(std::string& image, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) image[nAt + i] = static_cast<char>(nValue >> (8 * i));
}

void SealTag(std::string& image, size_t nAt, size_t nLength) {
  // The CRC covers what follows the tag; the length goes into the tag first.
  PutLE16(image, nAt + udf::TAG_CRC_LENGTH, static_cast<uint16_t>(nLength - udf::TAG_SIZE));
  UdfReseal(image, nAt);
}

std::vector<size_t> FindTags(const std::string& image, uint16_t nIdentifier) {
  std::vector<size_t> found;
  const auto* p = reinterpret_cast<const unsigned char*>(image.data());
  for (size_t nAt = 0; nAt + udf::TAG_SIZE <= image.size(); nAt += 4)
    if (ReadLE16(p, nAt + udf::TAG_IDENTIFIER) == nIdentifier && udf::IsValidTag(p + nAt, udf::TAG_SIZE, nIdentifier))
      found.push_back(nAt);
  return found;
}

}  // namespace torva_test
