// Squashes, body sway and car-car debris.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/world/world.h"
#include "game/sim/car_models.h"
#include "game/sim/cars.h"
#include "game/sim/convert.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/falls.h"
#include "game/sim/view_state.h"
#include "game/sim/world_build.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/utils.h"

int32_t jumpSoundLock = 0;

namespace {

constexpr int32_t kMinSquashWords = 2000;

// A squashed copy per car, sized from the car set's largest body mesh.
std::vector<Mesh> squashBuffers[MAX_CARS];

void play(int32_t bank, int32_t group, int32_t sample, int32_t volume, const CarRecord& c) {
  PlayPositionedSound(bank, group, sample, 0, volume, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
}

int32_t model(int32_t car) { return std::clamp(PlayerModel(car), 0, CAR_MODELS - 1); }

// Words of a body mesh by the budget rule, cut at the end of the loaded car set.
size_t bodyWords(const Mesh* m) {
  // A null mesh counts as 0 words, and a negative budget is raised to 0 before the cast, which
  // would otherwise turn it into a huge size.
  if (!m) return 0;
  const int64_t w = CarMeshWords(meshVertexCount(m), meshPrimitiveCount(m));
  return std::min<size_t>(size_t(std::max<int64_t>(w, 0)), CarSetWordsFrom(m));
}

// Never less than kMinSquashWords, even when no body mesh is loaded.
size_t largestBodyWords() {
  size_t most = kMinSquashWords;
  for (const Mesh* m : CarBodyMesh) most = std::max(most, bodyWords(m));
  return most;
}

int32_t word(double v) { return TruncInt(v); }

// A body without a scene object (or a mesh the world refuses) counts as a failed change.
bool setBodyMesh(int32_t car, const Mesh* mesh) {
  // CarBodyHandles must not be null here; both callers test it first.
  ObjectHandle& h = CarBodyHandles[car];
  return h.object && mesh && QU_SETOBJECTMESH(&h, mesh, 1, car + 100, 0, -1, 0) == 0;
}

}  // namespace

// Car 0 never counts as remote, whatever its kind.
bool RemoteHumanCar(int32_t car) { return PlayerKind(car) == 2 && car != 0; }

// Places the wreck effect at the rear axle rather than the car's centre, with the car's index in
// word 4. The request block is shared and not cleared, so words not set here reach the slot with
// whatever the last request left in them.
void RequestCarWreck(int32_t car, int32_t type) {
  const CarRecord& c = CarRecords[car];
  EffectRequest[0] = type;
  EffectRequest[1] = word(c.rearAxleX * 1024);
  EffectRequest[2] = word(c.y * 1024);
  EffectRequest[3] = word(c.rearAxleZ * 1024);
  EffectRequest[4] = car;
  EffectRequest[5] = 0;
  EffectRequest[6] = 80;
  if (type == 3) EffectRequest[7] = 1;
  SpawnEffectObject(EffectRequest);
}

void RequestFlipParts(int32_t car) {
  const CarRecord& c = CarRecords[car];
  EffectRequest[0] = 5;
  EffectRequest[1] = word(c.x * 1024);
  EffectRequest[2] = word(c.y * 1024);
  EffectRequest[3] = word(c.z * 1024);
  // With draws from 0 to 1, the sideways words span -2 to 2 and the upward one 3 to 6, all times
  // 1024.
  EffectRequest[4] = word((4 * RandomUnit() - 2) * 1024);
  EffectRequest[5] = word(3 * (RandomUnit() + 1) * 1024);
  EffectRequest[6] = word((4 * RandomUnit() - 2) * 1024);
  EffectRequest[7] = 1024;
  EffectRequest[8] = -460;
  EffectRequest[9] = EffectRequest[10] = EffectRequest[11] = 0;
  for (int k = 12; k <= 14; ++k) EffectRequest[k] = word((100 * RandomUnit() - 50) * 1024);
  EffectRequest[15] = 0;
  EffectRequest[16] = 1;
  EffectRequest[17] = 0;
  EffectRequest[18] = 0;
  EffectRequest[19] = 30;
  SpawnEffectObject(EffectRequest);
}

// Builds the flat body in the car's own buffer, because cars of one model share the source mesh.
// It always starts from that source, so repeated squashes do not flatten further. The sound plays
// even when there is no mesh to change.
void SquashCarMeshAt(int32_t car, int32_t volume) {
  CarRecord& c = CarRecords[car];
  const Mesh* src = CarBodyMesh[model(car)];
  if (src && CarBodyHandles) {
    std::vector<Mesh>& buf = squashBuffers[car];
    const size_t need = largestBodyWords();
    // Sized for the largest body in the set, so a change of model does not by itself force a
    // reallocation, and the buffer keeps its address while the need does not grow.
    if (buf.size() < need) buf.assign(need, 0);
    const size_t words = std::min(bodyWords(src), buf.size());
    std::memcpy(buf.data(), src, words * sizeof(Mesh));
    // Limits the vertices to those that were copied. The first two words are the counts and each
    // vertex takes three, so 2000 words hold at most 666. The inner min keeps the subtraction from
    // wrapping below zero.
    const uint32_t n = std::min<uint32_t>(meshVertexCount(src), uint32_t((words - std::min<size_t>(words, 2)) / 3));
    const int32_t* from = meshVertices(src);
    auto* to = reinterpret_cast<int32_t*>(buf.data() + 2);
    for (uint32_t i = 0; i < n; ++i) {
      // A vertex (100, 50, -100) becomes (120, 10, -160): a fifth of the height, but wider and
      // longer.
      to[3 * i] = TruncInt(from[3 * i] * 1.2);
      to[3 * i + 1] = TruncInt(from[3 * i + 1] / 5.0);
      to[3 * i + 2] = TruncInt(from[3 * i + 2] * 1.6);
    }
    if (!setBodyMesh(car, buf.data())) logPrintf("Error while changing car mesh\n");
  }
  play(0, 2, 6, volume, c);
}


void StartSquash(int32_t car, int32_t event, int32_t volume) {
  CarRecord& c = CarRecords[car];
  // Event 3 starts a squash only while the timer is 0; any other event needs a pending squash and
  // an unsquashed mesh. The assignments below make both tests fail, so a repeated call does
  // nothing until the state is reset.
  if (!((event == 3 && c.squashTimer == 0) || (c.meshSquashed == 0 && c.squashPending == 1))) return;
  c.meshSquashed = 1;
  // A remote human's pending flag is left alone here and in RestoreCarMesh.
  if (!RemoteHumanCar(car)) c.squashPending = 1;
  c.squashTimer = 1;
  SquashCarMeshAt(car, volume);
}

// Undoes StartSquash. The flags, timer and wheels are reset even if the mesh change fails; only
// the result, 0 instead of 1, reports it.
int32_t RestoreCarMesh(int32_t car) {
  CarRecord& c = CarRecords[car];
  c.meshSquashed = 0;
  if (!RemoteHumanCar(car)) c.squashPending = 0;
  int32_t ok = 1;
  if (CarBodyHandles && !setBodyMesh(car, CarBodyMesh[model(car)])) {
    // The race goes on with the flat mesh rather than ending mid-race.
    logPrintf("Error while changing car mesh\n");
    ok = 0;
  }
  RebuildCarWheelMeshes(car);
  c.squashTimer = 0;
  return ok;
}

void SquashSmokePuff(int32_t car) {
  // Only draws under 1/6 go on: 0.1 gives 0 and smokes, 0.2 gives 1 and returns.
  if (TruncInt(6 * RandomUnit()) != 0) return;
  const CarRecord& c = CarRecords[car];
  EffectRequest[0] = 1;
  EffectRequest[1] = word((c.x + 50 * RandomUnit() - 25) * 1024);
  EffectRequest[2] = word((c.y + 10) * 1024);
  EffectRequest[3] = word((c.z + 50 * RandomUnit() - 25) * 1024);
  EffectRequest[4] = word((RandomUnit() - 0.5) * 1024);
  EffectRequest[5] = word((RandomUnit() + 1) * 1024);
  EffectRequest[6] = word((RandomUnit() - 0.5) * 1024);
  EffectRequest[7] = 1024;
  EffectRequest[8] = 0;
  EffectRequest[9] = 5;
  EffectRequest[10] = 3072;
  EffectRequest[11] = 102;
  EffectRequest[12] = word((RandomUnit() + 1) * 150 * 1024);
  EffectRequest[13] = word((RandomUnit() + 1) * 3 * 1024);
  EffectRequest[14] = UpperCellFrames;
  // These words must be zeroed because the block keeps old values; RequestFlipParts, for one,
  // leaves 30 in word 19.
  for (int k = 15; k <= 21; ++k) EffectRequest[k] = 0;
  EffectRequest[22] = 50;
  SpawnEffectObject(EffectRequest);
}

// Turns the change in the car's motion into body sway. The change is capped at 0.5 per world axis,
// rotated by the heading into the car's own axes and added to the running sway. At heading 0, a
// change of 0.2 along x takes 0.6 off swayAlong before damping.
void CarBodySway(int32_t car) {
  CarRecord& c = CarRecords[car];
  const double a = kGameTwoPi - c.heading;
  const double ax = std::clamp(c.motionX - c.prevMotionX, -0.5, 0.5);
  const double az = std::clamp(c.motionZ - c.prevMotionZ, -0.5, 0.5);
  c.swayAcross -= (std::cos(a) * az + std::sin(a) * ax) * 3.0;
  c.swayAlong += (std::sin(a) * az - std::cos(a) * ax) * 3.0;
  c.swayAlong *= c.swayDampAlong;
  c.swayAcross *= c.swayDampAcross;
  // Limiting comes after damping, so the stored sway, and the antenna bend computed from it, stays
  // within the car's limits.
  c.swayAlong = std::clamp(c.swayAlong, -c.swayLimitAlong, c.swayLimitAlong);
  c.swayAcross = std::clamp(c.swayAcross, -c.swayLimitAcross, c.swayLimitAcross);
  if (model(car) != ANTENNA_MODEL || !CarAntennaMeshes) return;
  Mesh* m = CarAntennaMeshes[car];
  auto* v = reinterpret_cast<int32_t*>(m + 2);
  // Point 0 stays fixed and the bend grows towards the tip, which takes the full sway. A swayAlong
  // of 10 puts the x of points 1 to 3 at 16, 19 and 25.
  const double bend[3] = {0.15, 0.4, 1.0};
  for (int k = 1; k <= 3; ++k) {
    v[3 * k] = TruncInt(15 + bend[k - 1] * c.swayAlong);
    v[3 * k + 2] = TruncInt(10 + bend[k - 1] * c.swayAcross);
  }
  // The top sprite: after four points and three 4-word lines, words 7 and 8 of its record.
  m[2 + 12 + 12 + 7] = Mesh(50 * SpriteScaleX);
  m[2 + 12 + 12 + 8] = Mesh(50 * SpriteScaleY);
}

void CarCarImpactEffects(int32_t a, int32_t b) {
  const CarRecord& A = CarRecords[a];
  const CarRecord& B = CarRecords[b];
  const BodyRecord& bodyA = BodyRecords[a];
  // Half the summed impact times 30, without the fraction: impacts of 100 and 60 give 2400. The
  // cap is tested while the value is still a double, so a huge one never reaches the integer cast.
  const double v = std::trunc(std::fabs(bodyA.impact + BodyRecords[b].impact) / 2 * 30);
  play(0, 2, 0, v >= 65536 ? 65536 : int32_t(v), A);
  // Six separate requests with fresh draws; each may be placed or dropped on its own.
  for (int k = 0; k < 6; ++k) {
    EffectRequest[0] = 5;
    // 22282.24 is 21.76 x 1024, so contact coordinates are scaled by 21.76 and put into 1024ths in
    // one step.
    EffectRequest[1] = word(bodyA.contactX * 22282.24);
    EffectRequest[2] = word((A.y + B.y) / 2 * 1024);
    EffectRequest[3] = word(bodyA.contactZ * 22282.24);
    // The debris starts midway between the cars' heights and drifts with the average of their mean
    // motions, plus a random spread.
    EffectRequest[4] = word(((A.meanMotionX + B.meanMotionX) / 2 + 6 * RandomUnit() - 3) * 1024);
    EffectRequest[5] = word(3 * (RandomUnit() + 1) * 1024);
    EffectRequest[6] = word(((A.meanMotionZ + B.meanMotionZ) / 2 + 6 * RandomUnit() - 3) * 1024);
    EffectRequest[7] = 1024;
    EffectRequest[8] = -614;
    EffectRequest[9] = EffectRequest[10] = EffectRequest[11] = 0;
    for (int j = 12; j <= 14; ++j) EffectRequest[j] = word((100 * RandomUnit() - 50) * 1024);
    EffectRequest[15] = 0;
    EffectRequest[16] = 1;
    EffectRequest[17] = 0;
    EffectRequest[18] = 0;
    EffectRequest[19] = 15;
    SpawnEffectObject(EffectRequest);
  }
}
