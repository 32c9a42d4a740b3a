// The container kind of an image file, for display only.
#pragma once

#include <cstdint>
#include <string>

// A description such as "raw CD sectors, Mode 1 (2352 bytes a sector)" or
// "cue sheet, track 2: MODE1/2352 (Mode 1, 2352 bytes a sector)", or empty
// when the file is no sheet and its first bytes match no kind. No export reports the
// kind, so this mirrors the few tests that the plug-in's detection makes on
// the same bytes; the plug-in's own verdict is what decides whether the
// image opens.
std::string DescribeContainer(const std::string& imagePath);

// How a data file opened by its content stores its blocks: where stored
// sector 0 begins, the sector's size, the bytes in front of its user data,
// and whether those hold a raw header with the sector's disc address.
struct CSectorGeometry {
  uint64_t nOffset;
  uint32_t nSectorSize;
  uint32_t nHeaderSize;
  bool bRawHeader;
};
// False for a sheet, the data file of one beside it, or a file of no kind.
bool ContainerGeometry(const std::string& imagePath, CSectorGeometry* pGeometry);
