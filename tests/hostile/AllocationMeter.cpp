#include "AllocationMeter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front of it, the front as large as the
// strictest alignment so that what follows stays aligned.
constexpr std::size_t FRONT = alignof(std::max_align_t);

uint64_t g_nAllocated = 0;
uint64_t g_nLive = 0;
uint64_t g_nBase = 0;
uint64_t g_nPeak = 0;

void* Take(std::size_t nBytes) {
  auto* p = static_cast<unsigned char*>(std::malloc(nBytes + FRONT));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = nBytes;
  g_nAllocated += nBytes;
  g_nLive += nBytes;
  if (g_nLive > g_nPeak) g_nPeak = g_nLive;
  return p + FRONT;
}

void Give(void* p) noexcept {
  if (!p) return;
  auto* pFront = static_cast<unsigned char*>(p) - FRONT;
  g_nLive -= *reinterpret_cast<std::size_t*>(pFront);
  std::free(pFront);
}

}  // namespace

void* operator new(std::size_t nBytes) { return Take(nBytes); }
void* operator new[](std::size_t nBytes) { return Take(nBytes); }
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
  try {
    return Take(nBytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t nBytes, const std::nothrow_t& tag) noexcept { return operator new(nBytes, tag); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace torva_test {

void ResetAllocationCount() {
  g_nAllocated = 0;
  g_nBase = g_nLive;
  g_nPeak = g_nLive;
}

AllocationCount CountedAllocations() { return AllocationCount{g_nAllocated, g_nPeak - g_nBase}; }

}  // namespace torva_test
