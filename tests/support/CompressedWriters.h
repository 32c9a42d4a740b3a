// Writers of the compressed containers for the tests: exact layouts that
// no tool makes (codecs chdman lacks, references, broken maps), and CSO,
// ZSO and ECM images of our raw images. Each writes the form the readers
// take; a test breaks it afterwards where it wants a fault.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torva_test {

// How a hunk is stored: compressed with the codec of a slot (0 to 3), as
// it is, or as a reference; the numbers are the map's own codes.
enum ChdHunkCode : uint32_t {
  CHD_SLOT0 = 0,
  CHD_STORED = 4,
  CHD_SELF = 5,
  CHD_PARENT = 6,
  CHD_SELF_SAME = 9,
  CHD_SELF_NEXT = 10,
  // Versions 3 and 4 only: the hunk's first eight bytes, repeated.
  CHD_MINI = 20,
};

struct ChdHunk {
  uint32_t nCode = CHD_SLOT0;
  // The hunk a reference names.
  uint64_t nTarget = 0;
  // Added to the length the map records, and to the CRC it keeps.
  int64_t nLengthChange = 0;
  uint16_t nCrcChange = 0;
};

struct ChdPlan {
  uint32_t nHunkBytes = 4096;
  uint32_t nUnitBytes = 2048;
  std::string data;
  // "zlib", "zstd", "cdzl" or "cdzs"; empty for an image without a
  // compressed map, its hunks stored as they are.
  std::vector<std::string> codecs = {"zstd"};
  // One per hunk; hunks beyond the list are compressed with slot 0.
  std::vector<ChdHunk> hunks;
  // Tag (four characters) and text of each metadata entry, in order.
  std::vector<std::pair<std::string, std::string>> metadata;
  bool bParent = false;
  // Added to where the map says the first hunk's data starts.
  int64_t nFirstOffsetChange = 0;
};

// The image, with where its map starts (for tests that break it).
struct ChdImage {
  std::string bytes;
  uint64_t nMapOffset = 0;
};
ChdImage WriteChd(const ChdPlan& plan);
// The same data as a version 3 or 4 image: every hunk deflated (the first
// codec "zlib") or stored (no codec), a table of 16-byte entries after the
// header, and the metadata at the end.
ChdImage WriteLegacyChd(const ChdPlan& plan, int nVersion);

// A CD image's frames: each 2352-byte sector followed by 96 bytes of zero
// subchannel, as a CD CHD stores them.
std::string ChdFrames(const std::string& sectors);

// data in hunks of 4096 bytes through every form of the map: zstd, hunk 1
// stored, hunk 3 in zlib, hunk 5 a reference to hunk 1, hunks 6 and 7 to
// the ones after it (the caller makes their data alike).
ChdPlan ReferencingPlan(const std::string& data);

// The CD image of one track of raw sectors (a CHT2 entry of type), in
// hunks of 8 frames with the codecs given.
ChdPlan CdPlan(const std::string& raw, const std::vector<std::string>& codecs, const char* pszType = "MODE1_RAW");
std::string ChdTrackText(const char* pszType, size_t nFrames);

enum class CsoKind { V1, V2, Zso };

// plain in blocks of nBlockSize, each compressed (deflate for version 1,
// LZ4 for ZSO, both by turns for version 2) unless that does not make it
// smaller, positions shifted right by nShift.
std::string WriteCso(const std::string& plain, CsoKind kind, uint32_t nBlockSize = 2048, unsigned nShift = 0);

// The ECM form of a raw image: Mode 1 sectors and Mode 2 sectors whose
// codes check as records of their type, everything else literal.
std::string WriteEcm(const std::string& raw);

}  // namespace torva_test
