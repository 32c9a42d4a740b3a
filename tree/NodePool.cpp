// Nodes from slabs of the heap: a million items cost no allocator header
// each, and freed nodes are used again before a new slab is taken. A node's
// handle is its slab's number and its place in it, plus one.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "tree/Node.h"

namespace {

constexpr uint32_t SLAB_SHIFT = 10;
constexpr size_t PAGE_BYTES = 4096;
// What an allocator may put in front of a block it maps by itself.
constexpr size_t ALLOCATOR_HEADER = 64;
// A slab fills whole pages but for the allocator's header: one that the
// allocator maps by itself then takes no page from the system for the last
// few bytes of a node, as 2^SLAB_SHIFT nodes and a header would.
constexpr size_t NODES_PER_SLAB =
    ((sizeof(CNode) << SLAB_SHIFT) / PAGE_BYTES * PAGE_BYTES - ALLOCATOR_HEADER) / sizeof(CNode);
constexpr size_t SLAB_BYTES = NODES_PER_SLAB * sizeof(CNode);
static_assert(NODES_PER_SLAB > 0 && NODES_PER_SLAB <= size_t{1} << SLAB_SHIFT, "a slab's places fit its handles");

struct CFreeNode {
  CFreeNode* pNext;
};

// A slab by its address, for the way from a node to its handle.
struct CSlabPlace {
  uintptr_t nStart;
  uint32_t nSlab;
};

// Plain data only, so that it needs no destructor and lives in the
// module's own memory: whatever it holds stays reachable from there.
struct CPool {
  unsigned char** ppSlabs;  // by number
  CSlabPlace* pPlaces;      // by address
  size_t nSlabs;
  size_t nCapacity;
  CFreeNode* pFree;
  size_t nCarved;
  size_t nLive;

  void Grow() {
    const size_t nCapacityNow = nCapacity ? 2 * nCapacity : 64;
    auto* ppMore = static_cast<unsigned char**>(std::realloc(ppSlabs, nCapacityNow * sizeof *ppSlabs));
    if (!ppMore) throw std::bad_alloc();
    ppSlabs = ppMore;
    auto* pMore = static_cast<CSlabPlace*>(std::realloc(pPlaces, nCapacityNow * sizeof *pPlaces));
    if (!pMore) throw std::bad_alloc();
    pPlaces = pMore;
    nCapacity = nCapacityNow;
  }

  void AddSlab() {
    if (nSlabs == nCapacity) Grow();
    if ((nSlabs + 1) << SLAB_SHIFT > 0xFFFFFFFFu) throw std::bad_alloc();
    auto* pSlab = static_cast<unsigned char*>(std::malloc(SLAB_BYTES));
    if (!pSlab) throw std::bad_alloc();
    ppSlabs[nSlabs] = pSlab;
    size_t nAt = nSlabs;
    while (nAt > 0 && pPlaces[nAt - 1].nStart > reinterpret_cast<uintptr_t>(pSlab)) {
      pPlaces[nAt] = pPlaces[nAt - 1];
      --nAt;
    }
    pPlaces[nAt] = {reinterpret_cast<uintptr_t>(pSlab), static_cast<uint32_t>(nSlabs)};
    ++nSlabs;
    nCarved = 0;
  }

  void* Take() {
    if (pFree) {
      CFreeNode* p = pFree;
      pFree = p->pNext;
      return p;
    }
    if (nSlabs == 0 || nCarved == NODES_PER_SLAB) AddSlab();
    return ppSlabs[nSlabs - 1] + sizeof(CNode) * nCarved++;
  }

  // Once the last node is gone (the image closed) the slabs go back.
  void Give(void* p) {
    auto* pNode = static_cast<CFreeNode*>(p);
    pNode->pNext = pFree;
    pFree = pNode;
    if (--nLive > 0) return;
    for (size_t n = 0; n < nSlabs; ++n) std::free(ppSlabs[n]);
    std::free(ppSlabs);
    std::free(pPlaces);
    ppSlabs = nullptr;
    pPlaces = nullptr;
    nSlabs = nCapacity = nCarved = 0;
    pFree = nullptr;
  }

  uint32_t HandleOf(uintptr_t nAddress) const {
    size_t nLow = 0, nHigh = nSlabs;
    while (nHigh - nLow > 1) {
      const size_t nMiddle = (nLow + nHigh) / 2;
      (pPlaces[nMiddle].nStart <= nAddress ? nLow : nHigh) = nMiddle;
    }
    // Nodes come only from the pool (the class's own operator new).
    if (nSlabs == 0 || nAddress < pPlaces[nLow].nStart || nAddress - pPlaces[nLow].nStart >= SLAB_BYTES)
      throw std::logic_error("a node outside the pool");
    const auto nPlace = static_cast<uint32_t>((nAddress - pPlaces[nLow].nStart) / sizeof(CNode));
    return (pPlaces[nLow].nSlab << SLAB_SHIFT | nPlace) + 1;
  }

  CNode* NodeOf(uint32_t hNode) const {
    const uint32_t nIndex = hNode - 1;
    constexpr uint32_t PLACE_MASK = (uint32_t{1} << SLAB_SHIFT) - 1;
    return reinterpret_cast<CNode*>(ppSlabs[nIndex >> SLAB_SHIFT] + sizeof(CNode) * (nIndex & PLACE_MASK));
  }
};

static_assert(sizeof(CNode) >= sizeof(CFreeNode) && sizeof(CNode) % alignof(CNode) == 0, "slab layout");
static_assert(alignof(CNode) <= alignof(std::max_align_t), "slabs from malloc hold nodes");

CPool g_pool = {nullptr, nullptr, 0, 0, nullptr, 0, 0};

}  // namespace

void* CNode::operator new(size_t /*nBytes: always one node, the class has no heirs*/) {
  void* p = g_pool.Take();
  ++g_pool.nLive;
  return p;
}

void CNode::operator delete(void* p) noexcept {
  if (p) g_pool.Give(p);
}

uint32_t CNode::HandleOf(const CNode* pNode) { return pNode ? g_pool.HandleOf(reinterpret_cast<uintptr_t>(pNode)) : 0; }

CNode* CNode::NodeOf(uint32_t hNode) { return hNode ? g_pool.NodeOf(hNode) : nullptr; }
