// Helpers for volume tests: images in every container with noisy bytes
// around the user data, and path tables laid out for the reader's stream.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "support/Containers.h"
#include "support/ImageWriter.h"

namespace torva_test {

inline void PrintTo(Container kind, std::ostream* pOut) { *pOut << NameOf(kind); }

// User-data bytes per block of the container as the reader takes them.
uint32_t DataSizeOf(Container kind);

// Wrap() with every header byte (but sector 0's) and every tail byte set
// to 0xEE, so that a reader that takes them as user data goes wrong.
std::string WrapNoisy(const std::string& plain, Container kind);

// Writes a byte stream into the user data of consecutive blocks, nData
// bytes of it per block (2324 for Form 2 sectors).
void PutStream(std::string& wrapped, Container kind, uint32_t nBlock, const std::string& stream);

// Writes the image twice: first to learn where its directories land, then
// with the type L path table that makeTable builds from that placement
// (written behind everything else).
std::string WriteWithPathTable(IsoImage image, bool bJoliet,
                               const std::function<std::string(const IsoPlacement&)>& makeTable,
                               IsoPlacement* pPlacement = nullptr);

}  // namespace torva_test
