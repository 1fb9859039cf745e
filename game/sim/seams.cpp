// Neutral stand-ins for the race-simulation parts still to come. Weak, so that tests link
// recording fakes in their place.
#include "game/sim/seams.h"

#include "game/sim/computer_driver.h"
#include "game/sim/records.h"
#include "game/sim/restart.h"

#define SEAM __attribute__((weak))

SEAM void RestartCar() {}
SEAM RestartTarget RestartTargetRow(int32_t) { return {0, 0, 0.0}; }
SEAM RoadCentre MarkerRoadCentre(int32_t) { return {0, 0, 0}; }
SEAM int32_t FreeComputerDrivers() { return 1; }
SEAM void EmitCarEffects() {}
SEAM void EmitExhaustSmoke() {}
SEAM void EmitTurboBurst() {}
SEAM void EmitTurboFlames() {}
SEAM void EmitSurfaceSparks() {}
SEAM void UpdateEffectObjects() {}
int32_t resultsOutHandled = 0;

// Keeps the car on the ground until falls and jumps land.
SEAM void CarVerticalMotion(int32_t car) {
  CarRecord& c = CarRecords[car];
  c.y = c.groundHeight + 5;
  c.fallSpeed = 0;
  c.airborne = 0;
}
SEAM void CarBodySway(int32_t) {}
SEAM void SquashCarMesh(int32_t) {}
SEAM void CarCarImpactEffects(int32_t, int32_t) {}
SEAM void LocalCarEvents(int32_t, int32_t, int32_t) {}
SEAM void RemoteCarRaceLogic(int32_t, int32_t) {}
SEAM void RemoteCarDrift(int32_t) {}
SEAM void CarLandedCheck(int32_t) {}
SEAM void UpdateComputerDriver(int32_t) {}

SEAM int32_t SpawnEffectObject(const int32_t*) { return -1; }

int32_t GhostRecordingFull = 0;
SEAM int32_t ZoneCount() { return 0; }
SEAM void ZoneInfo(int32_t, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state) {
  *x = *y = *z = *kind = *state = 0;
}
