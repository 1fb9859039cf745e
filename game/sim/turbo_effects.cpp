// Turbo and elimination sprites at a car: puffs, flames, roof lights, black smoke, fire.
#include <cmath>

#include "game/sim/turbo_effects.h"
#include "engine/sound/sound.h"
#include "game/sim/effect_common.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"

using fx::r;

namespace {

// One car sprite: the car's position and angles, no drag or gravity, age 0.
void carSprite(const CarRecord& c, int32_t vx, int32_t vy, int32_t vz, int32_t set, int32_t framePos,
               int32_t frameStep, int32_t size, int32_t sizeStep, int32_t frames, int32_t ox, int32_t oy,
               int32_t oz, int32_t life) {
  // Positions are passed in 1024ths of a unit, and so are the velocities the callers pass. The
  // request buffer is shared, so it is filled and spawned as a pair before the next sprite
  // overwrites it.
  fx::request({EFFECT_TRAN_SPRITE, TruncInt(c.x * 1024), TruncInt(c.y * 1024), TruncInt(c.z * 1024), vx, vy, vz,
               1024, 0, set, framePos, frameStep, size, sizeStep, frames, ox, oy, oz, fx::tenths(c.tiltAcross),
               fx::tenths(c.heading), fx::tenths(c.tiltAlong), 0, life});
  SpawnEffectObject(EffectRequest);
}

// The emitters add a random amount to this bound, so the sprites start at that end of the mesh
// whatever the car's size.
int32_t minX(const CarRecord& c) { return c.meshBounds[1]; }

void puff(const CarRecord& c) {
  const int32_t vx = TruncInt((4 * r() - 2) * 1024), vy = TruncInt(1024 * r()), vz = TruncInt((4 * r() - 2) * 1024);
  const int32_t ox = TruncInt(minX(c) + 20 * r()), oz = TruncInt(60 * r() - 30);
  carSprite(c, vx, vy, vz, 4, 0, 153, 204800, 2048, LowerCellFrames, ox, 0, oz, 50);
}

// Flame, fire and fire smoke share their velocity rule.
void flameVelocity(const CarRecord& c, int32_t* vx, int32_t* vz) {
  *vx = TruncInt(1024 * r() - 512 + 512 * c.motionX);
  *vz = TruncInt(1024 * r() - 512 + 512 * c.motionZ);
}

// Each call adds one sprite. Its velocity takes 512 times the car's motion, half the 1024 scale,
// so the flame drops behind a moving car.
void flame(const CarRecord& c) {
  int32_t vx, vz;
  flameVelocity(c, &vx, &vz);
  const int32_t ox = TruncInt(minX(c) + 10 * r()), oz = TruncInt(30 * r() - 15);
  carSprite(c, vx, 1024, vz, 2, 0, 0, 153600, 1024, SingleCellFrame, ox, 0, oz, 26);
}

// The factor 921.6 is 0.9 of 1024, so smoke keeps more of the car's motion than a flame does and
// stays with it longer.
void blackSmoke(const CarRecord& c, int32_t oz) {
  const int32_t vx = TruncInt(1024 * r() - 512 + 921.6 * c.motionX);
  const int32_t vz = TruncInt(1024 * r() - 512 + 921.6 * c.motionZ);
  carSprite(c, vx, 1024, vz, 5, 4096, 61, 102400, 4096, UpperCellFramesB, -25, -50, oz, 50);
}

// Gives null when currentCar is not accepted as a race car, which is why the emitters test the
// result before they touch the record.
CarRecord* current() { return fx::raceCar(currentCar) ? &CarRecords[currentCar] : nullptr; }

}  // namespace

void EmitTurboBurst() {
  CarRecord* c = current();
  if (!c) return;
  const int32_t model = PlayerModel(currentCar);
  PlayPositionedSound(0, 3, model + 4, 0, 0x10000, 22000, 0, float(TruncInt(c->rearAxleX)),
                      float(TruncInt(c->rearAxleZ)));
  // The stored handle is tested for a live voice first, so a second burst does not stack another
  // siren on one still playing.
  if (model == 3 && !sndVoice(VoiceHandle(c->siren)))
    c->siren = int32_t(PlayPositionedSound(0, 3, 3, 1, 0xE000, 0, 0, float(TruncInt(c->x)), float(TruncInt(c->z))));
  for (int i = 0; i < 10; ++i) puff(*c);
}

void EmitTurboFlames() {
  CarRecord* c = current();
  if (!c) return;
  flame(*c);
  flame(*c);
  // Counts the calls of one boost and times the patterns below; UpdateTurbo sets it back to 0 when
  // the charge runs out.
  c->turboFlames = fx::add(c->turboFlames, 1);
  const int32_t n = c->turboFlames;
  // The mask needs bits 8 and 2 both set, so puffs come when the count modulo 16 is 10, 11, 14 or
  // 15.
  if (c->turboMode == 2 && (n & 10) == 10)
    for (int i = 0; i < 10; ++i) puff(*c);
  const int32_t model = PlayerModel(currentCar);
  if (model == 3) {
    // The phase runs 0 to 3, two calls each, and bit 8 swaps the side every eight calls. At count
    // 13 the phase is 2 and the second side is on: frame offset 6, at +12.
    const int32_t phase = TruncInt(std::fmod(double(n), 8.0) / 2);
    const bool second = (n & 8) == 8;
    carSprite(*c, 0, 0, 0, 2, 0, 0, 307200, 0, SmallCellFrames + (second ? 4 + phase : phase), 0, -25,
              second ? 12 : -12, 2);
  }
  if (model == 8) {
    // Two tries per side, each passing with the charge as its percentage: at charge 75 about three
    // of the four give smoke, and it thins out as the charge drains.
    const int32_t side[4] = {22, -22, 22, -22};
    for (int32_t oz : side)
      if (100 * r() < c->turboCharge) blackSmoke(*c, oz);
  }
}

// Takes the car as an argument instead of using currentCar, so it can be called for a car that is
// not being stepped.
void EmitStartSparks(int32_t car) {
  if (!fx::raceCar(car)) return;
  const CarRecord& c = CarRecords[car];
  for (int i = 0; i < 2; ++i) {
    int32_t vx, vz;
    flameVelocity(c, &vx, &vz);
    const int32_t ox = TruncInt(minX(c) + 10 * r()), oz = TruncInt(30 * r() - 15);
    carSprite(c, vx, 1024, vz, 7, 0, 512, 256000, -6144, AllCellFramesB, ox, 0, oz, 14);
  }
  // The truncated value is 0 or 1, so smoke joins the fire in about half of the calls.
  if (TruncInt(2 * r()) == 0) {
    int32_t vx, vz;
    flameVelocity(c, &vx, &vz);
    const int32_t ox = TruncInt(minX(c) + 10 * r()), oz = TruncInt(50 * r() - 25);
    carSprite(c, vx, 1024, vz, 5, 0, 307, 153600, 4096, UpperCellFramesB, ox, 0, oz, 25);
  }
}
