// Neutral stand-ins for front-end parts still to come. Weak, so that the owners' definitions and
// tests' recording fakes take their place.
#include "game/frontend/seams.h"

#include <cstring>

#include "engine/gfx2d/display.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "platform/glide/glide.h"

#define SEAM __attribute__((weak))

// ---- Shell, media services and page code ----
SEAM int32_t MenuPageInput(uint8_t, int8_t) { return 0; }
SEAM void MenuPageUpdate() {}
SEAM void ConfirmQuit(int32_t, int8_t) {}
SEAM void ConfirmStartRace(int32_t, int8_t) {}
SEAM void OpenNetworkGame(int32_t, int8_t) {}
SEAM void ConfirmRestoreSettings(int32_t, int8_t) {}
SEAM void ConfirmResetGhosts(int32_t, int8_t) {}
extern SEAM MenuCallback const MenuCallbacks[5] = {ConfirmQuit, ConfirmStartRace, OpenNetworkGame,
                                            ConfirmRestoreSettings, ConfirmResetGhosts};
// No menu sound: nothing to feed.
SEAM void PollMenuSound() {}
SEAM void FlipMenuScreen() { gfxShowFrame(&gfxScreenRecords[0]); }
SEAM int32_t soundOn = 0;
// The menus' entry, frame and exit until the shell lands: nothing runs, the menus quit.
#include "game/frontend/fe_shell.h"
SEAM int MenusEnter() { return 1; }
SEAM int MenusFrame() { return 3; }
SEAM int MenusShutdown() { return 1; }

namespace {
uint8_t g_palette[768];
uint8_t g_colourTable[65536];
uint8_t g_screen[640 * 400];
bool g_built = false;

// A grey ramp and the identity table ([s * 256 + d] = s) until the shell provides its own.
void buildDefaults() {
  if (g_built) return;
  g_built = true;
  for (int i = 0; i < 256; ++i) g_palette[3 * i] = g_palette[3 * i + 1] = g_palette[3 * i + 2] = uint8_t(i);
  for (int s = 0; s < 256; ++s) std::memset(g_colourTable + s * 256, s, 256);
}
struct DefaultTables {
  DefaultTables() { buildDefaults(); }
} g_defaults;
}  // namespace
SEAM const uint8_t* MenuColourTable = g_colourTable;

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
