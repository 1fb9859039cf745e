// The race picture: the race frame's own globals and tables, the frame drawing, the viewports and
// the heads-up display. What it shares with the simulation (the viewed car, the phase tests, the
// chase cameras, the positioned sounds) is in game/sim/view_state.h; viewSize is in race_state.h,
// screenWidth/screenHeight in game_state.h.
#pragma once
#include <cstdint>

#include "game/sim/view_state.h"
#include "game/view/race_end.h"

// Race-frame globals (every race start resets them).
extern int32_t irisCloseCountdown;  // counts down while the race is left through the iris
extern float swayPhase;             // phase of the sway cheat

// Width and height factor of the viewport by view size 0..3.
extern const double ViewSizeFactors[4][2];
// Overlay fill colour per track for the in-car cheat view.
extern const int32_t TrackFillColours[7];

// One frame of the running race (dt = elapsed ticks, 0 while paused).
void DrawRaceFrame(double dt);
// The end-of-race bookkeeping the frame runs once the closing iris has shut: the real one unless a
// test records it.
struct RaceFrameHooks {
  void (*RaceResults)() = ::RaceResults;
  void (*SaveRaceGhost)() = ::SaveRaceGhost;
};
extern RaceFrameHooks raceFrameHooks;
// The bookkeeping once a race (raceEndRequest 2 marks it run, which also ends the race).
void RaceResultsOnce();
// What a race quit while its run's results are up keeps (the pause menu's quit or restart, the
// window closed, the frame limit), once as RaceResultsOnce: a faster time-trial run's ghost, so
// that it stays with the best times the results entered. Nothing else: a championship moves on
// only when its results pages are left by their own keys, so a quit leaves its points, next race
// and grid as they were. A race already being left through its results (the closing iris) gets
// the whole bookkeeping the iris would have run.
void RaceResultsOnQuit();
// True while the run's results are up or the race is left through the closing iris, and the
// bookkeeping has not run: a race quit then runs RaceResultsOnQuit first.
bool RaceResultsDue();
// The car the TV camera follows: its place value, or carCount + 1 when none qualifies.
int32_t PickTvCameraTarget();
// The iris's mask: 800 x 405 bytes, row r at r x 800; built once at game start (game memory group).
constexpr int LIGHT_CONE_WIDTH = 800, LIGHT_CONE_ROWS = 405;
extern uint8_t* LightConeMask;
void BuildLightConeMask();
// Blackens the back buffer outside a circle of radius 4n x (screenWidth / 320) around the centre.
void DrawIrisWipe(int32_t n);
int SetRaceGraphicsMode();  // always 0
void SetupViewports();
void PresentFrame();
void ClearViewBuffers();
void RestoreGamePalette();

// The heads-up display of car `car` in viewport vp (0 or 1), its speedometer, and the wrong-way
// counter of a local player's car.
void DrawHud(int32_t car, int32_t vp);
void DrawSpeedometer(int32_t car, int32_t vp);
void UpdateWrongWay(int32_t car, double dt);
// Road-sign sprite by cup and sign code (entries 1..16 used).
extern const int32_t RoadSignTable[4][20];
extern const char* const LastPlaceTexts[6];

// Written when the race display mode cannot be set.
extern char gameErrorText[64];
