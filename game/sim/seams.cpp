// Neutral stand-ins for the race-simulation parts still to come. Weak, so that tests link
// recording fakes in their place.
#include "game/sim/seams.h"

#include "game/sim/records.h"

#define SEAM __attribute__((weak))

SEAM void EmitCarEffects() {}
SEAM void UpdateRainZoneFlags() {}
SEAM void EmitExhaustSmoke() {}
SEAM void EmitTurboBurst() {}
SEAM void EmitTurboFlames() {}
SEAM void TickCarsAndWorld() {}
SEAM void UpdateEffectObjects() {}
SEAM void AnimateSceneryObjects() {}
SEAM void DrawGhost() {}
int32_t resultsOutHandled = 0;

SEAM void RecordGhostSample() {}

// No effects run yet: a wreck ends at once (the car restarts next tick), except for a car out of
// the race, which stays hidden as the wreck controllers keep it; every other request is dropped.
SEAM int32_t SpawnEffectObject(const int32_t* request) {
  const int32_t type = request[0];
  if (type != 3 && type != 7 && type != 10) return -1;
  const int32_t car = request[4];
  if (!CarRecords || car < 0 || car >= carCount) return -1;
  CarRecord& c = CarRecords[car];
  if (c.out && !c.autopilot) return -1;
  c.exploded = c.sunk = c.wrecked = 0;
  c.restartRequest = 1;
  return -1;
}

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
