// Cells of 42 texels on a 256 x 256 sprite page, numbered as the effect sprites and the front
// end's script player use them.
#pragma once
#include <cstdint>

int32_t SpriteCellIndex(int32_t x, int32_t y, int32_t set);
