/*
 * Checks SpriteCellIndex against a table of points: with four 42-texel cells to a row and sixteen
 * cells to a set, 130,100 in set 3 gives 48 + 8 + 3 = 59.
 */
#include <gtest/gtest.h>

#include "game/sim/sprite_cell.h"

TEST(SpriteCellTest, CellsOfTheFortyTwoTexelPage) {
  struct Case { int32_t x, y, set, cell; };
  for (const Case& c : {Case{100, 130, 1, 28}, Case{170, 20, 0, 0}, Case{50, 215, 2, 33}, Case{100, 170, 0, 13},
                        Case{0, 0, 0, 0}, Case{41, 41, 0, 0}, Case{42, 42, 0, 5}, Case{167, 125, 0, 11},
                        Case{-5, 300, 0, 0}, Case{130, 100, 3, 59}})
    EXPECT_EQ(SpriteCellIndex(c.x, c.y, c.set), c.cell) << c.x << "," << c.y << "," << c.set;
}
