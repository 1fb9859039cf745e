/*
 * Tests the grouped allocator: group creation and naming, growth of its bookkeeping, reuse of
 * freed entries, and refusal of wrong groups or pointers. Blocks belong to a group and are
 * recorded in tables, which are gathered in pages, so several tests count those instead of looking
 * at addresses. The fixture starts from a fresh memInit, which provides group 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/mem.h"

namespace {
struct MemTest : ::testing::Test {
  void SetUp() override {
    memFreeAll();
    memInit();
  }
  void TearDown() override { memFreeAll(); }
};
}  // namespace

TEST_F(MemTest, NamesAreCutTo63) {
  MemGroupId g = memCreateGroup(std::string(70, 'x').c_str());
  ASSERT_GE(g, 1);
  EXPECT_EQ(std::string(memGroupName(g)), std::string(63, 'x'));
  EXPECT_STREQ(memGroupName(memCreateGroup(nullptr)), "");
}

TEST_F(MemTest, GroupTableFullAndReuse) {
  // Group 0 already exists, so new groups start at 1.
  for (int i = 1; i < MEM_GROUPS; ++i) ASSERT_EQ(memCreateGroup(nullptr), i);
  EXPECT_EQ(memCreateGroup("more"), -1);
  memFreeGroup(5);
  EXPECT_EQ(memCreateGroup(nullptr), 5);
}

TEST_F(MemTest, TablesAndPagesGrowAtTheirBoundaries) {
  MemGroupId g = memCreateGroup("grow");
  struct Step { int blocks; int pages; int tablesInLastPage; };
  int made = 0;
  // A table holds 16 blocks, a page 64 tables (1024 blocks) and a group 64 pages (65536 blocks).
  // Block 17 opens a second table, and block 1025 a second page with one table. The block numbers
  // are running totals, as the group keeps filling from step to step.
  for (const Step& s : {Step{16, 1, 1}, Step{17, 1, 2}, Step{1024, 1, 64}, Step{1025, 2, 1},
                        Step{65536, 64, 64}}) {
    for (; made < s.blocks; ++made) ASSERT_NE(memAlloc(g, 4), nullptr) << made;
    EXPECT_EQ(memPageCount(g), s.pages) << s.blocks;
    EXPECT_EQ(memTableCount(g, s.pages - 1), s.tablesInLastPage) << s.blocks;
  }
  EXPECT_EQ(memAlloc(g, 4), nullptr);  // block 65537
  EXPECT_EQ(memLiveBlocks(g), 65536u);
}

TEST_F(MemTest, FirstFreeEntryIsReused) {
  MemGroupId g = memCreateGroup(nullptr);
  std::vector<void*> b;
  for (int i = 0; i < 16; ++i) b.push_back(memAlloc(g, 8));
  // Sixteen blocks fill the first table, so without reuse of this entry the next allocation would
  // need a second one.
  ASSERT_EQ(memFree(g, b[0]), 1);
  void* again = memAlloc(g, 8);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(memTableCount(g, 0), 1);  // no second table
  EXPECT_EQ(memBlockSize(g, again), 8u);
}

TEST_F(MemTest, FreeRefusesForeignAndDoubleFrees) {
  MemGroupId a = memCreateGroup(nullptr), b = memCreateGroup(nullptr);
  void* p = memAlloc(a, 10);
  EXPECT_EQ(memFree(b, p), 0);
  EXPECT_EQ(memLiveBlocks(a), 1u);
  EXPECT_EQ(memFree(a, p), 1);
  EXPECT_EQ(memFree(a, p), 0);
}

TEST_F(MemTest, InvalidGroupsAreRefused) {
  for (MemGroupId g : {-1, 256, 77}) {
    EXPECT_EQ(memAlloc(g, 4), nullptr) << g;
    EXPECT_EQ(memCalloc(g, 4), nullptr) << g;
    // The pointer is made up, so the group must be refused before the pointer is ever followed.
    EXPECT_EQ(memFree(g, reinterpret_cast<void*>(16)), 0) << g;
    EXPECT_EQ(memFreeGroup(g), 1) << g;
  }
}

TEST_F(MemTest, CallocZeroesOddSizesAndSizeZeroIsTracked) {
  MemGroupId g = memCreateGroup(nullptr);
  // The odd sizes would expose a clear that works in whole words and leaves the last bytes
  // untouched.
  for (uint32_t n : {1u, 3u, 5u, 4097u}) {
    auto* p = static_cast<unsigned char*>(memCalloc(g, n));
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << n;
  }
  void* z = memAlloc(g, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(memBlockSize(g, z), 1u);  // live, so it cannot be handed out twice
  EXPECT_NE(memAlloc(g, 0), z);
  EXPECT_EQ(memFree(g, z), 1);
}

TEST_F(MemTest, FreeAllIncludesDefault) {
  memAlloc(0, 100);
  memFreeAll();
  EXPECT_FALSE(memGroupExists(0));
  EXPECT_EQ(memAlloc(0, 4), nullptr);
}
