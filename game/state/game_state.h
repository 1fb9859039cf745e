// The game's own globals, kept for the whole run (the race's are in race_state.h), each with the
// one who writes it: the application clock, the hidden-mode flags, the 8-bit screen and the
// pictures and fonts the start-up loads.
#pragma once
#include <cstdint>

#include "engine/gfx2d/sprite.h"

constexpr int CHEAT_FLAG_COUNT = 10;
constexpr int SCREEN_BUFFER_WIDTH = 640, SCREEN_BUFFER_HEIGHT = 480;
constexpr uint32_t PIC_HEADER_BYTES = 846;  // the header of a .pic file image
constexpr int GAME_FONT_COUNT = 8;

// The 8-bit screen: a picture, not state, so it stays out of GameState.
extern uint8_t overlayBuffer[SCREEN_BUFFER_WIDTH * SCREEN_BUFFER_HEIGHT];

// The system sprites' rectangles (x, y, width, height) in n_Sysgfx.pic.
struct SpriteRect { int32_t x, y, width, height; };
extern const SpriteRect SystemSpriteRects[5];

// The game's globals in one record, so that a test puts them back at once (gameState = GameState{});
// the code uses them by the names below.
struct GameState {
  // Milliseconds of active time, sampled by the shell before every game call: the one clock the
  // game reads.
  uint32_t appClock = 0;
  // 1 while the window is rebuilt (the shell, the front end's network dialog): WM_DESTROY then ends
  // nothing.
  int32_t appReopening = 0;

  // Ten words toggled by the front end's hidden-mode words; cleared once at program start by the
  // game's start-up.
  int32_t CheatFlags[CHEAT_FLAG_COUNT] = {};

  // Game-wide resources, set up by the game's start-up and kept for the run.
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t gameMemGroup = -1;
  // The identity combination table: entry [k * 256 + i] = k; published as gfx2dColourTable.
  const uint8_t* gameColourTable = nullptr;
  // File images: n_Sysgfx.pic (256-pixel rows), n_Sysg_2.pic (242-pixel rows), SYS.COL.
  uint8_t* SystemPicture = nullptr;
  uint8_t* SystemPicture2 = nullptr;
  uint8_t* SystemPalette = nullptr;
  SpriteRecord* CornerSprites[4] = {};
  SpriteRecord* SystemBigSprite = nullptr;  // the 61 x 58 sprite
  int32_t GameFonts[GAME_FONT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
  const SpriteRect* currentSpriteRects = nullptr;  // the rectangles the system sprites are cut by
};
extern GameState gameState;
inline auto& appClock = gameState.appClock;
inline auto& appReopening = gameState.appReopening;
inline auto& CheatFlags = gameState.CheatFlags;
inline auto& screenWidth = gameState.screenWidth;
inline auto& screenHeight = gameState.screenHeight;
inline auto& gameMemGroup = gameState.gameMemGroup;
inline auto& gameColourTable = gameState.gameColourTable;
inline auto& SystemPicture = gameState.SystemPicture;
inline auto& SystemPicture2 = gameState.SystemPicture2;
inline auto& SystemPalette = gameState.SystemPalette;
inline auto& CornerSprites = gameState.CornerSprites;
inline auto& SystemBigSprite = gameState.SystemBigSprite;
inline auto& GameFonts = gameState.GameFonts;
inline auto& currentSpriteRects = gameState.currentSpriteRects;
