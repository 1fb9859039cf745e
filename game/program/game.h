// The game's life cycle as the shell calls it: start-up (data check, video mode, log, system
// pictures and fonts, panels, joysticks, CD), one game frame per call (front end, the three load
// frames, race frames, leaving) and shut-down.
#pragma once
#include <cstdint>

#include "game/state/game_state.h"  // the game-wide resources the start-up sets up

int GameInit();   // 1
int GameFrame();  // 0; sets AppState to 2 when the program is to end
int GameExit();   // 0

int GameStartup();
void LoadSystemGraphics();
void CdRefreshAndEnterMenus();
int SetRaceVideoMode();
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
