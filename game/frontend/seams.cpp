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

SEAM const char* MenuLoadingText() { return "LOADING"; }

// ---- Menu manager and pages: no pages, so nothing is handled, drawn or left ----
SEAM MenuContext menuContext = {};
SEAM MenuState menuState = {};
SEAM int8_t MenuKeyMap[256] = {};
extern SEAM const int8_t MenuKeyMapPristine[256] = {};
extern SEAM const int8_t MenuDefaultKeyMap[256] = {};
extern SEAM const char* const KeyNameTable[256] = {};
SEAM int menuInit() { return 1; }
SEAM int menuUpdate() { return 1; }
SEAM int menuDraw() { return 1; }
SEAM int menuExit() { return 1; }
SEAM int menuSetDelay(int32_t) { return 1; }
SEAM void DrawMenuSprite(SpriteRecord*, int32_t, int32_t) {}
SEAM void DrawMenuSprite(SpriteRecord*, int32_t, int32_t, float) {}
SEAM MenuPage* MenuPageTable[MENU_PAGE_SLOTS] = {};
SEAM MenuPage* LanguagePageTables[MENU_LANGUAGES][MENU_PAGE_SLOTS] = {};
SEAM MenuPage* MenuNodeTable[MENU_LANGUAGES][MENU_NODES] = {};
extern SEAM const char* const MenuTexts[MENU_LANGUAGES * MENU_TEXT_ROWS] = {};
extern SEAM const char* const MenuTrackNames[8] = {};
SEAM int32_t MenuLanguage = MENU_FRENCH;
SEAM MenuPage* BuildMenus() { return nullptr; }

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
