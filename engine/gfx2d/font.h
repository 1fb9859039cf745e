// Bitmap fonts: QFT files loaded into 30 slots, one sprite per glyph, measured and printed left,
// centred or right with a fixed cell advance or proportional widths. The game sets a slot's
// alignment, proportional flag and spacing directly before it prints; loading keeps them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/gfx2d/sprite.h"

constexpr int FONT_SLOTS = 30;
constexpr int FONT_GLYPHS = 224;  // codes 32..255

constexpr uint32_t
  FONT_ERR_READ = 1000,         // the font file cannot be read
  FONT_ERR_STARTED = 1010,      // fontInit when already started
  FONT_ERR_NOT_STARTED = 1020,  // fontExit when not started
  FONT_ERR_NO_SLOT = 1030,      // every slot in use
  FONT_ERR_SLOT = 1040,         // slot number outside 0..29, or the slot is not in use
  FONT_ERR_MAGIC = 1050,
  FONT_ERR_VERSION = 1060;

struct FontSlot {
  uint32_t inUse;
  uint32_t alignment;     // 0 left, 1 centred on x, 2 right-aligned at x
  uint32_t disabled;      // while non-zero, measuring and printing return 2
  uint32_t proportional;  // 0 fixed cell advance
  int32_t spacing;        // pixels after each glyph
  uint32_t spare;
  uint16_t headerWord;
  int16_t cellWidth;
  int16_t height;
  uint8_t glyphPresent[FONT_GLYPHS];
  SpriteRecord* glyphSprites[FONT_GLYPHS];  // null when absent, or when the pool was empty
  int16_t glyphWidths[FONT_GLYPHS];
};

extern FontSlot fontSlots[FONT_SLOTS];

int fontInit();
int fontExit();
// A QFT image of `size` bytes in memory (the pixels are copied). The slot, or -1 with
// engineLastError 1050, 1060, 1000 (shorter than its header) or 1030.
int fontLoadMem(const void* image, int32_t unused, size_t size);
// The slot, or -1 with engineLastError 1000 when the file cannot be read.
int fontLoad(const char* path, int32_t word);
// 1 (a free slot stays free); 1040 for a slot number outside 0..29.
int fontUnload(int slot);
// Width in pixels; 2 for a disabled slot; 0 with engineLastError 1040 for a bad slot.
int fontTextWidth(const char* text, int slot);
// Draws with the top at y. 1; 2 when disabled; 1040 for a bad slot.
int fontPrint(const char* text, int slot, int x, int y);
