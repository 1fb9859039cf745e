// Race timing (ticks of 1/36 s) and the half-step race step.
#pragma once
#include <cstdint>

constexpr double MS_PER_TICK = 27.77777777777778;
constexpr double MAX_FRAME_TICKS = 10.799999999999999;

// RaceClock (defined in race_clock.cpp, apart from the routines that advance it, so that a test
// of the game frame can link recording versions of the routines and still share the values).
extern int32_t clockOrigin;
extern double lastTick;
extern int32_t frameRate, frameRateSum, frameRateCount;
extern double raceSeconds;
extern double raceClockTicks;
extern double frameTicks;
extern double startCountdown;
extern int32_t networkStart;
extern int32_t raceFrameCounter;
extern double afterFinishTimer;
extern double halfStepAccumulator;
extern int32_t halfStepParity;
extern int32_t driverTurn;
// The game frame's accumulators of whole ticks and of scenery ticks, and the race-relative time
// of the previous frame in ticks.
extern double wholeTickAccumulator;
extern double sceneryAccumulator;
extern double sceneryClockPrev;

double FrameTime();
void RaceStartCountdown();
void UpdateCarMeanMotion(int32_t car);
void RaceStep(double ticks);

// A car is wrecked while one of its wreck flags or a restart request is set.
bool CarWrecked(int32_t car);
// Remote cars are moved by the network states.
bool CarRemote(int32_t car);
