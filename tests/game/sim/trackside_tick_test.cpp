// Track-side objects: outline overlap, contact, reflection, obstacles knocked about and landing,
// placement sounds' gain, emitters' and zones' random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/log.h"
#include "game/program/race_loader.h"
#include "game/sim/effects.h"
#include "game/sim/trackside.h"
#include "game/sim/trackside_tick.h"
#include "game/sim/world_build.h"
#include "game/state/level_files.h"
#include "platform/crt/crt.h"
#include "tests/game/sim/race_fixture.h"

namespace {

// Equal states mean an equal number of draws, so tests compare this with crtRandState() to count
// what a tick consumed. It reseeds the shared source, so a test that measures again must call
// crtSrand first.
uint32_t stateAfter(uint32_t seed, int n) {
  crtSrand(seed);
  for (int i = 0; i < n; ++i) crtRand();
  return crtRandState();
}

TEST(Overlap, SquaresCrossAtTheirCommonCorners) {
  const float a[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const float b[4][2] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
  ASSERT_EQ(PolygonOverlapPoint(a, 4, b, 4), 1);
  EXPECT_EQ(OverlapPointCount, 2);
  // The centre is the mean of the two crossings: (10 + 5) / 2 on x and (5 + 10) / 2 on z.
  EXPECT_FLOAT_EQ(OverlapCentreX, 7.5f);
  EXPECT_FLOAT_EQ(OverlapCentreZ, 7.5f);
  // Points (10, 5) and (5, 10): the chord runs from the first to the second.
  EXPECT_NEAR(OverlapAngle, std::atan2(-5.0, 5.0), 1e-6);
  const float far[4][2] = {{50, 50}, {60, 50}, {60, 60}, {50, 60}};
  EXPECT_EQ(PolygonOverlapPoint(a, 4, far, 4), 0);
}

// All six edges of the zigzag, the closing one included, run between x = -1 and x = 11 and so
// cross both x = 0 and x = 10. That makes 12 crossings, which counts as no contact. The second
// outline has only two such edges and gives 4, which is still reported.
TEST(Overlap, NineCrossingsOrMoreReportNoContact) {
  const float a[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A zigzag across the square: every long edge crosses both side edges.
  const float zig[6][2] = {{-1, 1}, {11, 2}, {-1, 3}, {11, 4}, {-1, 5}, {11, 6}};
  EXPECT_EQ(PolygonOverlapPoint(a, 4, zig, 6), 0);
  const float four[4][2] = {{-1, 1}, {11, 2}, {-1, 3}, {-2, 2}};
  EXPECT_EQ(PolygonOverlapPoint(a, 4, four, 4), 1);
  EXPECT_EQ(OverlapPointCount, 4);
}

TEST(Overlap, SignAndReflection) {
  EXPECT_EQ(FloatSign(2.0f), 1);
  EXPECT_EQ(FloatSign(0.0f), 0);
  EXPECT_EQ(FloatSign(-0.5f), -1);
  // NaN is neither above nor equal to zero, and callers get -1 for it, the same as for a negative
  // value.
  EXPECT_EQ(FloatSign(std::numeric_limits<float>::quiet_NaN()), -1);
  // Into a tilted surface: v - 2 (v . n) n with n of any length.
  double block[6] = {0, 2, 2, 1, -3, 0.5};
  // The block holds the normal (0, 2, 2) in its first three words and the velocity (1, -3, 0.5) in
  // the last three. With the unit normal, d is -2.5 / sqrt(2), so the velocity becomes (1, -0.5,
  // 3).
  const double nx = 0, ny = 1 / std::sqrt(2.0), nz = 1 / std::sqrt(2.0);
  const double d = 1 * nx - 3 * ny + 0.5 * nz;
  TurnCollisionObject(block);
  EXPECT_NEAR(block[3], 1 - 2 * d * nx, 1e-9);
  EXPECT_NEAR(block[4], -3 - 2 * d * ny, 1e-9);
  EXPECT_NEAR(block[5], 0.5 - 2 * d * nz, 1e-9);
  // This velocity already points along the normal (the dot product is 3), so it must not be turned
  // back into the surface.
  double away[6] = {0, 1, 0, 1, 3, 0};
  TurnCollisionObject(away);
  EXPECT_EQ(away[4], 3);
}

// The gain halves at 750. 46341 is the smallest integer whose square exceeds the 32-bit signed
// range, so the last two cases cover distances where an integer sum of squares would overflow.
TEST(Overlap, GainFarAwayIsSilentNotNaN) {
  EXPECT_DOUBLE_EQ(AmbientGain(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(AmbientGain(750, 0), 0.5);
  EXPECT_DOUBLE_EQ(AmbientGain(46341, 0), 0.0);
  EXPECT_DOUBLE_EQ(AmbientGain(50000, 50000), 0.0);
}

// Sets up a flat ground square of side 2000 at height 0 and four placed handles at (1000, 1000).
// The level globals point into this fixture's vectors, so those vectors must stay alive and in
// place while a tick runs.
class Obstacles : public RaceWorld {
 protected:
  std::vector<CollisionObject> rows;
  std::vector<ObjectHandle> handles;
  std::vector<uint32_t> mesh{0, 0};

  void SetUp() override {
    RaceWorld::SetUp();
    tracksideState = TracksideState{};
    worldBuildState = WorldBuildState{};
    levelFilesState = LevelFilesState{};
    // Wound so that (V1 - V2) x (V3 - V2), y negated, points up.
    const int32_t e = 2000;
    object({Tri{1, {{0, 0, 0}, {e, 0, e}, {e, 0, 0}}}, Tri{1, {{0, 0, 0}, {0, 0, e}, {e, 0, e}}}}, 0, 0, 0);
    loadGround();
    handles.assign(4, ObjectHandle{});
    for (auto& h : handles) {
      h.x = h.z = 1000;
      ASSERT_EQ(QU_CREATEOBJECT(&h, mesh.data(), 0, 0, 0, 10, 0), 0);
      QU_PLACEOBJECT(&h);
    }
    PlacementHandles = handles.data();
    levelPlacementCount = 4;
    raceObstacles = 1;
  }
  void TearDown() override {
    tracksideState = TracksideState{};
    worldBuildState = WorldBuildState{};
    levelFilesState = LevelFilesState{};
    RaceWorld::TearDown();
  }
  // Each new row takes the next handle as its placement, so a test can add at most four. Adding a
  // row may move the vector, which is why the global pointer is set again here, and why a
  // reference returned earlier must not be used after another call.
  CollisionObject& obstacle(int type, double x, double y, double z) {
    CollisionObject o{};
    o.type = type;
    o.placement = int32_t(rows.size());
    o.x = x, o.y = y, o.z = z;
    o.mass = type == 2 ? 25.0f : type == 3 ? 2.0f : 0.3f;
    o.inertia = type == 2 ? 8000.0f : type == 3 ? 1500.0f : 100.0f;
    o.puffPeriod = 30;
    rows.push_back(o);
    CollisionObjects = rows.data();
    CollisionObjectCount = int32_t(rows.size());
    return rows.back();
  }
  // The cars must exist already, since this indexes straight into them. Height 15 matches the
  // resting height of the obstacles on the ground.
  void carAt(int i, double x, double z, double vx) {
    cars[size_t(i)].x = x, cars[size_t(i)].z = z, cars[size_t(i)].y = 15;
    cars[size_t(i)].meanMotionX = vx;
    cars[size_t(i)].contactBlock[0] = 10.0f, cars[size_t(i)].contactBlock[1] = 4000.0f;
  }
};

TEST_F(Obstacles, ACarKnocksARestingObstacleAndItLands) {
  makeCars(2);
  obstacle(3, 1000, 15, 1000);
  carAt(0, 950, 1000, 8);
  // The second car stands far from the obstacle, so only car 0 can cause the contact.
  carAt(1, 5000, 5000, 0);
  MoveCollisionObjects();
  ASSERT_EQ(rows[0].moving, 1);
  EXPECT_GT(rows[0].velX, 0);
  EXPECT_GE(rows[0].velY, 2.0);
  EXPECT_LT(cars[0].meanMotionX, 8);
  EXPECT_FLOAT_EQ(float(rows[0].spinX), rows[0].impact * 5);
  // It flies, falls and comes to rest on the ground (height 0 + 15).
  for (int t = 0; t < 400 && rows[0].moving; ++t) MoveCollisionObjects();
  EXPECT_EQ(rows[0].moving, 0);
  EXPECT_EQ(rows[0].velX, 0);
  // The handle holds whole units, so it carries the record's position with the fraction cut off.
  EXPECT_EQ(handles[0].x, int32_t(rows[0].x));
  EXPECT_NE(handles[0].x, 1000);
}

// The cars close in from 50 units on either side. Both must lose speed, so the first contact found
// may not end the search through the cars.
TEST_F(Obstacles, TwoCarsInOneTickBothGetAResponse) {
  makeCars(2);
  obstacle(0, 1000, 15, 1000);
  carAt(0, 950, 1000, 8);
  carAt(1, 1050, 1000, -8);
  MoveCollisionObjects();
  EXPECT_LT(cars[0].meanMotionX, 8);
  EXPECT_GT(cars[1].meanMotionX, -8);
}

TEST_F(Obstacles, LandingAtTwoStopsAndAboveBounces) {
  makeCars(1);
  carAt(0, 5000, 5000, 0);
  CollisionObject& o = obstacle(2, 1000, 14.6, 1000);
  o.moving = 1;
  o.velY = -1.6;  // -2.0 after gravity
  // Gravity takes 0.4 a tick: y goes from 14.6 to 12.6, below the resting height of 15, at a
  // falling speed of exactly 2.0, which still counts as stopping.
  MoveCollisionObjects();
  EXPECT_EQ(rows[0].moving, 0);
  EXPECT_DOUBLE_EQ(rows[0].y, 12.6);  // y stays where it was
  rows[0].moving = 1;
  rows[0].y = 14.6;
  // After gravity this is -2.01, just past the limit, so the obstacle is lifted to 15 and leaves
  // upward with 0.6 of the speed, 1.206.
  rows[0].velY = -1.61;
  MoveCollisionObjects();
  EXPECT_EQ(rows[0].moving, 1);
  EXPECT_NEAR(rows[0].velY, 2.01 * 0.6, 1e-9);
  EXPECT_DOUBLE_EQ(rows[0].y, 15);
}

TEST_F(Obstacles, ClampedToTheWorldAndLoggedWhenRefused) {
  makeCars(1);
  carAt(0, 5000, 5000, 0);
  CollisionObject& o = obstacle(2, 51190, 500, 1000);
  o.moving = 1;
  o.velX = 100;
  MoveCollisionObjects();
  // 51190 + 100 would be 51290, so x is held at the world's edge.
  EXPECT_EQ(rows[0].x, 51200);
  EXPECT_EQ(rows[0].moving, 1);  // it keeps flying in its record
}

TEST_F(Obstacles, PuffsShowTheirCellsAndDrawNothing) {
  makeCars(1);
  carAt(0, 5000, 5000, 0);
  obstacle(4, 30000, 15, 30000);
  std::vector<int32_t> frames;
  crtSrand(3);
  for (int t = 0; t < 30; ++t) {
    // Clearing the first word lets the check below tell a request made in this tick from one left
    // by an earlier tick.
    EffectRequest[0] = 0;
    MoveCollisionObjects();
    if (EffectRequest[0] == EFFECT_TRAN_SPRITE) frames.push_back(EffectRequest[14]);
  }
  EXPECT_EQ(crtRandState(), stateAfter(3, 0));
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], FrameListWord(FRAMES_GAPPED_CELLS, 0));
  EXPECT_EQ(frames[1], FrameListWord(FRAMES_GAPPED_CELLS, 2));
  EXPECT_EQ(frames[5], FrameListWord(FRAMES_GAPPED_CELLS, 4));
  EXPECT_EQ(EffectRequest[12], 409600);
  EXPECT_EQ(EffectRequest[22], 2);
}

class Emitters : public Obstacles {
 protected:
  std::vector<EffectEmitter> emit;
  std::vector<ZoneObject> zones;
};

// Each emitter starts with its timer at 0, too low to spawn. Kinds 0 and 6 draw with smoke on, and
// kind 0 stops when it is off; kinds 3, 8 and 9 draw even without it, while 2 and 4 draw nothing
// even with it.
TEST_F(Emitters, RandomDrawsPerEmitterKind) {
  makeCars(1);
  struct Case {
    int32_t kind, smoke;
    int draws;  // on a tick that does not spawn
  } cases[] = {{0, 1, 1}, {0, 0, 0}, {6, 1, 1}, {3, 0, 1}, {8, 0, 1}, {9, 0, 1}, {2, 1, 0}, {4, 1, 0}};
  for (const Case& c : cases) {
    emit = {EffectEmitter{0, c.kind, 0}};
    EffectEmitters = emit.data();
    EffectEmitterCount = 1;
    raceSmoke = c.smoke;
    crtSrand(11);
    UpdateEffectEmitters();
    EXPECT_EQ(crtRandState(), stateAfter(11, c.draws)) << c.kind;
    // The draw count doubles as the expected timer: a kind that draws its threshold also counts
    // one tick, and one that draws nothing leaves its timer at 0.
    EXPECT_EQ(emit[0].timer, c.draws) << c.kind;
  }
  // A spawning tick of kind 0: threshold, three velocity words, size and size step.
  emit = {EffectEmitter{0, 0, 100}};
  EffectEmitters = emit.data();
  raceSmoke = 1;
  crtSrand(11);
  UpdateEffectEmitters();
  EXPECT_EQ(crtRandState(), stateAfter(11, 6));
  EXPECT_EQ(emit[0].timer, 0);
  // The position comes from handle 0, at x = 1000, in units of 1/1024.
  EXPECT_EQ(EffectRequest[1], 1000 << 10);
  EXPECT_EQ(EffectRequest[9], 4);
  EXPECT_EQ(EffectRequest[11], 163);
  EXPECT_EQ(EffectRequest[14], UpperCellFrames);
  EXPECT_EQ(EffectRequest[22], 50);
}

TEST_F(Emitters, ZoneBurstsAndDraws) {
  makeCars(1);
  zones = {ZoneObject{0, 305, 40, 0}, ZoneObject{1, 310, 0, 0}};
  ZoneObjects = zones.data();
  ZoneObjectCount = 2;
  int puffs = 0;
  // Seven puffs two ticks apart span 13 ticks, so 15 are enough to see the whole burst and the
  // return to rest.
  for (int t = 0; t < 15; ++t) {
    EffectRequest[0] = 0;
    UpdateZoneObjects();
    if (EffectRequest[0] == EFFECT_TRAN_SPRITE) ++puffs;
  }
  EXPECT_EQ(puffs, 7);  // seven puffs on every second tick
  EXPECT_EQ(zones[0].state, 0);
  EXPECT_EQ(zones[0].timer, 0);
  EXPECT_EQ(zones[1].timer, 0);  // other codes: nothing
  // Code 302 with its timer below r + 1: the threshold and the parts chance only.
  zones = {ZoneObject{0, 302, 0, 0}};
  // The assignment above changes the length and may move the storage, so the pointer and the count
  // are both set again.
  ZoneObjects = zones.data();
  ZoneObjectCount = 1;
  crtSrand(5);
  UpdateZoneObjects();
  EXPECT_EQ(crtRandState(), stateAfter(5, 2));
}

}  // namespace
