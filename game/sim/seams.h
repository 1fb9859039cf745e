// Calls of the game frame into race-simulation Parts that are not built yet, with the race timing
// state they own. Each has its Part's name and a neutral result; the Part that lands replaces it.
#pragma once
#include <cstdint>

// Race timing: FrameTime returns this frame's elapsed ticks (1/36 s) and counts the frame rate.
double FrameTime();
extern uint32_t frameRateSum;    // sum of the per-frame rates FrameTime counted
extern uint32_t frameRateCount;  // frames it counted
extern double raceClock;         // race time in ticks
extern double frameTicks;        // this frame's ticks (start countdown, HUD)
extern double wholeTickAccumulator;
extern double sceneryAccumulator;
extern double sceneryClockPrev;  // race-relative ticks at the previous frame
extern uint32_t raceClockOrigin; // appClock at the race's start, ms
extern double countdown;         // start countdown; -1.0 once the race runs
extern int32_t netStartFlag;     // 1 once a peer's car reported the race started
extern int32_t outCarCount;      // cars out of the race
extern int32_t resultsOutHandled;  // out-cars the result screen has handled
extern int32_t ghostRecordingFull;
void RaceStartCountdown();
void UpdateCarMeanMotion(int32_t car);
void RaceStep(double dt);

// Per-car routines: they work on currentCar.
void RestartCar();
void EmitCarEffects();
void UpdateRainZoneFlags();
void PlayerControls();
void UpdateTurbo();
void EmitExhaustSmoke();
void ReadPlayerControls();

void TickCarsAndWorld();
void RaceKeys();
void UpdateEffectObjects();
void AnimateSceneryObjects();
void DrawGhost();
