// Drawing helpers the pause menu, the confirm box and the results pages share: the game fonts by
// number, 8-bit canvases as the 2D target, sprites at whole pixels.
#pragma once
#include <cstdint>

#include "engine/gfx2d/sprite.h"

namespace raceend {

constexpr uint32_t CANVAS_BYTES = 320 * 480;     // the results canvas at the start of the work block
constexpr uint32_t BOX_OFFSET = CANVAS_BYTES;    // the pause and confirm boxes after it
uint8_t* canvas();  // null outside a race
uint8_t* box();

// Game font k's width of a text (0 for a font that is not loaded) and a print with the given
// alignment (0 left, 1 centred), set back to left afterwards.
int32_t textWidth(const char* text, int32_t font);
void print(const char* text, int32_t font, int32_t x, int32_t y, uint32_t align = 0);
// A sprite at whole pixels (24.8 underneath); nothing for a null sprite.
void sprite(SpriteRecord* s, int32_t x, int32_t y);
// 2D target := an 8-bit picture of the given pitch and height, the identity colour table, direct
// frame-buffer drawing off.
void composeInto(uint8_t* pixels, int32_t pitch, int32_t height);
// Back to the race: the overlay as the 2D target, direct drawing on, the track's colour table.
void composeDone();

}  // namespace raceend
