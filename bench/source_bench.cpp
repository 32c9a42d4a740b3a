// torva_source_bench IMAGE [WORKERS [UNITS]]
//
// Decodes every unit of a CHD, CSO, ZSO or ECM image from the first to the
// last, UNITS at a read (1 unless told: a CD image's file copy reads a
// frame at a time), with WORKERS threads decoding ahead (the default
// unless told; 0 decodes on the reader's thread alone). Prints the seconds
// it took, hashing included, and a hash of the bytes, which must not
// depend on WORKERS.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteInputs.h"
#include "image/ChdSource.h"
#include "image/CsoSource.h"
#include "image/EcmSource.h"

namespace {

template <typename Source>
std::unique_ptr<CBlockedSource> Open(const char* pszPath) {
  auto pInput = std::make_unique<CFileInput>();
  if (!pInput->Open(pszPath)) return nullptr;
  std::unique_ptr<Source> pSource;
  if (Source::Open(std::move(pInput), pSource) != SourceStatus::ok) return nullptr;
  return pSource;
}

std::unique_ptr<CBlockedSource> OpenAny(const char* pszPath) {
  char signature[8] = {};
  if (FILE* pFile = std::fopen(pszPath, "rb")) {
    if (std::fread(signature, 1, sizeof signature, pFile) != sizeof signature) signature[0] = 0;
    std::fclose(pFile);
  }
  if (std::memcmp(signature, "MComprHD", 8) == 0) return Open<CChdSource>(pszPath);
  if (std::memcmp(signature, "CISO", 4) == 0 || std::memcmp(signature, "ZISO", 4) == 0)
    return Open<CCsoSource>(pszPath);
  if (std::memcmp(signature, "ECM", 4) == 0) return Open<CEcmSource>(pszPath);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: torva_source_bench IMAGE [WORKERS [UNITS]]\n");
    return 2;
  }
  const auto pSource = OpenAny(argv[1]);
  if (!pSource) {
    std::fprintf(stderr, "torva_source_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  if (argc > 2) pSource->SetReadAheadWorkers(static_cast<unsigned>(std::atoi(argv[2])));
  const uint32_t nRun = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1;
  std::vector<unsigned char> buffer(uint64_t{nRun} * pSource->UnitSize());
  uint64_t nHash = 1469598103934665603u;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t n = 0; n < pSource->UnitCount(); n += nRun) {
    const CSourceRead read = pSource->Read(n, nRun, buffer.data());
    if (read.status != SourceStatus::ok && n + read.nUnits < pSource->UnitCount()) {
      std::fprintf(stderr, "torva_source_bench: unit %llu does not decode\n",
                   static_cast<unsigned long long>(n + read.nUnits));
      return 1;
    }
    for (uint64_t i = 0; i + 8 <= uint64_t{read.nUnits} * pSource->UnitSize(); i += 8) {
      uint64_t nWord;
      std::memcpy(&nWord, &buffer[i], sizeof nWord);
      nHash = (nHash ^ nWord) * 1099511628211u;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f s, hash %016llx\n", elapsed.count(), static_cast<unsigned long long>(nHash));
  return 0;
}
