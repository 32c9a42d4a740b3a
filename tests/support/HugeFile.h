// The two-piece file beyond 4 GiB that the huge-file tests build: a first
// piece that ends one block short of 4 GiB and a short second one, so that
// its size saturates the 32-bit record and its low bits are not zero.
#pragma once

#include <cstdint>

namespace torva_test {

constexpr uint64_t BLOCK = 2048;
constexpr uint32_t FIRST_PIECE = 0xFFFFF800u;  // 4 GiB less one block
constexpr uint32_t SECOND_PIECE = 4096 + 7;
constexpr uint64_t HUGE_SIZE = uint64_t{FIRST_PIECE} + SECOND_PIECE;

}  // namespace torva_test
