// The game's life cycle as the shell calls it: start-up (data check, video mode, log, system
// pictures and fonts, panels, joysticks, CD), one game frame per call (front end, the three load
// frames, race frames, leaving) and shut-down.
#pragma once
#include <cstdint>

#include "game/net/net_protocol.h"
#include "game/program/race_controls.h"
#include "game/program/race_steps.h"
#include "game/sim/effects.h"
#include "game/sim/ghost_play.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/restart.h"
#include "game/sim/weather.h"
#include "game/sim/world_tick.h"
#include "game/state/game_state.h"  // the game-wide resources the start-up sets up
#include "game/view/race_end.h"
#include "game/view/race_view.h"

int GameInit();   // 1
int GameFrame();  // 0; sets AppState to 2 when the program is to end
int GameExit();   // 0
// The player closes the window (or the frame limit ends the run): the menus are left as their
// quit confirmation leaves them, a race as the pause menu's quit does (its record written), after
// what a quit keeps of the end-of-race bookkeeping when its run's results are up
// (RaceResultsOnQuit), and AppState becomes 2 so that the next shell call shuts the program down.
// Nothing once the program is ending.
void GameQuitNow();

int GameStartup();
void LoadSystemGraphics();
void CdRefreshAndEnterMenus();
int SetRaceVideoMode();
void RaceNetworkNotices();
void GameShutdown();

// What the game frame drives: the load steps and leaving, the network steps, the race clock and
// step, the race frame's per-car calls, the per-tick world and the drawing. The real functions
// unless a test puts recording ones in their place.
struct GameFrameHooks {
  void (*LoadStep1)() = ::LoadStep1;
  void (*LoadStep2)() = ::LoadStep2;
  void (*LoadStep3)() = ::LoadStep3;
  void (*LeaveRace)() = ::LeaveRace;
  void (*netSendCarStates)(NetSession* session, CarRecord* cars, BodyRecord* bodies) = ::netSendCarStates;
  void (*netReceiveCarStates)(NetSession* session, CarRecord* cars, BodyRecord* bodies) = ::netReceiveCarStates;
  void (*netReadyBarrier)(NetSession* session) = ::netReadyBarrier;
  void (*netStartBarrier)(NetSession* session) = ::netStartBarrier;
  double (*FrameTime)() = ::FrameTime;
  void (*ResetRaceClock)() = ::ResetRaceClock;
  void (*RaceStartCountdown)() = ::RaceStartCountdown;
  void (*UpdateCarMeanMotion)(int32_t car) = ::UpdateCarMeanMotion;
  void (*RaceStep)(double ticks) = ::RaceStep;
  // Per car, on currentCar unless given one.
  void (*RestartCar)() = ::RestartCar;
  void (*PlaceCarObjects)(int32_t car) = ::PlaceCarObjects;
  void (*UpdateChaseCamera)() = ::UpdateChaseCamera;
  void (*EmitCarEffects)() = ::EmitCarEffects;
  void (*UpdateRainZoneFlags)() = ::UpdateRainZoneFlags;
  void (*UpdateWrongWay)(int32_t car, double dt) = ::UpdateWrongWay;
  void (*PlayerControls)() = ::PlayerControls;
  void (*UpdateTurbo)() = ::UpdateTurbo;
  void (*EmitExhaustSmoke)() = ::EmitExhaustSmoke;
  // Per tick and frame.
  void (*TickCarsAndWorld)() = ::TickCarsAndWorld;
  void (*RaceKeys)() = ::RaceKeys;
  void (*ReadPlayerControls)() = ::ReadPlayerControls;
  void (*UpdateEffectObjects)() = ::UpdateEffectObjects;
  void (*AnimateSceneryObjects)() = ::AnimateSceneryObjects;
  void (*DrawGhost)() = ::DrawGhost;
  void (*DrawRaceFrame)(double dt) = ::DrawRaceFrame;
  void (*PresentFrame)() = ::PresentFrame;
  void (*DrawPauseMenu)() = ::DrawPauseMenu;
  void (*DrawConfirmBox)() = ::DrawConfirmBox;
  int32_t (*PostHudMessage)(const char* text, int32_t duration, int32_t period, int32_t viewport) = ::PostHudMessage;
};
extern GameFrameHooks gameFrameHooks;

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
