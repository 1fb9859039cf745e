// The game's own globals, kept for the whole run (the race's are in race_state.h), each with the
// one who writes it: the application clock, the hidden-mode flags, the 8-bit screen and the
// pictures and fonts the start-up loads.
#pragma once
#include <cstdint>

#include "engine/gfx2d/sprite.h"

// Milliseconds of active time, sampled by the shell before every game call: the one clock the
// game reads.
extern uint32_t appClock;
// 1 while the window is rebuilt (the shell, the front end's network dialog): WM_DESTROY then ends
// nothing.
extern int32_t appReopening;

// Ten words toggled by the front end's hidden-mode words; cleared once at program start by the
// game's start-up.
constexpr int CHEAT_FLAG_COUNT = 10;
extern int32_t CheatFlags[CHEAT_FLAG_COUNT];

// Game-wide resources, set up by the game's start-up and kept for the run.
constexpr int SCREEN_BUFFER_WIDTH = 640, SCREEN_BUFFER_HEIGHT = 480;
extern uint8_t overlayBuffer[SCREEN_BUFFER_WIDTH * SCREEN_BUFFER_HEIGHT];  // the 8-bit screen
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t gameMemGroup;
// The identity combination table: entry [k * 256 + i] = k; published as gfx2dColourTable.
extern const uint8_t* gameColourTable;
// File images: n_Sysgfx.pic (256-pixel rows), n_Sysg_2.pic (242-pixel rows), SYS.COL.
constexpr uint32_t PIC_HEADER_BYTES = 846;
extern uint8_t* SystemPicture;
extern uint8_t* SystemPicture2;
extern uint8_t* SystemPalette;
extern SpriteRecord* CornerSprites[4];
extern SpriteRecord* SystemBigSprite;  // the 61 x 58 sprite
constexpr int GAME_FONT_COUNT = 8;
extern int32_t GameFonts[GAME_FONT_COUNT];

// The system sprites' rectangles (x, y, width, height) in n_Sysgfx.pic.
struct SpriteRect { int32_t x, y, width, height; };
extern const SpriteRect SystemSpriteRects[5];
extern const SpriteRect* currentSpriteRects;
