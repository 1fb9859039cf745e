// Neutral stand-ins for the race-simulation Parts still to come. Weak, so that the life-cycle
// tests link recording fakes in their place.
#include "game/sim/seams.h"

#define SEAM __attribute__((weak))

uint32_t frameRateSum = 0;
uint32_t frameRateCount = 0;
double raceClock = 0.0;
double frameTicks = 0.0;
double wholeTickAccumulator = 0.0;
double sceneryAccumulator = 0.0;
double sceneryClockPrev = 0.0;
uint32_t raceClockOrigin = 0;
double countdown = 0.0;
int32_t netStartFlag = 0;
int32_t outCarCount = 0;
int32_t resultsOutHandled = 0;
int32_t ghostRecordingFull = 0;

SEAM double FrameTime() { return 0.0; }
SEAM void RaceStartCountdown() {}
SEAM void UpdateCarMeanMotion(int32_t) {}
SEAM void RaceStep(double) {}
SEAM void RestartCar() {}
SEAM void EmitCarEffects() {}
SEAM void UpdateRainZoneFlags() {}
SEAM void PlayerControls() {}
SEAM void UpdateTurbo() {}
SEAM void EmitExhaustSmoke() {}
SEAM void ReadPlayerControls() {}
SEAM void TickCarsAndWorld() {}
SEAM void RaceKeys() {}
SEAM void UpdateEffectObjects() {}
SEAM void AnimateSceneryObjects() {}
SEAM void DrawGhost() {}
