/*
 * Checks the random generator: seed 1 gives a fixed opening, and seeding twice with 12345 gives
 * the same 1000 values, each from 0 to CRT_RAND_MAX.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/crt/crt.h"

TEST(CrtRand, SeedOneSequence) {
  crtSrand(1);
  for (int want : {41, 18467, 6334, 26500, 19169, 15724}) EXPECT_EQ(crtRand(), want);
}

TEST(CrtRand, ReseedingRepeatsTheSequenceAndStaysInRange) {
  crtSrand(12345);
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) {
    int v = crtRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRT_RAND_MAX);
    first.push_back(v);
  }
  crtSrand(12345);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(crtRand(), first[i]) << i;
}
