// The game's life cycle as the shell calls it: start-up (data check, video mode, log, system
// pictures and fonts, panels, joysticks, CD), one game frame per call (front end, the three load
// frames, race frames, leaving) and shut-down.
#pragma once
#include <cstdint>

#include "engine/gfx2d/sprite.h"

int GameInit();   // 1
int GameFrame();  // 0; sets AppState to 2 when the program is to end
int GameExit();   // 0
// The player closes the window (or the frame limit ends the run): the menus are left as their
// quit confirmation leaves them, a race as the pause menu's quit does (its record written), and
// AppState becomes 2 so that the next shell call shuts the program down. Nothing once the program
// is ending.
void GameQuitNow();

int GameStartup();
void LoadSystemGraphics();
void CdRefreshAndEnterMenus();
int SetRaceVideoMode();
void SetScreenBuffer();
void RaceNetworkNotices();
void GameShutdown();

// Frames to run before ending as if the player had quit (0 = no limit). Set by main().
extern int gameFrameLimit;
// Frames run since GameInit (tests).
extern int gameFramesRun;

constexpr double GAME_VERSION = 6.53;

// Flow state.
extern int32_t GameFlow;      // 1 = enter the front end at the next frame
extern int32_t menusRunning;
extern int32_t menusLeaving;
extern int32_t loadPhase;     // 0 not loading; 1..3 the load step of this frame
extern int32_t raceRunning;
extern int32_t raceLeaving;
extern int32_t cdLastCheckSecond;  // CD replay: race second of the last check

// Game-wide resources, kept for the run.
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
