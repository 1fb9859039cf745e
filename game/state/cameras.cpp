// The chase cameras' seeds.
#include "game/state/cameras.h"

#include <cmath>

#include "engine/core/mem.h"
#include "game/state/level_files.h"
#include "game/state/records.h"
#include "game/state/utils.h"

CameraRecord* CameraRecords = nullptr;

// High above each car (1400) and steeply pitched: the countdown's slow easing brings them down.
void CreateChaseCameras() {
  // Fields not seeded below, such as viewHeading and the look-back camera's, start at zero from
  // this allocation.
  CameraRecords = static_cast<CameraRecord*>(memCalloc(raceGroup, uint32_t(sizeof(CameraRecord)) * uint32_t(carCount)));
  // With no cars a null block is accepted, since the loop then touches no row.
  if (!CameraRecords && carCount > 0) FatalOutOfMemory();
  for (int32_t i = 0; i < carCount; ++i) {
    const CarRecord& car = CarRecords[i];
    CameraRecord& c = CameraRecords[i];
    c.desiredHeight = 400;
    c.distance = 400;
    c.pitchBase = 420.0;
    c.pitchTerm = 450.0;
    c.crashPitch = 0;
    c.slopeRamp = 0;
    c.height = car.y + 1400;
    c.heading = car.heading;
    c.xScale = 200;
    c.yScale = 164;
    c.nearDistance = 25.0;
    // distance holds twice the real gap, hence the halving: the camera starts 200 units behind the
    // car, at heading 0 at car.x - 200 with z unchanged.
    c.forwardX = car.x - std::cos(car.heading) * 400 * 0.5;
    c.carY = car.y;
    c.forwardZ = car.z - std::sin(car.heading) * 400 * 0.5;
    c.targetHeading = car.heading;
    c.tilt = car.tiltAlong;
  }
}
