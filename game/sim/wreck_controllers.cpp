// The three wreck controllers: a car exploded, sunk or thrown off the track is taken out of play,
// shown as fire or water, carried back onto the road over its last ticks and handed to the restart.
#include <cmath>

#include "game/sim/wreck_controllers.h"
#include "engine/core/maths.h"
#include "engine/sound/sound.h"
#include "game/sim/car_models.h"
#include "game/sim/effect_common.h"
#include "game/sim/restart.h"
#include "game/sim/view_state.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/game_state.h"
#include "game/state/race_state.h"

using fx::r;

namespace {

// Ease table in 200ths, read by EaseCurve with an index of 0..200, which needs all 201 entries. It
// starts and ends flat; entry 100 is 87, so halfway in gives 0.435. The last entry is 199, so the
// curve stops at 0.995.
constexpr int32_t kEase[201] = {
    0,   1,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   4,   4,
    4,   5,   5,   5,   6,   6,   6,   6,   7,   7,   7,   8,   8,   9,   9,   9,   10,  10,  11,  11,  11,
    12,  12,  13,  13,  14,  14,  14,  15,  16,  16,  17,  17,  18,  19,  19,  20,  21,  21,  22,  23,  24,
    25,  26,  27,  28,  29,  29,  30,  31,  32,  34,  35,  37,  38,  40,  42,  44,  45,  47,  48,  50,  52,
    53,  55,  58,  60,  61,  63,  65,  67,  69,  70,  73,  76,  79,  80,  82,  84,  87,  89,  90,  93,  95,
    98,  99,  101, 103, 106, 108, 109, 112, 115, 118, 119, 122, 125, 128, 129, 131, 133, 135, 137, 138, 140,
    143, 145, 146, 148, 151, 153, 154, 156, 158, 160, 161, 162, 163, 164, 165, 166, 167, 169, 170, 171, 172,
    174, 175, 176, 177, 177, 178, 179, 180, 181, 181, 182, 183, 184, 184, 185, 185, 186, 187, 187, 188, 188,
    189, 190, 190, 190, 191, 191, 192, 192, 192, 193, 194, 194, 194, 195, 195, 195, 196, 196, 196, 196, 197,
    197, 197, 198, 198, 198, 199, 199, 199, 199, 199, 199, 199};

enum class Wreck { Explosion, Sinking, Thrown };

// Passes a missing table on as null, so the functions given to forCarObjects must accept a null
// handle.
ObjectHandle* row(ObjectHandle* table, int32_t i) { return table ? &table[i] : nullptr; }

// The car's scene objects: body, four wheels, shadow and a model-7 car's extra object. Under the
// frozen-view hidden mode (flag 4) the body (except for an explosion), the shadow and the extra
// object are left alone.
template <typename Fn>
void forCarObjects(int32_t car, bool bodyAlways, Fn fn) {
  // Matches what carObjects places at the start: under flag 4 the wheels are still placed, the
  // body, shadow and antenna are not.
  const bool frozen = CheatFlags[4] != 0;
  if (bodyAlways || !frozen) fn(row(CarBodyHandles, car));
  for (int w = 0; w < 4; ++w) fn(row(CarWheelHandles, 4 * car + w));
  if (!frozen) fn(row(CarShadowHandles, car));
  if (!frozen && PlayerModel(car) == 7) fn(row(CarExtraHandles, car));
}

void hideCar(int32_t car, bool bodyAlways) {
  forCarObjects(car, bodyAlways, [](ObjectHandle* h) { fx::hide(h); });
}
void showCar(int32_t car) {
  // The end places the body only when flag 4 is off, whatever the wreck kind.
  forCarObjects(car, false, [](ObjectHandle* h) {
    // A row that got no object stays zero and is skipped, and the placed test keeps an object from
    // being placed twice.
    if (h && h->object && !h->placed) QU_PLACEOBJECT(h);
  });
}

void stopSkids(CarRecord& c) {
  // The squeal voice is silenced through its rate, and only if the handle still yields a voice.
  // The flag is cleared either way.
  if (c.skidA == 1) {
    if (Voice* v = sndVoice(VoiceHandle(c.carVoices.squeal))) v->rate = 0;
    c.skidA = 0;
  }
  if (c.skidB == 1) c.skidB = 0;
}

// Order is heading, x, y, z; settle reads it back by the same indexes. While airborne stays 1,
// EmitWheelSpray and EmitDust return early and EmitSurfaceSparks does not reload its timer.
void savePose(CarRecord& c) {
  c.wreckPose[0] = c.heading;
  c.wreckPose[1] = c.x;
  c.wreckPose[2] = c.y;
  c.wreckPose[3] = c.z;
  c.airborne = 1;
}

// Position and size are already in 1/1024 units: the first ball's 563200 is 550 units.
void fireBall(int32_t x, int32_t y, int32_t z, int32_t size) {
  fx::request({EFFECT_PLAIN_SPRITE, x, y, z, 0, 0, 0, 1024, 0, 6, 0, 614, size, 0, AllCellFrames, 0, 26});
  SpawnEffectObject(EffectRequest);
}

void explosionStart(int32_t X, int32_t Y, int32_t Z) {
  fireBall(X, Y, Z, 563200);
  for (int i = 0; i < 15; ++i) {
    const int32_t vx = TruncInt((12 * r() - 6) * 1024);
    const int32_t vy = TruncInt((r() + 1) * 5 * 1024);
    const int32_t vz = TruncInt((12 * r() - 6) * 1024);
    const int32_t s1 = TruncInt((100 * r() - 50) * 1024);
    const int32_t s2 = TruncInt((100 * r() - 50) * 1024);
    const int32_t s3 = TruncInt((100 * r() - 50) * 1024);
    fx::request({EFFECT_FLYING_PARTS, X, Y, Z, vx, vy, vz, 1024, -358, 0, 0, 0, s1, s2, s3, 0, 1, 1, 0, 60});
    SpawnEffectObject(EffectRequest);
  }
  // X and Z come in 1/1024 units, while the sound takes whole world units.
  PlayPositionedSound(0, 2, 4, 0, 0xE000, 22000, 0, float(X / 1024), float(Z / 1024));
}

// Twelve quads: four upright sheets and two flat squares, each in both windings.
constexpr int32_t kSplashQuads[12][12] = {
    {-60, 0, -40, -60, -300, 0, 60, -300, 0, 60, 0, -40},   {60, 0, -40, 60, -300, 0, -60, -300, 0, -60, 0, -40},
    {-40, 0, 60, 0, -300, 60, 0, -300, -60, -40, 0, -60},   {-40, 0, -60, 0, -300, -60, 0, -300, 60, -40, 0, 60},
    {-60, 0, 40, -60, -300, 0, 60, -300, 0, 60, 0, 40},     {60, 0, 40, 60, -300, 0, -60, -300, 0, -60, 0, 40},
    {40, 0, 60, 0, -300, 60, 0, -300, -60, 40, 0, -60},     {40, 0, -60, 0, -300, -60, 0, -300, 60, 40, 0, 60},
    {-60, 10, 0, -60, 10, 60, 60, 10, 60, 60, 10, 0},       {60, 10, 0, 60, 10, 60, -60, 10, 60, -60, 10, 0},
    {-60, 10, -60, -60, 10, 0, 60, 10, 0, 60, 10, -60},     {60, 10, -60, 60, 10, 0, -60, 10, 0, -60, 10, -60},
};

void sinkingStart(const CarRecord& c, int32_t X, int32_t Z) {
  const int32_t px = TruncInt(c.x * 1024), py = TruncInt(c.y * 1024), pz = TruncInt(c.z * 1024);
  for (const auto& q : kSplashQuads) {
    EffectRequest[0] = EFFECT_WATER_SPLASH;
    // One effect per quad: words 1 to 12 hold its four corners relative to the car, words 15 to 17
    // the car's own position at this moment.
    for (int k = 0; k < 12; ++k) EffectRequest[1 + k] = q[k];
    EffectRequest[13] = SplashFrames;
    EffectRequest[14] = 3;
    EffectRequest[15] = px, EffectRequest[16] = py, EffectRequest[17] = pz;
    EffectRequest[18] = 0, EffectRequest[19] = 358, EffectRequest[20] = 0, EffectRequest[21] = 31;
    SpawnEffectObject(EffectRequest);
  }
  PlayPositionedSound(0, 2, 5, 0, 0x10000, 22000, 0, float(X / 1024), float(Z / 1024));
}

void sparkleRing(int32_t car) {
  for (int i = 0; i < 10; ++i) {
    const int32_t a2 = TruncInt(359 * r() * 1024);
    const int32_t a3 = TruncInt(359 * r() * 1024);
    fx::request({EFFECT_CAR_SPARKLE, car, 0, a2, a3, 0, 0, 10240, 0, 60});
    SpawnEffectObject(EffectRequest);
  }
  // Read now rather than from the effect record, because settle may already have moved the car
  // away from where it was wrecked.
  const CarRecord& c = CarRecords[car];
  PlayPositionedSound(0, 4, 3, 0, 0xE000, 0, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
}

// Carries the car from its wreck pose toward the road two sections ahead; n = 1..39.
void settle(CarRecord& c, int32_t n) {
  // Blends from the saved pose instead of adding steps, so a repeated tick with the same n gives
  // the same place. At n = 39, x and z have covered 0.995 of the way, y and heading 0.975.
  const double f = n / 40.0;
  const RestartTarget t = RestartTargetRow(c.section);
  const RoadCentre rc = MarkerRoadCentre(t.marker);
  const double tx = rc.x, ty = double(rc.y) + 250, tz = rc.z;
  const double sh = c.wreckPose[0], sx = c.wreckPose[1], sy = c.wreckPose[2], sz = c.wreckPose[3];
  c.x = sx + (tx - sx) * EaseCurve(f);
  c.z = sz + (tz - sz) * EaseCurve(f);
  c.y = sy + (ty - sy) * f;
  // The shorter way round, on either side of the saved heading.
  double h = t.heading;
  // Shifts the target by a full turn when that is nearer. From 3.0 to -3.0 the target becomes
  // 3.283, a turn of 0.283 instead of 6; at f = 0.75 the heading is 3.212, which is wrapped back
  // to -3.071 below.
  if (std::fabs(h - 2 * kPi - sh) < std::fabs(h - sh)) h -= 2 * kPi;
  if (std::fabs(h + 2 * kPi - sh) < std::fabs(h - sh)) h += 2 * kPi;
  double heading = sh + (h - sh) * f;
  if (heading > kPi) heading -= 2 * kPi;
  if (heading < -kPi) heading += 2 * kPi;
  c.heading = heading;
}

bool placeClear(int32_t car) {
  const CarRecord& c = CarRecords[car];
  for (int32_t i = 0; i < carCount; ++i) {
    if (i == car) continue;
    const CarRecord& o = CarRecords[i];
    // Cars that are themselves wrecks do not block the place.
    if (o.exploded != 0 || o.sunk != 0 || o.wrecked != 0) continue;
    // All three distances must be under 120 to block: a car 150 away in x alone leaves the place
    // clear.
    if (std::fabs(o.x - c.x) < 120 && std::fabs(o.y - c.y) < 120 && std::fabs(o.z - c.z) < 120) return false;
  }
  return true;
}

// One tick of a wreck, shared by the three controllers. Words 1 to 3 hold the wreck's position, 4
// the car, 5 the age and 6 the life. Age 0 sets up, the middle ticks show the effect, the last 40
// carry the car back, and the record is freed once the place is clear.
void runWreck(EffectRecord& e, int32_t slot, Wreck kind) {
  (void)slot;
  int32_t* w = e.w;
  const int32_t car = w[4];
  if (!fx::raceCar(car)) {
    w[0] = EFFECT_FREE;
    return;
  }
  CarRecord& c = CarRecords[car];
  const int32_t X = w[1], Y = w[2], Z = w[3];
  const int32_t age = w[5], life = w[6];
  c.turboCharge = 100.0;
  c.turboMode = 0;
  if (age == 0) {
    // A thrown car stays visible while it tumbles and is hidden at age 30 below.
    if (kind != Wreck::Thrown) hideCar(car, kind == Wreck::Explosion);
    savePose(c);
    stopSkids(c);
    if (kind == Wreck::Explosion) explosionStart(X, Y, Z);
    if (kind == Wreck::Sinking) sinkingStart(c, X, Z);
  }
  if (kind == Wreck::Explosion) {
    // Odd ages 1 to 19, so ten more fireballs.
    if (age % 2 == 1 && age <= 20) {
      const int32_t x = TruncInt(X + (100 * r() - 50) * 1024);
      const int32_t y = TruncInt(Y + 20 * r() * 1024);
      const int32_t z = TruncInt(Z + (100 * r() - 50) * 1024);
      fireBall(x, y, z, TruncInt((250 + 300 * r()) * 1024));
    }
    // The bar rises with age: 0.8 at the start, 0.9 at age 40 and 1 at age 80, so the smoke thins
    // out.
    if (r() > 0.8 + age / 400.0) {
      const int32_t x = TruncInt(X + 40 * r() - 20);
      const int32_t z = TruncInt(Z + 40 * r() - 20);
      const int32_t vx = TruncInt((2 * r() - 1) * 1024);
      const int32_t vy = TruncInt((2 + 4 * r()) * 1024);
      const int32_t vz = TruncInt((2 * r() - 1) * 1024);
      fx::request({EFFECT_TRAN_SPRITE, x, Y, z, vx, vy, vz, 1024, 0, 5, 0, 102, 307200, 2048, UpperCellFramesB, 0, 0,
                   0, 0, 0, 0, 0, 79});
      SpawnEffectObject(EffectRequest);
    }
    // The range shrinks from 500 at age 0 to 0 at age 20. Including age 20 matters: that last
    // write sets the pitch back to 0.
    if (age <= 20 && CameraRecords) CameraRecords[car].crashPitch = r() * (20 - age) * 25;
  }
  if (kind == Wreck::Thrown && age <= 30) {
    // 10 a tick up to age 20, then 9 down to 0 at age 30. The saved x and z move along, so settle
    // starts from where the tumble ended in the plane, but from the height saved at age 0.
    const int32_t d = 30 - age < 10 ? 30 - age : 10;
    c.wreckPose[1] += d, c.wreckPose[3] += d;
    c.x += d, c.z += d;
    c.y += age < 10 ? 4 : -10;
    c.tiltAcross += 0.2;
    c.tiltAlong += 0.25;
    if (age == 30) hideCar(car, false);
  }
  // The exact match makes this happen once. An explosion gets it only when word 7 is 1.
  if (age == life - 20 && (kind != Wreck::Explosion || w[7] == 1)) sparkleRing(car);
  // With a life of 100, ages 61 to 99 give n = 1 to 39.
  if (age > life - 40) settle(c, age - life + 40);
  // The last tick is age life - 1. Unless the place is clear and the car is still racing or on
  // autopilot, the age is not advanced, so the car is held at n = 39 and tested again.
  if (age + 1 >= life) {
    if (placeClear(car) && (c.out == 0 || c.autopilot != 0)) {
      w[0] = EFFECT_FREE;
      c.restartRequest = 1;
      // Only this wreck's own flag is cleared; from then on placeClear counts this car as an
      // obstacle for others, unless another wreck flag is set.
      if (kind == Wreck::Explosion) c.exploded = 0;
      if (kind == Wreck::Sinking) c.sunk = 0;
      if (kind == Wreck::Thrown) c.wrecked = 0;
      c.turboCharge = 100.0;
      showCar(car);
      if (kind != Wreck::Explosion) PlaceCarObjects(car);
    }
    return;  // blocked: the same tick again
  }
  w[5] = age + 1;
}

}  // namespace

double EaseCurve(double t) {
  // Written as a negated test so that a NaN also becomes 0; together with the upper limit this
  // keeps the table index within 0..200.
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  return kEase[int(200 * t)] / 200.0;
}

void MoveCarExplosion(EffectRecord& e, int32_t slot) { runWreck(e, slot, Wreck::Explosion); }
void MoveCarSinking(EffectRecord& e, int32_t slot) { runWreck(e, slot, Wreck::Sinking); }
void MoveCarWreck3(EffectRecord& e, int32_t slot) { runWreck(e, slot, Wreck::Thrown); }
