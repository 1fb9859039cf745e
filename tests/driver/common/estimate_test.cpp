// The free-memory estimate saturates at both ends, and the budget formula cannot wrap.
#include <gtest/gtest.h>

#include "driver/common/estimate.h"

namespace {

TEST(Estimate, TakeAndGiveSaturate) {
  EXPECT_EQ(estimateTake(100, 40), 60u);
  EXPECT_EQ(estimateTake(100, 100), 0u);
  EXPECT_EQ(estimateTake(100, 0x100000000ull), 0u);
  EXPECT_EQ(estimateGive(100, 40), 140u);
  EXPECT_EQ(estimateGive(0xFFFFFFF0u, 0x20), 0xFFFFFFFFu);
  EXPECT_EQ(estimateGive(1, 0x1FFFFFFFFull), 0xFFFFFFFFu);
}

TEST(Estimate, BudgetIsWorkedOutInSixtyFourBits) {
  struct Case { uint32_t end, start; bool agp; uint32_t texHeap; uint32_t want; };
  for (const Case& c : {Case{0x400000, 0x100000, false, 0xC00000, 0xE00000},
                        Case{0x400000, 0x100000, true, 0, 0x2200000},
                        Case{0x180000, 0x100000, false, 0, 0},        // below 1 MB: 0, not a wrap
                        Case{0x100000, 0x200000, false, 0, 0},        // heap start past the end
                        Case{0xFFFFFFFF, 0, false, 0xFFFFFFFF, 0xFFFFFFFF}})
    EXPECT_EQ(estimateBudget(c.end, c.start, c.agp, c.texHeap), c.want) << std::hex << c.end << " " << c.start;
}

}  // namespace
