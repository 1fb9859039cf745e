// Neutral stand-ins for front-end parts still to come. Weak, so that the owners' definitions and
// tests' recording fakes take their place.
#include "game/frontend/seams.h"

#include <cstring>

#include "engine/gfx2d/display.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "platform/glide/glide.h"

#define SEAM __attribute__((weak))

// The shell, its media services and the page code are built (fe_shell, media, page_input,
// page_draw): a weak copy here would keep theirs out of the link.
// The menu manager and the pages are built (menu, menu_tables, pages, menu_texts).

// ---- The scene and the script player: no cars, no backdrop animation ----
SEAM double backdropTimer = 0;
SEAM int32_t backdropEntry = 0;
SEAM int32_t backdropCounter = 0;
SEAM void LoadMenuScene() {}
SEAM int DrawMenuCar(int32_t, int32_t, double, int32_t, int32_t) { return 0; }
// The backdrop is a clear to colour 0.
SEAM int StepMenuBackdrop() {
  PollMenuSound();
  grBufferClear(PaletteRgb32[0] | 0xFF000000u, 255, 0);
  return 0;
}
SEAM void FreeMenuScene() {}
SEAM int32_t scriptLoad(const uint8_t*, size_t, const int32_t*, size_t, const DrawWord*) { return -1; }
SEAM DrawList scriptBuildFrame(int32_t) { return nullptr; }
SEAM int scriptFree() { return 1; }
