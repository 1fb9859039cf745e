#include "game/sim/sprite_cell.h"

int32_t SpriteCellIndex(int32_t x, int32_t y, int32_t set) {
  // Past the fourth column x counts as column 0 again; rows four and five have one cell each.
  int32_t column = x < 42 ? 0 : x < 84 ? 1 : x < 126 ? 2 : x < 168 ? 3 : 0;
  int32_t cell = y < 42 ? column : y < 84 ? 4 + column : y < 126 ? 8 + column : y < 168 ? 12 : y < 210 ? 13 : column;
  return static_cast<int32_t>(static_cast<int64_t>(set) * 16 + cell);
}

int32_t scriptCellIndex(int32_t u, int32_t v, int32_t page) {
  auto cell = [](int32_t c) { return c < 0 || c >= 256 ? 0 : c >> 6; };
  return page * 16 + cell(v) * 4 + cell(u);
}
