#include <gtest/gtest.h>

#include "torva.h"

TEST(Exports, NothingBeforeOpen) {
  EXPECT_EQ(TORVA_CloseFile(), 0);
  EXPECT_EQ(TORVA_GetRootItem(), nullptr);
}
