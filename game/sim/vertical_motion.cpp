// The car's height: gravity, following the ground, landings, and deadly or water surfaces under
// a landing car.
#include <cmath>

#include "game/sim/convert.h"
#include "game/sim/vertical_motion.h"
#include "game/sim/falls.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"

namespace {

bool explodes(int32_t code, int32_t flag) {
  return code == 100 || (flag && ((code >= 110 && code <= 130) || (code >= 20 && code <= 29)));
}
bool sinks(int32_t code, int32_t flag) {
  return code == 101 || (flag && ((code >= 130 && code <= 150) || (code >= 30 && code <= 39)));
}

}  // namespace

void SquashCarMesh(int32_t car) { SquashCarMeshAt(car, 65536); }

void CarVerticalMotion(int32_t car) {
  CarRecord& c = CarRecords[car];
  // The ground's rise since the last step; a jump in it at low speed, or one steeper than the
  // speed allows, is a probe landing elsewhere, not the road rising.
  double dG = c.prevGroundHeight - c.groundHeight;
  if (std::fabs(c.speedKmh) < 50 && std::fabs(dG) > 4) dG = 0;
  if (dG > std::fabs(c.speedKmh / 20)) dG = 0;
  // Gravity.
  c.fallSpeed += 0.2;
  c.y -= c.fallSpeed;
  // On the ground: a car that was in the air lands, bouncing, and may blow up or sink.
  if (c.y < c.groundHeight + 5) {
    c.y = c.groundHeight + 5;
    if (!c.airborne) {
      c.fallSpeed = dG;
    } else {
      c.fallSpeed = c.fallSpeed <= 8 ? c.fallSpeed / 2 : c.fallSpeed * -0.2;
      if (c.fallSpeed < -15) c.fallSpeed = -15;
      c.airborne = 0;
      c.landedCounter = 1;
      const int32_t code = c.wheelProbe[0].code;
      if (explodes(code, c.surfaceFlag) || dG < -35) {
        c.exploded = 1;
        RequestCarWreck(car, 3);
        c.state = CAR_EVENT_EXPLODED;
      }
      if (sinks(code, c.surfaceFlag)) {
        c.sunk = 1;
        RequestCarWreck(car, 7);
        c.state = CAR_EVENT_SUNK;
      }
      const double v = std::trunc(std::fabs(c.fallSpeed * 64) + 4096);
      PlayPositionedSound(0, 2, 3, 0, v >= 65536 ? 65536 : int32_t(v), 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
    }
  }
  // After the race car 0 drives itself alone; the others wait out of sight, below restart.
  if (CarRecords[0].out && CarRecords[0].autopilot)
    for (int32_t i = 1; i < carCount; ++i) CarRecords[i].y = 1800.0;
}

