/*
 * Turns a QFT image in memory into a slot of glyph sprites, then measures and prints text by
 * walking the string and adding one advance per character. Loading starts the module on demand,
 * which registers an exit handler that unloads the slots still in use. Printing finds its left
 * edge from the measured width, so both loops must add the same advances.
 */
#include "engine/gfx2d/font.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/ops2d.h"

FontSlot fontSlots[FONT_SLOTS];

namespace {

// The 224 two-byte widths at offset 1676 end here: 1676 + 448 = 2124. Glyph offsets in the file
// count from this point.
constexpr uint32_t kQftHeaderBytes = 2124;  // the glyph pixels start here

struct FontModule {
  int32_t started = 0;
  ExitHandlerId exitId = -1;
};
FontModule g_font;

void fontExitHandler(int32_t) { fontExit(); }

uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t readI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

bool slotUsable(int slot) { return slot >= 0 && slot < FONT_SLOTS && fontSlots[slot].inUse; }

// Advance of a space that has no glyph in proportional mode.
int proportionalSpace(const FontSlot& f) {
  // The factor 0.00390625 is 1/256 and cancels the 256, leaving 35% of the cell width rounded
  // down: a cell of 10 gives 3.
  return static_cast<int>(f.cellWidth * 256 * 0.35 * 0.00390625);
}

// The spacing after the last glyph counts too: two glyphs in a fixed cell of 8 with spacing 1 give
// 18. Codes below 32 and missing glyphs other than the space add nothing.
int measure(const FontSlot& f, const char* text) {
  int w = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c < 32) continue;
    const int i = *c - 32;
    if (!f.proportional) {
      if (f.glyphPresent[i] || *c == ' ') w += f.cellWidth + f.spacing;
    } else if (f.glyphPresent[i]) {
      w += f.glyphWidths[i] + f.spacing;
    } else if (*c == ' ') {
      w += proportionalSpace(f);
    }
  }
  return w;
}

void drawGlyph(const FontSlot& f, int i, int x, int y) {
  // A glyph whose sprite could not be made is skipped; the pen still advances.
  if (!f.glyphSprites[i]) return;
  SpritePos pos{x * 256, y * 256};
  gfxDrawSprite(f.glyphSprites[i], &pos, nullptr);
}

// Sprites are released through a null descriptor. Alignment, spacing and the other settings stay,
// so the next font in this slot inherits them.
void unloadSlot(FontSlot& f) {
  f.inUse = 0;
  for (int i = 0; i < FONT_GLYPHS; ++i) {
    if (f.glyphPresent[i] && f.glyphSprites[i]) gfxSpriteCreate(nullptr, f.glyphSprites[i]);
    f.glyphPresent[i] = 0;
    f.glyphSprites[i] = nullptr;
  }
}

int fail(uint32_t err) {
  engineLastError = err;
  return -1;
}

}  // namespace

int fontInit() {
  if (g_font.started) {
    engineLastError = FONT_ERR_STARTED;
    return FONT_ERR_STARTED;
  }
  g_font.started = 1;
  g_font.exitId = exitNextId();
  exitPendingRecord = {"fontExit()", fontExitHandler, 0};
  exitRegister(g_font.exitId);
  // Slot settings written before the module starts are lost here, also when the first load starts
  // it.
  for (FontSlot& f : fontSlots) {
    f = FontSlot{};
    f.spacing = 1;
    f.spare = 1;
  }
  return 1;
}

int fontExit() {
  if (!g_font.started) {
    engineLastError = FONT_ERR_NOT_STARTED;
    return FONT_ERR_NOT_STARTED;
  }
  exitUnregister(g_font.exitId);
  g_font.started = 0;
  for (FontSlot& f : fontSlots)
    if (f.inUse) unloadSlot(f);
  return 1;
}

int fontLoadMem(const void* image, int32_t, size_t size) {
  if (!g_font.started) fontInit();
  const auto* file = static_cast<const uint8_t*>(image);
  // Each size test precedes the reads it covers. Four bytes are compared, so a zero must follow
  // the letters QFT.
  if (!file || size < 4 || std::memcmp(file, "QFT", 4) != 0) return fail(FONT_ERR_MAGIC);
  if (size < 6 || (file[4] | file[5] << 8) != 100) return fail(FONT_ERR_VERSION);
  if (size < kQftHeaderBytes) return fail(FONT_ERR_READ);
  int slot = 0;
  while (slot < FONT_SLOTS && fontSlots[slot].inUse) ++slot;
  if (slot == FONT_SLOTS) return fail(FONT_ERR_NO_SLOT);

  FontSlot& f = fontSlots[slot];
  f.headerWord = static_cast<uint16_t>(file[6] | file[7] << 8);
  f.cellWidth = readI16(file + 8);
  f.height = readI16(file + 10);
  for (int i = 0; i < FONT_GLYPHS; ++i) f.glyphWidths[i] = readI16(file + 1676 + 2 * i);
  for (int i = 0; i < FONT_GLYPHS; ++i) {
    f.glyphPresent[i] = 0;
    f.glyphSprites[i] = nullptr;
    const uint32_t offset = readU32(file + 12 + 4 * i);
    if (offset == 0xFFFFFFFFu) continue;
    // Glyphs are checked against the file: sizes outside 1..256 or pixels past its end are skipped.
    const int32_t w = f.glyphWidths[i], h = f.height;
    if (w < 1 || w > 256 || h < 1 || h > 256) continue;
    // Summed in 64 bits so that a huge offset cannot wrap: 0xFFFFFFF0 with a 16 x 16 glyph would
    // come to 2364 in 32 bits and could pass.
    const uint64_t end = uint64_t{kQftHeaderBytes} + offset + uint64_t(w) * uint64_t(h);
    if (end > size) continue;
    SpriteDesc d{nullptr, w, h, 0, file + kQftHeaderBytes + offset, w, 0, 0};
    f.glyphPresent[i] = 1;
    f.glyphSprites[i] = gfxSpriteCreate(&d, nullptr);
  }
  f.inUse = 1;
  return slot;
}

int fontLoad(const char* path, int32_t word) {
  void* block = path ? fileLoad(path) : nullptr;
  if (!block) return fail(FONT_ERR_READ);
  const int slot = fontLoadMem(block, word, memBlockSize(MEM_DEFAULT_GROUP, block));
  // The sprites hold their own pixels, so the block is freed at once, whether or not the load
  // succeeded.
  memFree(MEM_DEFAULT_GROUP, block);
  return slot;
}

int fontUnload(int slot) {
  if (slot < 0 || slot >= FONT_SLOTS) {
    engineLastError = FONT_ERR_SLOT;
    return FONT_ERR_SLOT;
  }
  // A free slot has no glyph marked present: unloading it again frees nothing.
  unloadSlot(fontSlots[slot]);
  return 1;
}

int fontTextWidth(const char* text, int slot) {
  if (!slotUsable(slot)) {
    engineLastError = FONT_ERR_SLOT;
    return 0;
  }
  const FontSlot& f = fontSlots[slot];
  if (f.disabled) return 2;
  return text ? measure(f, text) : 0;
}

int fontPrint(const char* text, int slot, int x, int y) {
  if (!slotUsable(slot)) return FONT_ERR_SLOT;
  const FontSlot& f = fontSlots[slot];
  if (f.disabled) return 2;
  if (!text) return 1;
  int pen = x;
  // With a width of 40 and x at 100, centred text starts at 80 and right-aligned text at 60.
  if (f.alignment == 1) pen = x - measure(f, text) / 2;
  else if (f.alignment == 2) pen = x - measure(f, text);
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c < 32) continue;
    const int i = *c - 32;
    if (!f.proportional) {
      if (f.glyphPresent[i]) {
        // Centres the glyph in its cell: a width of 9 in a cell of 16 starts 3 pixels in.
        drawGlyph(f, i, pen + (f.cellWidth - f.glyphWidths[i]) / 2, y);
        pen += f.cellWidth + f.spacing;
      } else if (*c == ' ') {
        pen += f.cellWidth + f.spacing;
      }
    } else if (f.glyphPresent[i]) {
      drawGlyph(f, i, pen, y);
      pen += f.glyphWidths[i] + f.spacing;
    } else if (*c == ' ') {
      pen += proportionalSpace(f);
    }
  }
  return 1;
}
