// From the path a host passes to the disc it names: a sheet, or a data file
// with or without a sheet beside it, becomes the volume's track and the
// other data tracks it may reach.
#pragma once

#include <cstdint>
#include <string>

#include "image/SectorSource.h"
#include "image/Track.h"

class CDisc;

struct COpenedDisc {
  // RESULT_OK, or what keeps the disc from being read.
  int nResult = 0;
  // The container kind (image/ContainerKinds.h): KIND_SHEET for tracks a
  // sheet describes; 0 when none was found.
  int nKind = 0;
  // Where the volume track's disc address is searched from: the address a
  // sheet gives its track, or that in the header of a raw image's first
  // sector (0 when it has none).
  uint32_t nAddressHint = 0;
  bool bHintFromSheet = false;
  // The last component of the path the host passed, after which the root
  // is named.
  std::string rootName;
  // A compressed container: whether it could be read (needsParent for an
  // image that stores only what differs from its parent), its own account
  // of itself ("CHD version 5, CD: 2 tracks, cdlz cdzl cdfl") or what of it
  // is not supported ("CHD version 6"), and the kind of the one image it
  // decodes to (0 for a CD's tracks, or when none was found).
  SourceStatus containerStatus = SourceStatus::ok;
  std::string containerText;
  int nDecodedKind = 0;
  // The tracks a sheet describes, the path passed or the one beside it
  // (empty when none was found), as far as reading it came.
  CDiscLayout sheet;
};

// Opens the disc's primary file at pszPath and whatever else the disc is
// read from, and lays out its tracks.
COpenedDisc OpenDisc(CDisc& disc, const char* pszPath);
