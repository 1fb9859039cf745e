// Black exhaust smoke of a car under throttle, on every third tick.
#include <cmath>

#include "game/sim/exhaust_smoke.h"
#include "game/sim/effect_common.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"

void EmitExhaustSmoke() {
  if (!fx::raceCar(currentCar)) return;
  // The remainder is truncated, so a fractional clock passes too: 6.5 leaves 0.5, which becomes 0.
  if (TruncInt(std::fmod(raceClockTicks, 3.0)) != 0) return;
  const CarRecord& c = CarRecords[currentCar];
  const double speed = BodyRecords ? BodyRecords[currentCar].speed : 0.0;
  const int32_t side[2] = {22, -22};
  for (int32_t oz : side) {
    // Each side makes its own draw, so one may smoke without the other. Faster cars smoke less: a
    // draw of 0.5 needs speed * 3.6 under 80.
    const bool go = speed * 3.6 < 160 * fx::r() && c.throttleHigh == 1;
    if (!go) continue;
    // The puff takes nine tenths of the car's motion (921.6 / 1024) plus a random part centred on
    // zero.
    const int32_t vx = TruncInt(1024 * fx::r() - 512 + 921.6 * c.motionX);
    const int32_t vz = TruncInt(1024 * fx::r() - 512 + 921.6 * c.motionZ);
    fx::request({EFFECT_TRAN_SPRITE, TruncInt(c.x * 1024), TruncInt(c.y * 1024), TruncInt(c.z * 1024), vx, 1024, vz,
                 1024, 0, 5, 4096, 61, 102400, 4096, UpperCellFramesB, -25, -50, oz, fx::tenths(c.tiltAcross),
                 fx::tenths(c.heading), fx::tenths(c.tiltAlong), 0, 50});
    SpawnEffectObject(EffectRequest);
  }
}
