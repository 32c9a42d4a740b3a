// What the compressed containers' tests share: a volume whose blocks all
// differ, opening a source over bytes or a file, reading all of it, and
// running chdman.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/SectorSource.h"
#include "support/CueImages.h"
#include "support/ImageWriter.h"

namespace torva_test {

// A small volume of our image writer, no two blocks alike: A.BIN of 240,000
// bytes and DOCS/B.TXT.
std::string DistinctVolume(IsoPlacement* pPlacement = nullptr);

// The cue sheets chdman makes CD images from, each with volume as its one
// data track: alone (Mode 1, Mode 2, cooked), after an audio track, and
// before audio tracks in files of their own.
struct DiscCase {
  const char* pszName;
  std::vector<CueTrackPlan> tracks;
};
std::vector<DiscCase> CueDiscs(const std::string& volume);

// Opens bytes (or the file at path) as a source of the class given;
// status is what opening gave.
template <typename Source>
std::unique_ptr<Source> OpenBytes(const std::string& bytes, SourceStatus& status);
template <typename Source>
std::unique_ptr<Source> OpenPath(const std::string& path, SourceStatus& status);

// Every unit of the source, or what came before the first that failed,
// with the status of that read.
std::string ReadAll(CSectorSource& source, SourceStatus& status);

// Puts a 32-bit value into bytes at nAt, as a test that breaks a field does.
void PutBE32(std::string& bytes, size_t nAt, uint32_t nValue);
void PutLE32(std::string& bytes, size_t nAt, uint32_t nValue);

// Runs chdman with arguments, its output discarded; fails the test when
// it fails.
void Chdman(const std::string& arguments);

}  // namespace torva_test
