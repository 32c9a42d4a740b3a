// torva_mkdeep DEPTH OUT_IMAGE
//
// Writes the image of a chain of DEPTH folders "D", each holding a 4-byte
// file LEAF.TXT (see hostile/DeepImage.h).
#include <cstdlib>
#include <exception>
#include <iostream>

#include "hostile/DeepImage.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: torva_mkdeep DEPTH OUT_IMAGE\n";
    return 2;
  }
  try {
    torva_test::WriteFile(argv[2], torva_test::DeepImage(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10))));
  } catch (const std::exception& e) {
    std::cerr << "torva_mkdeep: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
