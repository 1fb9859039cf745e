// Front-end services the race calls directly: the hidden-mode flags, the back-buffer unlock and
// the texture-cell lookup of the script player.
#pragma once
#include <cstdint>

// Ten words toggled by the hidden-mode words; cleared once at program start by the game flow.
constexpr int CHEAT_FLAG_COUNT = 10;
extern int32_t CheatFlags[CHEAT_FLAG_COUNT];

// Releases the write lock of the back buffer; the card library's result.
int UnlockFrameBuffer();

// page x 16 + row x 4 + column of the 64 x 64 cell holding (u, v) on a 256 x 256 page; a
// coordinate below 0 or of 256 and above counts as 0.
int32_t scriptCellIndex(int32_t u, int32_t v, int32_t page);
