// Race timing (ticks of 1/36 s) and the half-step race step.
#pragma once
#include <cstdint>

#include "game/sim/computer_driver.h"
#include "game/sim/drive.h"
#include "game/sim/falls.h"

constexpr double MS_PER_TICK = 27.77777777777778;
constexpr double MAX_FRAME_TICKS = 10.799999999999999;

// The race clock (race_clock.cpp).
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

// Sets the clock origin to now and the lap record from the record, and clears the cars' times.
void ResetRaceClock();
// The lap record of a track from the race's copy of the race-setup record.
double TrackLapRecord(int32_t track);
double FrameTime();
void RaceStartCountdown();
void UpdateCarMeanMotion(int32_t car);
void RaceStep(double ticks);

// A car is wrecked while one of its wreck flags or a restart request is set.
bool CarWrecked(int32_t car);
// Remote cars are moved by the network states.
bool CarRemote(int32_t car);

// What the race step calls of the rest of the simulation: the real functions unless a test puts
// recording ones in their place.
struct RaceStepHooks {
  void (*ApplyCarControls)(int32_t throttle, int32_t brake, int32_t steer, int32_t boost) = ::ApplyCarControls;
  void (*CarVerticalMotion)(int32_t car) = ::CarVerticalMotion;
  void (*SquashCarMesh)(int32_t car) = ::SquashCarMesh;
  void (*UpdateComputerDriver)(int32_t car) = ::UpdateComputerDriver;
};
extern RaceStepHooks raceStepHooks;
