// What the compressed containers' tests share: a volume whose blocks all
// differ, opening a source over bytes or a file, reading all of it, and
// running chdman.
#pragma once

#include <memory>
#include <string>

#include "image/SectorSource.h"

namespace torva_test {

// A small volume of our image writer, no two blocks alike.
std::string DistinctVolume();

// Opens bytes (or the file at path) as a source of the class given;
// status is what opening gave.
template <typename Source>
std::unique_ptr<Source> OpenBytes(const std::string& bytes, SourceStatus& status);
template <typename Source>
std::unique_ptr<Source> OpenPath(const std::string& path, SourceStatus& status);

// Every unit of the source, or what came before the first that failed,
// with the status of that read.
std::string ReadAll(CSectorSource& source, SourceStatus& status);

// Runs chdman with arguments, its output discarded; fails the test when
// it fails.
void Chdman(const std::string& arguments);

}  // namespace torva_test
