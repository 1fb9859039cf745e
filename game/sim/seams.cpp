// Neutral stand-ins for the race-simulation parts still to come. Weak, so that the life-cycle
// tests link recording fakes in their place and the real ones take over without a clash.
#include "game/sim/seams.h"

#define SEAM __attribute__((weak))

// The timing state is weak as well: the race step that owns it replaces it whole.
SEAM int32_t frameRateSum = 0;
SEAM int32_t frameRateCount = 0;
SEAM double raceClockTicks = 0.0;
SEAM double frameTicks = 0.0;
SEAM int32_t clockOrigin = 0;
SEAM double startCountdown = 0.0;
SEAM int32_t networkStart = 0;
SEAM double wholeTickAccumulator = 0.0;
SEAM double sceneryAccumulator = 0.0;
SEAM double sceneryClockPrev = 0.0;
SEAM int32_t outCarCount = 0;
SEAM int32_t resultsOutHandled = 0;
SEAM int32_t GhostRecordingFull = 0;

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
