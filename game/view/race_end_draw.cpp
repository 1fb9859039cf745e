/*
 * Wraps the 2D engine for code that composes text and sprites in a memory picture. composeInto
 * redirects the engine's shared target and composeDone restores it, so the two are called as a
 * pair around the drawing.
 */
#include "game/view/race_end_draw.h"

#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/screen.h"

namespace raceend {

uint8_t* canvas() { return raceWorkBlock; }
// Tests the block first, since adding the offset to null would give a pointer that looks valid.
uint8_t* box() { return raceWorkBlock ? raceWorkBlock + BOX_OFFSET : nullptr; }

namespace {
int32_t slotOf(int32_t font) {
  if (font < 0 || font >= GAME_FONT_COUNT) return -1;
  const int32_t slot = GameFonts[font];
  // A font number leads to a slot that must also be in use; -1 makes the callers measure 0 or
  // print nothing.
  return slot >= 0 && slot < FONT_SLOTS && fontSlots[slot].inUse ? slot : -1;
}
}  // namespace

int32_t textWidth(const char* text, int32_t font) {
  const int32_t slot = slotOf(font);
  return slot < 0 ? 0 : fontTextWidth(text, slot);
}

void print(const char* text, int32_t font, int32_t x, int32_t y, uint32_t align) {
  const int32_t slot = slotOf(font);
  if (slot < 0) return;
  fontSlots[slot].alignment = align;
  fontPrint(text, slot, x, y);
  fontSlots[slot].alignment = 0;
}

void sprite(SpriteRecord* s, int32_t x, int32_t y) {
  if (!s) return;
  const SpritePos pos{x * 256, y * 256};
  gfxDrawSprite(s, &pos, nullptr);
}

void composeInto(uint8_t* pixels, int32_t pitch, int32_t height) {
  gfxSetScreen(pixels, pitch, pitch, height, 8);
  gfx2dColourTable = gameColourTable;
  gfxDirectFrameBuffer = 0;
}

void composeDone() {
  SetScreenBuffer();
  gfxDirectFrameBuffer = 1;
  // If the track's table is missing or short, the table set by composeInto stays.
  if (levelTabFile.size >= TABLE_BYTES) gfx2dColourTable = levelTabFile.data;
}

}  // namespace raceend
