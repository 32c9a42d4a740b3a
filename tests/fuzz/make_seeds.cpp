// make_seeds OUT_DIR IMAGE...: writes every image wrapped in every container
// kind into OUT_DIR, as NAME.KIND, the seed corpus of the fuzz targets.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/Containers.h"

namespace fs = std::filesystem;
using namespace torva_test;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_seeds OUT_DIR IMAGE...\n";
    return 2;
  }
  const fs::path outDir = argv[1];
  fs::create_directories(outDir);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
      std::cerr << "make_seeds: cannot read " << argv[i] << "\n";
      return 1;
    }
    for (Container kind : ALL_CONTAINERS) {
      const fs::path out = outDir / (fs::path(argv[i]).stem().string() + "." + NameOf(kind));
      std::ofstream(out, std::ios::binary) << Wrap(bytes.str(), kind);
    }
  }
  return 0;
}
