// Draw attributes of the 64 x 64 texture cells: low byte the cell's draw kind, high byte a sprite
// alpha. One row of 16 cells per texture set (object kind), indexed set x 16 + cell.
#pragma once
#include <cstdint>

constexpr int CELL_ATTRIBUTE_SETS = 16;
constexpr int CELLS_PER_PAGE = 16;
extern const uint16_t CellAttributeTable[CELL_ATTRIBUTE_SETS * CELLS_PER_PAGE];
