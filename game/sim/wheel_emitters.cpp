// What the wheels touch turned into particles: sparks on spark ground, spray from wet surfaces,
// dust on landing and a dust trail on dusty ground.
#include <cmath>

#include "game/sim/wheel_emitters.h"
#include "engine/core/maths.h"
#include "game/sim/car_models.h"
#include "game/sim/effect_common.h"
#include "game/state/race_state.h"

using fx::r;

// Indexed by the code dustSurface returns, which is within 0..39. The ones sit at 1, 3 and 4 and
// again ten and twenty higher (11, 13, 14, 21, 23, 24); codes 30 to 39 raise nothing.
const uint8_t LandingDustTable[40] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0,
                                      0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Null when currentCar is not a race car. TickCarsAndWorld leaves currentCar at carCount after its
// loop, so every emitter tests the result before use.
CarRecord* current() { return fx::raceCar(currentCar) ? &CarRecords[currentCar] : nullptr; }

// A model outside the tables falls back to 0, so the result can index WheelOffsetX, WheelOffsetZ
// and WheelInfo directly.
int32_t modelOf(int32_t car) {
  const int32_t m = PlayerModel(car);
  return m >= 0 && m < CAR_MODELS ? m : 0;
}

// The surface the dust emitters read: the first rear code in range, else 0.
int32_t dustSurface(const CarRecord& c) {
  // With codes 90 and 14 on wheels 2 and 3 the result is 14, because 90 is out of range. If both
  // are out of range the 0 raises no dust in either emitter.
  if (c.wheelSurface[2] >= 0 && c.wheelSurface[2] <= 39) return c.wheelSurface[2];
  if (c.wheelSurface[3] >= 0 && c.wheelSurface[3] <= 39) return c.wheelSurface[3];
  return 0;
}

// Effect requests carry positions and speeds as integers in 1/1024 units: 1.5 becomes 1536.
int32_t at1024(double v) { return TruncInt(v * 1024); }

}  // namespace

void EmitSurfaceSparks() {
  CarRecord* cp = current();
  if (!cp) return;
  CarRecord& c = *cp;
  const int32_t* codes = c.firstWheelSurface;
  // Touching code 90 reloads the timer and keeps a copy of the codes, so the sparks go on after
  // the wheels have left that surface.
  if ((codes[0] == 90 || codes[1] == 90 || codes[2] == 90 || codes[3] == 90) && c.speedKmh > 100 && c.airborne == 0) {
    c.sparkTimer = 6;
    for (int i = 0; i < 4; ++i) c.sparkCodes[i] = codes[i];
  }
  if (c.sparkTimer > 0) {
    const int32_t d = TruncInt(20 * r());
    const double ch = std::cos(c.heading), sh = std::sin(c.heading);
    double px = c.x, pz = c.z;
    // A single source point is used: each matching wheel overwrites the last, so with wheels 0 and
    // 2 on code 90 the sparks start at wheel 2. The probe offsets are turned by the heading into
    // world axes.
    for (int i = 0; i < 4; ++i)
      if (c.sparkCodes[i] == 90) {
        px = c.x + ch * (c.probeLong[i] + d) - sh * c.probeLat[i];
        pz = c.z + sh * (c.probeLong[i] + d) + ch * c.probeLat[i];
      }
    const PlayerRecord* pr = PlayerRecords ? &PlayerRecords[currentCar] : nullptr;
    const int count = pr && pr->kind == 0 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      // A tenth of the car's speed along its heading, plus a random part. At 100 km/h, heading 0
      // and r() = 0.5 this is 10 units, stored as 10240.
      const int32_t vx = at1024(2 * r() - 1 + ch * c.speedKmh / 10);
      const int32_t vz = at1024(2 * r() - 1 + sh * c.speedKmh / 10);
      const int32_t colour = at1024(15 - 5 * r());
      fx::request({EFFECT_HANDLE_PLOT, at1024(px), at1024(c.y), at1024(pz), vx, 1228, vz, 993, -153, colour, -614, 1,
                   0, 15});
      SpawnEffectObject(EffectRequest);
    }
  }
  // Counted down after emitting, so a load of 6 gives sparks on this tick and the next five.
  if (c.sparkTimer > 0) --c.sparkTimer;
}

void EmitWheelSpray() {
  CarRecord* cp = current();
  if (!cp) return;
  const CarRecord& c = *cp;
  if (!(c.speedKmh > 5) || c.airborne != 0) return;
  const int32_t model = modelOf(currentCar);
  const double ch = std::cos(c.heading), sh = std::sin(c.heading);
  for (int i = 0; i < 4; ++i) {
    int32_t spray = 0;
    double px = 0, pz = 0;
    const int32_t s = c.wheelSurface[i];
    if (s == 6 || s == 16 || s == 26) {
      // The offset tables run in the opposite wheel order to wheelSurface: wheel 0 reads column 3,
      // wheel 3 reads column 0.
      const double ox = WheelOffsetX[model][3 - i], oz = WheelOffsetZ[model][3 - i];
      px = ch * ox - sh * oz;
      pz = sh * ox + ch * oz;
      spray = 1;
    }
    if (spray != 1) continue;
    for (int k = 0; k < 2; ++k) {
      const int32_t vx = at1024(c.motionX / 3.5 + 4 * r() - 2);
      // Grows with speed: at 60 km/h it is 1 + 4 = 5 units, stored as 5120.
      const int32_t vy = at1024(1 + c.speedKmh / 15);
      const int32_t vz = at1024(c.motionZ / 3.5 + 4 * r() - 2);
      const int32_t s1 = TruncInt(100 * r()), s2 = TruncInt(100 * r()), s3 = TruncInt(100 * r());
      fx::request({EFFECT_SUPER_PLOT, at1024(c.x + px), at1024(c.y), at1024(c.z + pz), vx, vy, vz, 983, -153, 125952,
                   -32, 1, 0, 0, 0, s1, s2, s3, 0, 60});
      SpawnEffectObject(EffectRequest);
    }
  }
}

void EmitLandingDust() {
  CarRecord* cp = current();
  if (!cp) return;
  const CarRecord& c = *cp;
  // Tests for exactly 1, so later counts of the same landing add no dust.
  if (c.landedCounter != 1) return;
  if (LandingDustTable[dustSurface(c)] != 1) return;
  const int32_t model = modelOf(currentCar);
  // Without WheelInfo the offset is 0 and the four points fall together in pairs on the axle
  // centres.
  const int32_t T = WheelInfo ? WheelInfo[model][0].offsetZ : 0;
  // The offset points a quarter turn from the heading: at heading 0 it lies along z, giving one
  // point on each side of both axles.
  const double ox = std::cos(c.heading + kPi / 2) * T, oz = std::sin(c.heading + kPi / 2) * T;
  const double points[4][2] = {{c.frontAxleX + ox, c.frontAxleZ + oz},
                               {c.frontAxleX - ox, c.frontAxleZ - oz},
                               {c.rearAxleX + ox, c.rearAxleZ + oz},
                               {c.rearAxleX - ox, c.rearAxleZ - oz}};
  for (const auto& p : points) {
    const int32_t vx = at1024(2 * r() - 1), vz = at1024(2 * r() - 1);
    const int32_t size = TruncInt((r() + 1) * 50 * 1024), sizeStep = TruncInt((r() + 1) * 2 * 1024);
    fx::request({EFFECT_TRAN_SPRITE, at1024(p[0]), at1024(c.y), at1024(p[1]), vx, -1024, vz, 1024, 0, 4, 0, 204, size,
                 sizeStep, UpperCellFrames, 0, 0, 0, 0, 0, 0, 0, 40});
    SpawnEffectObject(EffectRequest);
  }
}

void EmitDust() {
  CarRecord* cp = current();
  if (!cp) return;
  const CarRecord& c = *cp;
  const int32_t s = dustSurface(c);
  if (!(s == 4 || s == 14 || s == 24) || !(c.speedKmh > 20) || c.airborne != 0) return;
  // Speed squared sets the odds. At 100 km/h q is 10, so the puff needs r() below 10/70, about
  // 0.14; from about 265 km/h q passes 70. The same q also makes the puff grow faster.
  const double q = c.speedKmh * c.speedKmh / 1000;
  if (!(70 * r() < q)) return;
  const int32_t vy = at1024(0.5 * r() - 1);
  const int32_t size = TruncInt((r() + 1) * 150 * 1024);
  const int32_t sizeStep = at1024(2 * r() + q / 8);
  fx::request({EFFECT_TRAN_SPRITE, at1024(c.rearAxleX), at1024(c.y), at1024(c.rearAxleZ), 0, vy, 0, 1013, 0, 4, 2048,
               61, size, sizeStep, UpperCellFrames, 0, 0, 0, 0, 0, 0, 0, 100});
  SpawnEffectObject(EffectRequest);
}
