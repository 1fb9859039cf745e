// Skid marks, tyre smoke and the squeal of a sliding car, and the per-frame car emitters' entry.
#include <cmath>

#include "game/sim/skid_marks.h"
#include "engine/core/maths.h"
#include "engine/sound/sound.h"
#include "game/sim/car_models.h"
#include "game/sim/effect_common.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"

using fx::r;

// Both tables are indexed by the sample number that runPair derives from the surface code. A
// volume of 0 makes that surface silent although its mark may still be drawn.
const int32_t SkidSoundVolume[10] = {65536, 32768, 0, 0, 32768, 0, 0, 65536, 0, 0};
const int32_t SkidSoundRate[10] = {10000, 12000, 0, 0, 12000, 0, 0, 10000, 0, 0};

// Code 17 has last digit 7 and gives 42. A result of -1 does more than hide the mark: runPair then
// treats the car as not sliding, so smoke and squeal stop too.
int32_t SkidColour(int32_t code) {
  // The table covers codes 0..29 in decades; 30..39 take the same decade rule.
  static constexpr int32_t kByLastDigit[10] = {38, 92, 92, 38, 42, 38, -1, 42, -1, 0};
  if (code < 0 || code > 39) return -1;
  return kByLastDigit[code % 10];
}

namespace {

// Per axle in CarRecord::skidMarkState: four edge x, last height, four edge z, last centre x, z.
struct AxleState {
  // Points into the car record, so writes through these accessors last until the next frame. One
  // axle takes 11 words.
  int32_t* s;
  int32_t& edgeX(int k) { return s[k]; }
  int32_t& height() { return s[4]; }
  int32_t& edgeZ(int k) { return s[5 + k]; }
  int32_t& centreX() { return s[9]; }
  int32_t& centreZ() { return s[10]; }
};

// True when the slip angle is more than 22.5 degrees away from both straight ahead and straight
// back. It expects an angle from 0 to 2 pi; a negative one is never sideways.
bool sideways(double slip) {
  return (slip > kPi / 8 && slip < 7 * kPi / 8) || (slip > 9 * kPi / 8 && slip < 15 * kPi / 8);
}

struct Pair {
  bool rear;
  double cx, cz;
  double slip;
  int32_t codeA, codeB;
  // Refers to the car's own flag, which remembers between frames whether this axle was already
  // sliding.
  int32_t& flag;
  AxleState state;
  const char* logName;
};

// The edge points of a mark at the axle centre, across the path from the last centre.
struct MarkShape {
  int32_t mx, mz, ynew, dY;
  int32_t v[4][2];  // vertices 0, 1, 4, 5 (x, z), relative to (mx, mz)
};

// Works out where both wheels of the axle touch now. T is the distance from the axle centre to a
// wheel along the car's side, and W the distance from a wheel's middle to the mark's edge,
// measured across the path travelled rather than across the car, so the mark keeps its width while
// the car slides at an angle.
MarkShape shapeOf(const CarRecord& c, Pair& p, int32_t W, int32_t T) {
  MarkShape m{};
  m.mx = TruncInt(p.cx), m.mz = TruncInt(p.cz);
  const double across = std::atan2(p.cz - p.state.centreZ(), p.cx - p.state.centreX()) + kPi / 2;
  m.ynew = TruncInt(c.y + 20 * std::sin(c.tiltAlong));
  m.dY = fx::sat(int64_t(m.ynew) - p.state.height());
  const double side = c.heading + kPi / 2;
  const int32_t lx = TruncInt(std::cos(side) * T), lz = TruncInt(std::sin(side) * T);
  const int32_t rx = TruncInt(-std::cos(side) * T), rz = TruncInt(-std::sin(side) * T);
  const double cp = std::cos(across) * W, sp = std::sin(across) * W;
  m.v[0][0] = TruncInt(lx + cp), m.v[0][1] = TruncInt(lz + sp);
  m.v[1][0] = TruncInt(lx - cp), m.v[1][1] = TruncInt(lz - sp);
  m.v[2][0] = TruncInt(rx + cp), m.v[2][1] = TruncInt(rz + sp);
  m.v[3][0] = TruncInt(rx - cp), m.v[3][1] = TruncInt(rz - sp);
  return m;
}

// Edges are kept in world coordinates, because the next mark has a different origin and must start
// exactly where this one ends.
void storeState(Pair& p, const MarkShape& m) {
  p.state.height() = m.ynew;
  for (int k = 0; k < 4; ++k) {
    p.state.edgeX(k) = fx::add(m.v[k][0], m.mx);
    p.state.edgeZ(k) = fx::add(m.v[k][1], m.mz);
  }
  p.state.centreX() = m.mx;
  p.state.centreZ() = m.mz;
}

void layMark(Pair& p, const MarkShape& m, int32_t colour) {
  // The marks form a ring: once the last slot is used, the next mark overwrites slot 0, the
  // oldest.
  const int32_t i = SkidMarkNextFree >= 0 && SkidMarkNextFree < SKID_MARKS ? SkidMarkNextFree : 0;
  Mesh* mesh = SkidMarkMeshes[i];
  // The stored edges are made relative to the new centre: an edge at x 1000 with the centre at
  // 1030 becomes -30.
  const int32_t old[4][2] = {{fx::sat(int64_t(p.state.edgeX(0)) - m.mx), fx::sat(int64_t(p.state.edgeZ(0)) - m.mz)},
                             {fx::sat(int64_t(p.state.edgeX(1)) - m.mx), fx::sat(int64_t(p.state.edgeZ(1)) - m.mz)},
                             {fx::sat(int64_t(p.state.edgeX(2)) - m.mx), fx::sat(int64_t(p.state.edgeZ(2)) - m.mz)},
                             {fx::sat(int64_t(p.state.edgeX(3)) - m.mx), fx::sat(int64_t(p.state.edgeZ(3)) - m.mz)}};
  const int32_t verts[8][3] = {{m.v[0][0], 0, m.v[0][1]},    {m.v[1][0], 0, m.v[1][1]},
                               {old[0][0], m.dY, old[0][1]}, {old[1][0], m.dY, old[1][1]},
                               {m.v[2][0], 0, m.v[2][1]},    {m.v[3][0], 0, m.v[3][1]},
                               {old[2][0], m.dY, old[2][1]}, {old[3][0], m.dY, old[3][1]}};
  mesh[0] = 8, mesh[1] = 4;
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < 3; ++k) mesh[2 + 3 * v + k] = uint32_t(verts[v][k]);
  // Vertices 0 to 3 form one wheel's strip and 4 to 7 the other's, each cut into two triangles
  // that share an edge.
  const uint32_t tris[4][3] = {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}};
  for (int t = 0; t < 4; ++t) {
    // Two count words and 8 vertices of 3 words put the first triangle at word 26; each triangle
    // takes 5 words.
    Mesh* q = mesh + 26 + 5 * t;
    q[0] = 20;
    for (int k = 0; k < 3; ++k) q[1 + k] = tris[t][k];
    q[4] = uint32_t(colour);
  }
  if (SkidMarkHandles) {
    ObjectHandle* h = &SkidMarkHandles[i];
    if (h->object) {
      QU_SETOBJECTMESH(h, mesh, 0, 200, 0, 20, 0);
      fx::setPose(h, m.mx, m.ynew, m.mz, 0, 0, 0);
      fx::placeOrMove(h, p.logName);
    }
  }
  SkidMarkNextFree = i + 1 >= SKID_MARKS ? 0 : i + 1;
}

// The starting rate rises with speed: sample 1 at 50 km/h gets 12000 + 5000 = 17000.
VoiceHandle startSqueal(const Pair& p, int32_t k, double speed) {
  return PlayPositionedSound(0, 1, k, -1, SkidSoundVolume[k], TruncInt(SkidSoundRate[k] + 100 * speed), 0,
                             float(TruncInt(p.cx)), float(TruncInt(p.cz)));
}
void stopVoice(int32_t handle) {
  if (Voice* v = sndVoice(VoiceHandle(handle))) v->rate = 0;
}

bool smokeless(int32_t code) { return code == 5 || code == 15 || code == 25; }

void smokePuffs(const CarRecord& c, const Pair& p, int32_t T) {
  const double angles[2] = {c.heading + kPi / 2, c.heading - kPi / 2};
  for (double a : angles) {
    // The same random s feeds two fields in opposite ways: 0.5 gives 512 in one and 16 in the
    // last, while a larger s raises the first and lowers the second.
    const double s = 0.2 + 0.4 * r();
    // Positions are passed in 1/1024 units, hence the scaling before truncation, which keeps the
    // fraction.
    const int32_t x = TruncInt((p.cx + std::cos(a) * T) * 1024);
    const int32_t y = TruncInt(c.y * 1024);
    const int32_t z = TruncInt((p.cz + std::sin(a) * T) * 1024);
    const int32_t vx = TruncInt(2048 * r()), vz = TruncInt(2048 * r());
    const int32_t size = TruncInt((50 + 100 * r()) * 1024);
    const int32_t sizeStep = TruncInt((r() + 1) * 4 * 1024);
    fx::request({EFFECT_TRAN_SPRITE, x, y, z, vx, 1024, vz, 512, 0, 4, 0, TruncInt(1024 * s), size, sizeStep,
                 UpperCellFrames, 0, 0, 0, 0, 0, 0, 0, TruncInt(8 / s)});
    SpawnEffectObject(EffectRequest);
  }
}

// Runs one axle's slide as a two-state machine held in p.flag. The first sliding frame only
// records the edges and, for the rear axle, starts the squeal; later frames add smoke, marks and
// sound updates. Only the rear axle touches the voice, so the two calls per car do not fight over
// one handle.
void runPair(CarRecord& c, Pair& p, int32_t W, int32_t T) {
  const int32_t colour = SkidColour(p.codeA);
  const double speed = c.speedKmh;
  bool sliding;
  if (p.rear)
    sliding = ((sideways(p.slip) && speed > 8) || c.brakeSkidCountdown != 0) && c.airborne == 0 && colour != -1;
  else
    sliding = sideways(p.slip) && speed > 10 && c.airborne == 0 && colour != -1;
  if (!sliding) {
    if (p.rear && p.flag == 1) stopVoice(c.carVoices.squeal);
    p.flag = 0;
    return;
  }
  if (p.flag == 0) {
    p.flag = 1;
    // No mark is laid yet, since there is no earlier edge of this slide to join it to.
    storeState(p, shapeOf(c, p, W, T));
    if (p.rear) {
      int32_t k = p.codeA % 10;
      if (k == 9) k = 4;
      // A squeal the restart left on the handle would otherwise loop for ever.
      stopVoice(c.carVoices.squeal);
      c.carVoices.squeal = int32_t(startSqueal(p, k, speed));
    }
    return;
  }
  if (!smokeless(p.codeA) && !smokeless(p.codeB) && raceSetup.smoke == 1) smokePuffs(c, p, T);
  const double dx = p.cx - p.state.centreX(), dz = p.cz - p.state.centreZ();
  // The stored centre stays put until a mark is laid, so short moves add up: at 12 units a frame
  // the third frame reaches 36 and lays one.
  if (std::sqrt(dx * dx + dz * dz) > 30 && raceSetup.skidMarks == 1) {
    const MarkShape m = shapeOf(c, p, W, T);
    layMark(p, m, colour);
    storeState(p, m);
  }
  if (p.rear) {
    const int32_t k = p.codeA % 9;
    if (c.prevWheelSurface[2] % 9 == k) {
      if (Voice* v = sndVoice(VoiceHandle(c.carVoices.squeal)))
        v->rate = uint32_t(std::max(0, TruncInt(SkidSoundRate[k] + 25 * speed)));
    } else {
      // A voice keeps the sample it was started with, so a change of surface needs a new voice.
      stopVoice(c.carVoices.squeal);
      c.carVoices.squeal = int32_t(startSqueal(p, k, speed));
    }
  }
}

}  // namespace

void UpdateSkidMarks() {
  if (!fx::raceCar(currentCar)) return;
  CarRecord& c = CarRecords[currentCar];
  const int32_t model = PlayerModel(currentCar);
  // Without wheel data both sizes are 0, which collapses the marks to no width instead of reading
  // outside the table.
  const int32_t W = WheelInfo && model >= 0 && model < CAR_MODELS ? WheelInfo[model][0].maxZ : 0;
  const int32_t T = WheelInfo && model >= 0 && model < CAR_MODELS ? WheelInfo[model][0].offsetZ : 0;
  Pair a{true, c.rearAxleX, c.rearAxleZ, c.rearSlip, c.wheelSurface[2], c.wheelSurface[3], c.skidA,
         AxleState{c.skidMarkState}, "SLADD OBJ 1"};
  runPair(c, a, W, T);
  Pair b{false, c.frontAxleX, c.frontAxleZ, c.frontSlip, c.wheelSurface[0], c.wheelSurface[1], c.skidB,
         AxleState{c.skidMarkState + 11}, "SLADD OBJ 2"};
  runPair(c, b, W, T);
}

void EmitCarEffects() {
  if (!fx::raceCar(currentCar)) return;
  const CarRecord& c = CarRecords[currentCar];
  // Tested before the emitters run, so a car in one of these states gets no new marks, spray or
  // dust.
  if (c.exploded != 0 || c.sunk != 0 || c.wrecked != 0) return;
  UpdateSkidMarks();
  EmitWheelSpray();
  EmitLandingDust();
  EmitDust();
}
