// Texture cells: cells of 42 texels on a 256 x 256 sprite page, numbered as the effect sprites and
// the front end's script player use them, and the 64 x 64 cells of a texture page.
#pragma once
#include <cstdint>

int32_t SpriteCellIndex(int32_t x, int32_t y, int32_t set);
// page x 16 + row x 4 + column of the 64 x 64 cell holding (u, v) on a 256 x 256 page; a
// coordinate below 0 or of 256 and above counts as 0.
int32_t scriptCellIndex(int32_t u, int32_t v, int32_t page);
