// The compressed containers a disc may be stored in: the one a file's
// signature names, opened as the sector source that reads it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/SectorSource.h"
#include "image/SourceTrack.h"

class CFile;

struct CCompressedImage {
  // ok, or why the container cannot be read.
  SourceStatus status = SourceStatus::notFormat;
  // The source's description; for an unsupported image, what of it this
  // reader does not take ("CHD version 6", "CHD codec avhu", "CSO version 3").
  std::string text;
  std::shared_ptr<CSectorSource> pSource;
  // A CD image's tracks; empty where the units are the bytes of one image
  // (a DVD or hard disk, a plain or raw image), whose kind its content tells.
  std::vector<CSourceTrack> tracks;
};

// Opens the open file, which its owner keeps open while the image is read,
// as the container of kind (KIND_CHD, KIND_CSO, KIND_ZSO or KIND_ECM,
// image/ContainerKinds.h).
CCompressedImage OpenCompressedImage(int nKind, CFile& file);
