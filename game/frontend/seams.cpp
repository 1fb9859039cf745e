// Neutral stand-ins for the menu manager, the page tables, the menu scene and the script player
// while they are not built. Weak, so that the real ones (and tests' fakes) take their place.
#include "game/frontend/seams.h"

#include "engine/gfx2d/display.h"
#include "platform/glide/glide.h"

#define SEAM __attribute__((weak))

// ---- Menu manager: no pages, so nothing is handled, drawn or left ----
SEAM MenuContext menuContext = {};
SEAM MenuState menuState = {};
SEAM int8_t MenuKeyMap[256] = {};
SEAM extern const int8_t MenuKeyMapPristine[256] = {};
SEAM extern const char* const KeyNameTable[256] = {};
SEAM int menuInit(MenuContext*) { return 1; }
SEAM int menuUpdate() { return 0; }
SEAM void menuDraw() {}
SEAM void menuExit() {}
SEAM void menuSetDelay(int32_t) {}
SEAM void DrawMenuSprite(SpriteRecord*, int32_t, int32_t, double) {}

// ---- Page tables: none built; the front end reads no page and no text ----
SEAM MenuPage** MenuPageTable = nullptr;
SEAM MenuPage** LanguagePageTables[6] = {};
SEAM MenuPage* const* MenuNodeTables[6] = {};
SEAM const char* const* MenuTexts = nullptr;
SEAM int32_t MenuLanguage = 5;
SEAM const char* const* MenuTrackNames = nullptr;
SEAM void BuildMenus() {}

// ---- Menu scene: no cars; the backdrop is a clear to colour 0 ----
SEAM double backdropTimer = 0.0;
SEAM int32_t backdropCounter = 0;
SEAM void LoadMenuScene() { backdropTimer = 0.0; }
SEAM int DrawMenuCar(int32_t, int32_t, double, int32_t, int32_t) { return 1; }
SEAM int StepMenuBackdrop() {
  grBufferClear(PaletteRgb32[0] | 0xFF000000u, 255, 0);
  return 1;
}
SEAM void FreeMenuScene() {}

// ---- Script player: nothing loaded ----
SEAM int32_t scriptLoad(const uint8_t*, const int32_t*, const uintptr_t*) { return -1; }
SEAM const uintptr_t* const* scriptBuildFrame(int32_t) { return nullptr; }
SEAM int32_t scriptFree() { return 1; }

// ---- The shell's page code, for the manager's tests until the real ones link ----
#include "game/frontend/fe_state.h"
SEAM int32_t MenuPageInput(uint8_t, int8_t) { return 0; }
SEAM void MenuPageUpdate() {}
SEAM void ConfirmQuit(int32_t, int8_t) {}
SEAM void ConfirmStartRace(int32_t, int8_t) {}
SEAM void OpenNetworkGame(int32_t, int8_t) {}
SEAM void ConfirmRestoreSettings(int32_t, int8_t) {}
SEAM void ConfirmResetGhosts(int32_t, int8_t) {}
SEAM extern MenuCallback const MenuCallbacks[5] = {ConfirmQuit, ConfirmStartRace, OpenNetworkGame,
                                                  ConfirmRestoreSettings, ConfirmResetGhosts};
SEAM void PollMenuSound() {}
SEAM void FlipMenuScreen() {}
SEAM int MenusEnter() { return 1; }
SEAM int MenusFrame() { return 1; }
SEAM int MenusShutdown() { return 1; }
