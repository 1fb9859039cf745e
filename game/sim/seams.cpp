// Neutral stand-ins for the race-simulation parts still to come. Weak, so that tests link
// recording fakes in their place.
#include "game/sim/seams.h"

#include "game/flow/ghost.h"
#include "game/flow/race_state.h"
#include "game/sim/race_step.h"
#include "game/sim/computer_driver.h"
#include "game/sim/records.h"

#define SEAM __attribute__((weak))

SEAM void UpdateRainZoneFlags() {}
// Until the world tick lands: each car's wheel sparks, and the results display's row wipe and
// the banner's swing.
SEAM void TickCarsAndWorld() {
  if (!CarRecords || carCount < 1) return;
  for (int32_t i = 0; i < carCount; ++i) {
    currentCar = i;
    EmitSurfaceSparks();
  }
  const bool out = CarRecords[0].out && (raceSplitScreen != 1 || (carCount > 1 && CarRecords[1].out));
  if (out && afterFinishTimer >= 120 && leaveRequested == 0) {
    resultsRevealCounter += 10;
    if (resultsRevealCounter > 319) {
      resultsRevealCounter = 319;
      if (raceMode == 3) {
        if (5 - resultsRow < outCarCount - 1) {
          resultsRow -= 1;
          resultsRevealCounter = 0;
        }
      } else {
        if (resultsRow < outCarCount - 1) {
          resultsRow += 1;
          resultsRevealCounter = 0;
        }
        // The ghost's row of a time trial, once the race time has passed the ghost's.
        const bool one = (!CarRecords[0].out && outCarCount == 0) || (CarRecords[0].out && outCarCount == 1);
        if (raceMode == 2 && raceSeconds > double(GhostBestTime / 100) && resultsRow < 2 && one) {
          resultsRow += 1;
          resultsRevealCounter = 0;
        }
      }
    }
  }
  if (resultsState == 7 && resultsSwingAngle < 1.57) resultsSwingAngle += 0.1;
}
SEAM void AnimateSceneryObjects() {}
SEAM void DrawGhost() {}
int32_t resultsOutHandled = 0;

SEAM void RecordGhostSample() {}

int32_t GhostRecordingFull = 0;
SEAM int32_t ZoneCount() { return 0; }
SEAM void ZoneInfo(int32_t, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state) {
  *x = *y = *z = *kind = *state = 0;
}
SEAM void StepSurfaceAnimations() {}
SEAM void MoveCollisionObjects() {}
SEAM void UpdateAmbientSounds() {}
SEAM void UpdateEffectEmitters() {}
SEAM void UpdateZoneObjects() {}
SEAM void FreeSurfaceAnimations() {}
SEAM void AddSurfaceAnimation(const uint32_t*, int32_t) {}
SEAM void ReleaseSurfaceAnimations() { FreeSurfaceAnimations(); }
