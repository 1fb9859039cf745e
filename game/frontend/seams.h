// Calls across the front end's three modules (shell and pages, menu manager and page tables,
// menu scene and script player) while some of them are not built yet. Each has its owner's name
// and a neutral result in seams.cpp; the owner's definition replaces it.
#pragma once
#include <cstdint>

struct SpriteRecord;
struct RaceSetupRecord;

#if __has_include("game/frontend/menu.h")
#include "game/frontend/menu.h"
#else
// ---- The menu manager's records (the manager's header replaces these) ----
struct MenuItemState {
  const uint8_t* picture;
  int16_t x, y;
  int16_t width, height, pitch;
  const char* text;
  int16_t textX, textY;
  int16_t font;
};

struct MenuTextField {
  MenuItemState* graphic;
  void* target;
  int16_t textX, textY;
  int16_t fontCurrent, fontOther;
  uint8_t maxLength;
  uint8_t cursorChar;
  int16_t blinkPeriod;
  int16_t kind;  // 1 entry by Enter, 2 entry by page entry, 3 key capture
  int16_t spare;
};

struct MenuItem {
  int32_t* value;
  int32_t min, max;
  MenuItemState* states;
  int16_t callback;
  int32_t callbackArg;
  MenuTextField* textField;
  int16_t selectable;
};

struct MenuPage {
  void (*update)();
  int32_t (*keyFilter)(uint8_t key, int8_t action);
  int8_t* keyMap;
  int32_t itemCount;
  MenuItem* items;
  int32_t currentItem;
};

struct MenuLinkPair { int16_t selection, node; };

struct MenuContext {
  int32_t screenWidth, screenHeight;
  MenuPage* rootPage;
  void (*const* callbacks)(int32_t, int8_t);
  int32_t callbackCount;
  uint8_t* pressedKeys;
  const uint8_t* allowedKeys;
  MenuPage* const* nodes;
  const MenuLinkPair (*links)[16];
  int32_t linkRows;
  int32_t idleHook;
  const int32_t* fonts;
  int32_t centred, scaled, keepCurrentItem;
};

struct MenuState {
  MenuPage* pageStack[16];
  int32_t selections[16];
  MenuPage* page;
  MenuPage* previousPage;
  int32_t depth;
  int32_t item;
  int32_t previousItem;
  int16_t editMode;
  int32_t pageEntered;
};

extern MenuContext menuContext;
extern MenuState menuState;
extern int8_t MenuKeyMap[256];
extern const int8_t MenuKeyMapPristine[256];
extern const char* const KeyNameTable[256];

int menuInit(MenuContext* context);
int menuUpdate();   // -1 when the player backed out of the root page
void menuDraw();
void menuExit();
void menuSetDelay(int32_t ms);
// Draws a sprite at a pixel position, scaled (1.0 = as it is).
void DrawMenuSprite(SpriteRecord* sprite, int32_t x, int32_t y, double scale = 1.0);
#endif

#if !__has_include("game/frontend/pages.h")
// ---- The page tables ----
constexpr int MENU_TEXT_ROWS = 51;
extern MenuPage** MenuPageTable;             // 25 pages of the language in use
extern MenuPage** LanguagePageTables[6];
extern MenuPage* const* MenuNodeTables[6];
extern const char* const* MenuTexts;         // entry = MenuLanguage x 51 + row
extern int32_t MenuLanguage;
extern const char* const* MenuTrackNames;    // seven per language, entry = MenuLanguage x 7 + track
void BuildMenus();
#else
#include "game/frontend/pages.h"
#endif

#if __has_include("game/frontend/scene.h")
#include "game/frontend/scene.h"
#else
// ---- The menu scene ----
extern double backdropTimer;
extern int32_t backdropCounter;
void LoadMenuScene();
int DrawMenuCar(int32_t model, int32_t yawStep, double zoom, int32_t x, int32_t y);
int StepMenuBackdrop();
void FreeMenuScene();
#endif

#if __has_include("game/frontend/script.h")
#include "game/frontend/script.h"
#else
// ---- The script player ----
int32_t scriptLoad(const uint8_t* file, const int32_t* pageTable, const uintptr_t* tables);
const uintptr_t* const* scriptBuildFrame(int32_t frame);
int32_t scriptFree();
#endif
