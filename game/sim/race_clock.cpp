// The race clock's values; race_step.cpp advances them.
#include "game/sim/race_step.h"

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
double wholeTickAccumulator = 0.0;
double sceneryAccumulator = 0.0;
double sceneryClockPrev = 0.0;
