// Calls of the game frame into race-simulation parts not built yet, with the race timing
// state they own. Each has its owner's name and a neutral result; the real one replaces it.
#pragma once
#include <cstdint>

// Race timing: FrameTime returns this frame's elapsed ticks (1/36 s) and counts the frame rate.
double FrameTime();
extern int32_t frameRateSum;     // sum of the per-frame rates FrameTime counted
extern int32_t frameRateCount;   // frames it counted
extern double raceClockTicks;    // race time in ticks
extern double frameTicks;        // this frame's ticks (start countdown, HUD)
extern int32_t clockOrigin;      // appClock at the race's start, ms
extern double startCountdown;    // -1.0 once the race runs
extern int32_t networkStart;     // 1 once a peer's car reported the race started
// The race frame's accumulators of whole ticks and of scenery ticks, and the race-relative time
// of the previous frame in ticks.
extern double wholeTickAccumulator;
extern double sceneryAccumulator;
extern double sceneryClockPrev;
extern int32_t outCarCount;        // cars out of the race
extern int32_t resultsOutHandled;  // out-cars the result screen has handled
extern int32_t GhostRecordingFull;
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
