// The cache of decoded blocks: 16 blocks, or 1 MiB of them, and the block
// used longest ago is the one that goes.
#include <gtest/gtest.h>

#include "image/BlockedSource.h"

namespace {

void Put(CBlockCache& cache, uint64_t nBlock) {
  cache.Claim(nBlock)[0] = static_cast<unsigned char>(nBlock);
  cache.Keep(nBlock);
}

TEST(BlockCache, HoldsSixteenLargeBlocksAndDropsTheOneUsedLongestAgo) {
  CBlockCache cache(1u << 20);
  for (uint64_t n = 0; n < 16; ++n) Put(cache, n);
  ASSERT_TRUE(cache.Find(0));
  Put(cache, 16);
  EXPECT_TRUE(cache.Find(0));
  EXPECT_FALSE(cache.Find(1));
  ASSERT_TRUE(cache.Find(16));
  EXPECT_EQ(cache.Find(16)[0], 16);
}

TEST(BlockCache, HoldsOneMebibyteOfSmallBlocks) {
  CBlockCache cache(2048);
  for (uint64_t n = 0; n <= 512; ++n) Put(cache, n);
  EXPECT_FALSE(cache.Find(0));
  EXPECT_TRUE(cache.Find(1));
  EXPECT_TRUE(cache.Find(512));
}

TEST(BlockCache, AClaimNotKeptHoldsNothing) {
  CBlockCache cache(4096);
  Put(cache, 7);
  cache.Claim(8);
  EXPECT_FALSE(cache.Find(8));
  EXPECT_TRUE(cache.Find(7));
}

}  // namespace
