// Race timing (ticks of 1/36 s) and the half-step race step.
#pragma once
#include <cstdint>

#include "game/sim/computer_driver.h"
#include "game/sim/drive.h"
#include "game/sim/falls.h"
#include "game/sim/vertical_motion.h"

constexpr double MS_PER_TICK = 27.77777777777778;
constexpr double MAX_FRAME_TICKS = 10.799999999999999;

// The race clock's globals (race_clock.cpp) in one record, so that a test puts them back at once
// (raceClockState = RaceClockState{}); the code uses them by the names below.
struct RaceClockState {
  int32_t clockOrigin = 0;
  double lastTick = 0.0;
  int32_t frameRate = 0, frameRateSum = 0, frameRateCount = 0;
  double raceSeconds = 0.0;
  double raceClockTicks = 0.0;
  double frameTicks = 0.0;
  double startCountdown = 0.0;
  int32_t networkStart = 0;
  int32_t raceFrameCounter = 0;
  double afterFinishTimer = -1.0;
  double halfStepAccumulator = 0.0;
  int32_t halfStepParity = 0;
  int32_t driverTurn = 0;
  // The game frame's accumulators of whole ticks and of scenery ticks, and the race-relative time
  // of the previous frame in ticks.
  double wholeTickAccumulator = 0.0;
  double sceneryAccumulator = 0.0;
  double sceneryClockPrev = 0.0;
};
extern RaceClockState raceClockState;
inline auto& clockOrigin = raceClockState.clockOrigin;
inline auto& lastTick = raceClockState.lastTick;
inline auto& frameRate = raceClockState.frameRate;
inline auto& frameRateSum = raceClockState.frameRateSum;
inline auto& frameRateCount = raceClockState.frameRateCount;
inline auto& raceSeconds = raceClockState.raceSeconds;
inline auto& raceClockTicks = raceClockState.raceClockTicks;
inline auto& frameTicks = raceClockState.frameTicks;
inline auto& startCountdown = raceClockState.startCountdown;
inline auto& networkStart = raceClockState.networkStart;
inline auto& raceFrameCounter = raceClockState.raceFrameCounter;
inline auto& afterFinishTimer = raceClockState.afterFinishTimer;
inline auto& halfStepAccumulator = raceClockState.halfStepAccumulator;
inline auto& halfStepParity = raceClockState.halfStepParity;
inline auto& driverTurn = raceClockState.driverTurn;
inline auto& wholeTickAccumulator = raceClockState.wholeTickAccumulator;
inline auto& sceneryAccumulator = raceClockState.sceneryAccumulator;
inline auto& sceneryClockPrev = raceClockState.sceneryClockPrev;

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
