// Neutral stand-ins for front-end parts still to come. Weak, so that the owners' definitions and
// tests' fakes take their place.
#include "game/frontend/seams.h"

#include <cstring>

#include "engine/gfx2d/display.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"

#define SEAM __attribute__((weak))

namespace {
uint8_t g_palette[768];
uint8_t g_colourTable[65536];
uint8_t g_screen[640 * 400];
bool g_built = false;

// A grey ramp and the identity table until the shell provides its own.
void buildDefaults() {
  if (g_built) return;
  g_built = true;
  for (int i = 0; i < 256; ++i) g_palette[3 * i] = g_palette[3 * i + 1] = g_palette[3 * i + 2] = uint8_t(i);
  for (int s = 0; s < 256; ++s) std::memset(g_colourTable + s * 256, s, 256);
}
}  // namespace

SEAM void PollMenuSound() {}
SEAM void FlipMenuScreen() { gfxShowFrame(&gfxScreenRecords[0]); }
SEAM const uint8_t* MenuPaletteBytes() {
  buildDefaults();
  return g_palette;
}
SEAM const uint8_t* MenuColourTableBytes() {
  buildDefaults();
  return g_colourTable;
}
SEAM uint8_t* MenuScreenPixels() { return g_screen; }
SEAM void MenuDisplaySize(int32_t* width, int32_t* height) {
  *width = 640;
  *height = 400;
}
SEAM const char* MenuLoadingText() { return "LOADING"; }

