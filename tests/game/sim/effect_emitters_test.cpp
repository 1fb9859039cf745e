/*
 * Checks the emitters that turn car state into effect records, and the wreck controllers that move
 * a car until it is handed back. A test sets fields on a car, calls an emitter and reads the raw
 * words of EffectRecords, where w[0] is the type and 0 marks an ended effect. UpdateEffectObjects
 * then ages the records and writes what is drawn into the mesh buffers. The per-car emitters work
 * on the car chosen by currentCar, so a test switches that before it looks at another car. Tests
 * of random values seed the generator twice, so the order of the draws is part of what they fix.
 */
#include "tests/game/sim/effect_fixture.h"

#include "engine/core/maths.h"
#include "game/sim/restart.h"

#include <cmath>

#include "game/sim/track.h"
#include "game/state/utils.h"

namespace {

// Base for the tests here: two cars, with car 0 current. The helpers bring a car into a known
// slide and count or wipe records, so that a test can compare the pool before and after one call.
class EmitterTest : public EffectWorld {
 protected:
  void SetUp() override {
    EffectWorld::SetUp();
    makeCars(2, 1000, 1000);
    currentCar = 0;
  }
  // Fills the visible list by hand with all objects in use. It takes worldFreeTop at the moment of
  // the call, so objects must be created before it, or the road walk will not meet them.
  void visibleAll() {
    int32_t n = worldFreeTop;
    for (int32_t i = 0; i < n; ++i) worldVisible[i] = &worldObjectPool[i];
    cam->gatheredCount = n;
  }
  // Goes by the type word alone. Wiped and ended records have type 0, so passing 0 would count the
  // free slots.
  int count(int32_t type) const {
    int n = 0;
    for (const EffectRecord& e : EffectRecords) n += e.w[0] == type;
    return n;
  }
  // Wipes the records but neither SkidMarkNextFree nor the skid state in the cars; tests that
  // depend on those reset them separately.
  void clearPool() { std::memset(EffectRecords, 0, sizeof EffectRecords); }
  // The rear pair slides on `code` at `speed`.
  void slide(int32_t code, double speed, double slip = kPi / 2) {
    CarRecord& c = cars[0];
    // The previous surface gets the same code, so the slide does not look like a change of
    // surface.
    for (int k = 0; k < 4; ++k) c.wheelSurface[k] = code, c.prevWheelSurface[k] = code;
    c.speedKmh = speed;
    c.rearSlip = c.frontSlip = slip;
    // The axles are set from the car's position, not moved from where they were, so calling this
    // again undoes any shift a test has added.
    c.rearAxleX = c.x - 30, c.rearAxleZ = c.z;
    c.frontAxleX = c.x + 30, c.frontAxleZ = c.z;
  }
};

// Both limits are strict: 8.0 gives nothing and 8.1 the rear pair, 10.0 still the rear pair alone
// and 10.1 both.
TEST_F(EmitterTest, RearPairSlidesAbove8AndTheFrontAbove10) {
  struct Case {
    double speed, slip;
    int32_t brake, airborne;
    int a, b;
  };
  // The slip angle has to point far enough sideways: at 50 km/h, pi/8 and 7 pi/8 give nothing,
  // while pi/2 at speed and 10 pi/8 do. A running brake countdown makes the rear pair slide even
  // with slip 0, and an airborne car leaves nothing at all.
  const Case cases[] = {{8.0, kPi / 2, 0, 0, 0, 0},  {8.1, kPi / 2, 0, 0, 1, 0},     {10.0, kPi / 2, 0, 0, 1, 0},
                        {10.1, kPi / 2, 0, 0, 1, 1}, {50, kPi / 8, 0, 0, 0, 0},      {50, 7 * kPi / 8, 0, 0, 0, 0},
                        {50, 0.0, 3, 0, 1, 0},       {50, kPi / 2, 0, 1, 0, 0},      {50, 10 * kPi / 8, 0, 0, 1, 1}};
  for (const Case& k : cases) {
    // The skid state carries over from call to call, so each case has to start from a car that was
    // not sliding.
    cars[0].skidA = cars[0].skidB = 0;
    slide(0, k.speed, k.slip);
    cars[0].brakeSkidCountdown = k.brake;
    cars[0].airborne = k.airborne;
    UpdateSkidMarks();
    EXPECT_EQ(cars[0].skidA, k.a) << k.speed << " " << k.slip;
    EXPECT_EQ(cars[0].skidB, k.b) << k.speed << " " << k.slip;
  }
}

TEST_F(EmitterTest, SkidColoursBySurfaceCode) {
  // The colour depends on the last digit of the code: 15 and 35 both give entry 5, which is 38.
  // Entries of -1 mean no mark, as do codes outside 0 to 39; the 0 for digit 9 is a different
  // result from -1.
  const int32_t expect[10] = {38, 92, 92, 38, 42, 38, -1, 42, -1, 0};
  for (int32_t code = 0; code < 40; ++code) EXPECT_EQ(SkidColour(code), expect[code % 10]) << code;
  EXPECT_EQ(SkidColour(-1), -1);
  EXPECT_EQ(SkidColour(40), -1);
}

TEST_F(EmitterTest, MarksSmokeAndOptions) {
  struct Case {
    int32_t code, marks, smoke;
    bool wantMark, wantSmoke;
  };
  // Surface and options act independently. Code 15 marks without smoke, 6 and 8 give neither, code
  // 2 with marks off still smokes, and code 34 with smoke off still marks.
  const Case cases[] = {{0, 1, 1, true, true},  {15, 1, 1, true, false}, {6, 1, 1, false, false},
                        {8, 1, 1, false, false}, {2, 0, 1, false, true}, {34, 1, 0, true, false}};
  for (const Case& k : cases) {
    clearPool();
    SkidMarkNextFree = 0;
    cars[0].skidA = cars[0].skidB = 0;
    raceSetup.skidMarks = k.marks, raceSetup.smoke = k.smoke;
    slide(k.code, 60);
    UpdateSkidMarks();  // first frame: state only
    EXPECT_EQ(busy(), 0);
    // A mark spans the way from the last axle position to the present one, so the axles must move
    // before the second call.
    cars[0].rearAxleX += 40, cars[0].frontAxleX += 40;
    UpdateSkidMarks();
    EXPECT_EQ(SkidMarkNextFree > 0, k.wantMark) << k.code;
    EXPECT_EQ(count(EFFECT_TRAN_SPRITE) > 0, k.wantSmoke) << k.code;
    if (k.wantMark) {
      const Mesh* m = SkidMarkMeshes[0];
      EXPECT_EQ(m[0], 8u);
      EXPECT_EQ(m[1], 4u);
      EXPECT_EQ(m[26], 20u);
      // Word 30 carries the colour: 38 for codes 0 and 15, 42 for code 34.
      EXPECT_EQ(int32_t(m[30]), SkidColour(k.code));
      EXPECT_EQ(markHandles[0].placed, 1);
      EXPECT_EQ(markHandles[0].x, TruncInt(cars[0].rearAxleX));
    }
  }
}

// After the first call, which lays nothing, each step lays one mark for the rear pair and one for
// the front. 350 steps give 700 marks and bring the index back to 0; the next step overwrites
// objects 0 and 1 and leaves it at 2.
TEST_F(EmitterTest, The701stMarkReusesObjectZero) {
  slide(0, 60);
  UpdateSkidMarks();
  for (int i = 0; i < 350; ++i) {
    cars[0].rearAxleX += 31, cars[0].frontAxleX += 31;
    UpdateSkidMarks();
  }
  EXPECT_EQ(SkidMarkNextFree, 0);
  const int32_t firstX = markHandles[0].x;
  cars[0].rearAxleX += 31, cars[0].frontAxleX += 31;
  UpdateSkidMarks();
  EXPECT_EQ(SkidMarkNextFree, 2);
  EXPECT_NE(markHandles[0].x, firstX);
}

// The limit is strict: 100 km/h gives none, 101 does. A local player's car gets two sparks per
// tick, a computer car one.
TEST_F(EmitterTest, SparksAbove100ForSixTicksOnePerComputerCar) {
  CarRecord& c = cars[0];
  for (int k = 0; k < 4; ++k) c.firstWheelSurface[k] = 90;
  c.speedKmh = 100;
  EmitSurfaceSparks();
  EXPECT_EQ(busy(), 0);
  c.speedKmh = 101;
  players[0].kind = 0;
  EmitSurfaceSparks();
  EXPECT_EQ(count(EFFECT_HANDLE_PLOT), 2);
  for (int k = 0; k < 4; ++k) c.firstWheelSurface[k] = 0;
  // The emitter goes on after the wheels have left the surface. The first call counts as one of
  // the six ticks, so five of these eight calls still add two each: 2 + 10 = 12.
  for (int t = 0; t < 8; ++t) EmitSurfaceSparks();
  EXPECT_EQ(count(EFFECT_HANDLE_PLOT), 12);
  clearPool();
  currentCar = 1;
  players[1].kind = 1;
  cars[1].speedKmh = 150;
  cars[1].firstWheelSurface[2] = 90;
  EmitSurfaceSparks();
  EXPECT_EQ(count(EFFECT_HANDLE_PLOT), 1);
}

TEST_F(EmitterTest, SparkRequestFollowsTheDrawSequence) {
  CarRecord& c = cars[0];
  c.firstWheelSurface[1] = 90;
  c.speedKmh = 144;
  c.heading = 0.5;
  players[0].kind = 2;
  crtSrand(77);
  // Takes the four draws in the order the emitter is to take them; the same seed is then set
  // again. An added, dropped or swapped draw in the emitter would shift the values after it.
  const double d = std::trunc(20 * RandomUnit()), r1 = RandomUnit(), r2 = RandomUnit(), r3 = RandomUnit();
  crtSrand(77);
  EmitSurfaceSparks();
  // Turns the offset of wheel 1 by the heading: the random distance d is added along the car,
  // while the sideways offset stays as it is.
  const double px = c.x + std::cos(0.5) * (c.probeLong[1] + d) - std::sin(0.5) * c.probeLat[1];
  const int32_t* w = EffectRecords[0].w;
  EXPECT_EQ(w[0], EFFECT_HANDLE_PLOT);
  // Positions and speeds are stored as whole numbers in units of 1/1024. The spark inherits a
  // tenth of the car's speed, 14.4 here, split by the heading, plus a random part between -1 and
  // 1.
  EXPECT_EQ(w[1], TruncInt(px * 1024));
  EXPECT_EQ(w[4], TruncInt((2 * r1 - 1 + std::cos(0.5) * 144 / 10) * 1024));
  EXPECT_EQ(w[5], 1228);
  EXPECT_EQ(w[6], TruncInt((2 * r2 - 1 + std::sin(0.5) * 144 / 10) * 1024));
  EXPECT_EQ(w[9], TruncInt((15 - 5 * r3) * 1024));
  EXPECT_EQ((std::vector<int32_t>{w[7], w[8], w[10], w[11], w[12], w[13]}),
            (std::vector<int32_t>{993, -153, -614, 1, 0, 15}));
}

TEST_F(EmitterTest, TurboPuffsAndSkidSmokeFollowTheDrawSequence) {
  CarRecord& c = cars[0];
  c.meshBounds[1] = -40;
  c.heading = 1.0;
  players[0].model = 2;
  crtSrand(9);
  // More than enough for the burst: ten puffs of five draws each use 50. The skid smoke below
  // starts from the same seed, so its first puff reads r[0] to r[4].
  std::vector<double> r(60);
  for (double& v : r) v = RandomUnit();
  crtSrand(9);
  EmitTurboBurst();
  ASSERT_EQ(count(EFFECT_TRAN_SPRITE), 10);
  for (int i = 0; i < 10; ++i) {
    const int32_t* w = EffectRecords[i].w;
    const double* d = &r[size_t(5 * i)];
    EXPECT_EQ(w[4], TruncInt((4 * d[0] - 2) * 1024));
    EXPECT_EQ(w[5], TruncInt(1024 * d[1]));
    EXPECT_EQ(w[6], TruncInt((4 * d[2] - 2) * 1024));
    EXPECT_EQ(w[15], TruncInt(-40 + 20 * d[3]));
    EXPECT_EQ(w[17], TruncInt(60 * d[4] - 30));
    // w[19] is the heading in tenths of a degree.
    EXPECT_EQ((std::vector<int32_t>{w[9], w[11], w[12], w[13], w[14], w[19], w[22]}),
              (std::vector<int32_t>{4, 153, 204800, 2048, LowerCellFrames, TruncInt(1.0 * 180 / kGamePi * 10), 50}));
  }
  clearPool();
  slide(0, 60);
  // The first sliding call changes state without smoke. It runs before the seed is set, so the
  // smoke of the next call begins with the first draw.
  UpdateSkidMarks();
  crtSrand(9);
  UpdateSkidMarks();
  ASSERT_EQ(count(EFFECT_TRAN_SPRITE), 4);  // both pairs smoke; pair A first
  // The size s lies between 0.2 and 0.6 and also sets w[22], so small puffs get the larger value:
  // 8 / 0.2 = 40 against 8 / 0.6 = 13.
  const double s = 0.2 + 0.4 * r[0];
  const int32_t* w = EffectRecords[0].w;
  EXPECT_EQ(w[4], TruncInt(2048 * r[1]));
  EXPECT_EQ(w[6], TruncInt(2048 * r[2]));
  EXPECT_EQ(w[12], TruncInt((50 + 100 * r[3]) * 1024));
  EXPECT_EQ(w[13], TruncInt((r[4] + 1) * 4 * 1024));
  EXPECT_EQ(w[11], TruncInt(1024 * s));
  EXPECT_EQ(w[22], TruncInt(8 / s));
  EXPECT_EQ(w[7], 512);
}

TEST_F(EmitterTest, LandingDustAndDustTrail) {
  CarRecord& c = cars[0];
  c.landedCounter = 1;
  c.wheelSurface[2] = 2, c.wheelSurface[3] = 2;
  EmitLandingDust();
  EXPECT_EQ(busy(), 0);
  // One suitable wheel of the two is enough, and the number stays at four sprites.
  c.wheelSurface[2] = 13;
  EmitLandingDust();
  EXPECT_EQ(count(EFFECT_TRAN_SPRITE), 4);
  clearPool();
  c.wheelSurface[2] = 45, c.wheelSurface[3] = 14;
  EmitLandingDust();
  EXPECT_EQ(count(EFFECT_TRAN_SPRITE), 4);
  clearPool();
  c.speedKmh = 20;
  // Fifty calls, because a single empty one would not rule out dust that comes on some frames and
  // not on others.
  for (int i = 0; i < 50; ++i) EmitDust();
  EXPECT_EQ(busy(), 0);
  c.speedKmh = 300;  // q = 90: every frame
  for (int i = 0; i < 5; ++i) EmitDust();
  EXPECT_EQ(count(EFFECT_TRAN_SPRITE), 5);
  EXPECT_EQ(EffectRecords[0].w[10], 2048);
}

TEST_F(EmitterTest, SprayOnWetSurfaces) {
  CarRecord& c = cars[0];
  c.speedKmh = 40;
  c.wheelSurface[0] = 16, c.wheelSurface[3] = 6;
  EmitWheelSpray();
  EXPECT_EQ(count(EFFECT_SUPER_PLOT), 4);
  EXPECT_EQ(EffectRecords[0].w[9], 125952);
  c.airborne = 1;
  EmitWheelSpray();
  // The pool was not wiped, so an unchanged 4 means that the airborne car added nothing.
  EXPECT_EQ(count(EFFECT_SUPER_PLOT), 4);
}

TEST_F(EmitterTest, RoofLightPhasesImpulseCloudsAndBlackSmoke) {
  players[0].model = 3;
  CarRecord& c = cars[0];
  c.turboMode = 1;
  std::vector<int32_t> frames;
  for (int i = 0; i < 16; ++i) {
    clearPool();
    // The call advances the counter before using it, so i - 1 makes it work with i. The cell is
    // half of i, and bit 8 picks the side: 0 to 7 at -12, 8 to 15 at 12.
    c.turboFlames = i - 1;
    EmitTurboFlames();
    for (const EffectRecord& e : EffectRecords)
      if (e.w[0] == 1 && e.w[9] == 2 && e.w[12] == 307200) {
        frames.push_back(e.w[14] - SmallCellFrames);
        EXPECT_EQ(e.w[17], (i & 8) ? 12 : -12);
      }
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
  c.turboMode = 2;
  c.turboFlames = 0;
  std::vector<int32_t> clouds;
  for (int i = 0; i < 32; ++i) {
    clearPool();
    EmitTurboFlames();
    if (busy() > 5) clouds.push_back(c.turboFlames);
  }
  // Clouds come when bits 8 and 2 of the counter are both set: 10 is 8 + 2 and 14 is 8 + 4 + 2,
  // but 12 lacks the 2. The counter runs on through this loop, so the list shows two full rounds
  // of 16.
  EXPECT_EQ(clouds, (std::vector<int32_t>{10, 11, 14, 15, 26, 27, 30, 31}));
  players[0].model = 8;
  c.turboMode = 1;
  c.turboCharge = 0;
  clearPool();
  EmitTurboFlames();
  EXPECT_EQ(busy(), 2);
  c.turboCharge = 100;
  clearPool();
  EmitTurboFlames();
  EXPECT_EQ(busy(), 6);
}

// Tick 301 is not a multiple of 3 and 300 is. Rolling backwards still smokes, while exactly 160
// km/h, given here in metres per second, already does not.
TEST_F(EmitterTest, ExhaustEveryThirdTickBelow160) {
  CarRecord& c = cars[0];
  c.throttleHigh = 1;
  bodies[0].speed = -5;
  raceClockTicks = 301;
  EmitExhaustSmoke();
  EXPECT_EQ(busy(), 0);
  raceClockTicks = 300;
  EmitExhaustSmoke();
  EXPECT_EQ(busy(), 2);
  clearPool();
  bodies[0].speed = 160 / 3.6;
  EmitExhaustSmoke();
  EXPECT_EQ(busy(), 0);
}

TEST_F(EmitterTest, HandlerLooks) {
  // A plain sprite always shows alpha 127; a smoke sprite on set 4 draws additive.
  req(EFFECT_PLAIN_SPRITE);
  EffectRequest[9] = 6;
  // An empty pool hands out slots from 0 upwards, so the four requests land in 0 to 3 and the mesh
  // buffers below can be read by the same numbers.
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  req(EFFECT_TRAN_SPRITE);
  EffectRequest[12] = 51200;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 1);
  req(EFFECT_HANDLE_PLOT);
  EffectRequest[11] = 7;
  EffectRequest[9] = 15 * 1024;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 2);
  req(EFFECT_CAR_SPARKLE);
  EffectRequest[1] = 0;
  EffectRequest[2] = 368700;
  EffectRequest[8] = 30;
  EffectRequest[9] = 60;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 3);
  UpdateEffectObjects();
  EXPECT_EQ(EffectMeshBuffers[0][11], 127u);
  EXPECT_EQ(EffectMeshBuffers[1][5], 26u);
  EXPECT_EQ(EffectMeshBuffers[1][11], 0x3fu);
  EXPECT_EQ(EffectMeshBuffers[1][12], uint32_t(4095 * 1600));
  EXPECT_EQ(EffectMeshBuffers[2][5], 1u);
  EXPECT_EQ(EffectMeshBuffers[2][7], 15u);
  EXPECT_EQ(EffectMeshBuffers[3][11], 50u);
  EXPECT_EQ(fxHandles[3].angle1, 0);
  EXPECT_EQ(EffectRecords[3].w[2], 60);
}

// 3686400 is 3600 x 1024, a full turn in tenths of a degree. Landing exactly on it is left alone,
// one past it becomes 1, and 2 - 7 = -5 becomes 3686395.
TEST_F(EmitterTest, FlyingPartsAnglesWrapOnce) {
  const int32_t start[3] = {3686400 - 7, 3686400 - 6, 2};
  const int32_t spin[3] = {7, 7, -7};
  const int32_t expect[3] = {3686400, 1, 3686395};
  req(EFFECT_FLYING_PARTS);
  for (int k = 0; k < 3; ++k) EffectRequest[9 + k] = start[k], EffectRequest[12 + k] = spin[k];
  EffectRequest[17] = 5;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  UpdateEffectObjects();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(EffectRecords[0].w[9 + k], expect[k]) << k;
}

TEST_F(EmitterTest, BoltFloorIsAZoneForBothWalks) {
  ObjectHandle h{};
  h.x = 1000, h.y = 0, h.z = 1000;
  ASSERT_EQ(QU_CREATEOBJECT(&h, LightningBoltMesh, 0, 301, 0, 100, 0), 0);
  ASSERT_EQ(QU_PLACEOBJECT(&h), 0);
  visibleAll();
  RoadHit.code = 0;
  EXPECT_EQ(WalkRoadPolygons(1050, 0, 1040, 50)->code, 301);
  // Cleared again so that the 301 found by the first walk cannot be taken for a result of the
  // second.
  RoadHit.code = 0;
  EXPECT_NE(WalkRoadPolygons(1100, 0, 1100, 50)->code, 301);
}

// The curve moves in steps of 1/200 and stops at 199/200, so it never returns a full 1. Inputs
// above 1 are held at that end; negative ones and NaN give 0.
TEST_F(EmitterTest, EaseCurveValues) {
  EXPECT_DOUBLE_EQ(EaseCurve(0.0), 0.0);
  EXPECT_DOUBLE_EQ(EaseCurve(0.25), 16 / 200.0);
  EXPECT_DOUBLE_EQ(EaseCurve(0.5), 87 / 200.0);
  EXPECT_DOUBLE_EQ(EaseCurve(1.0), 0.995);
  EXPECT_DOUBLE_EQ(EaseCurve(7.0), 0.995);
  EXPECT_DOUBLE_EQ(EaseCurve(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(EaseCurve(std::nan("")), 0.0);
}

// Adds the controllers: one record in the pool that steers a wrecked car through its whole
// sequence. The test must set the matching flag on the car itself.
class WreckTest : public EmitterTest {
 protected:
  // Word 4 is the car, word 5 the age and word 6 the life of 80 ticks. A failed ASSERT here leaves
  // this helper but not the test that called it.
  void controller(int32_t type, int32_t car = 0) {
    req(type);
    EffectRequest[4] = car;
    EffectRequest[5] = 0;
    EffectRequest[6] = 80;
    EffectRequest[7] = 1;
    slot = SpawnEffectObject(EffectRequest);
    ASSERT_GE(slot, 0);
  }
  int slot = -1;
};

TEST_F(WreckTest, ExplosionLifeSparkleSettleAndEnd) {
  cars[0].exploded = 1;
  cars[0].skidA = 1;
  // Moved well away, since a car standing at the place of return would hold up the end.
  cars[1].x = 5000;
  controller(EFFECT_CAR_EXPLOSION);
  int sparkleAge = -1, settleAge = -1, ticks = 0;
  double x0 = cars[0].x;
  // The limit of 200 keeps a controller that never ends from hanging the test.
  while (EffectRecords[slot].w[0] == EFFECT_CAR_EXPLOSION && ticks < 200) {
    // Read before the update, which advances it, so the ages noted below are those the step worked
    // with.
    const int32_t age = EffectRecords[slot].w[5];
    const int before = count(EFFECT_CAR_SPARKLE);
    UpdateEffectObjects();
    if (count(EFFECT_CAR_SPARKLE) > before && sparkleAge < 0) sparkleAge = age;
    if (settleAge < 0 && cars[0].x != x0) settleAge = age;
    if (age == 0) {
      EXPECT_EQ(cars[0].skidA, 0);
      EXPECT_EQ(cars[0].airborne, 1);
      EXPECT_EQ(count(EFFECT_FLYING_PARTS), 15);
    }
    ++ticks;
  }
  EXPECT_EQ(sparkleAge, 60);
  EXPECT_EQ(settleAge, 41);
  EXPECT_EQ(ticks, 80);
  EXPECT_EQ(cars[0].exploded, 0);
  EXPECT_EQ(cars[0].restartRequest, 1);
  EXPECT_DOUBLE_EQ(cars[0].turboCharge, 100.0);
}

TEST_F(WreckTest, BlockedEndWaitsAndAnOutCarStaysHidden) {
  // Sunk where the settle ends, so car 0 stands still and car 1 on top of it blocks the end.
  const RestartTarget target = RestartTargetRow(cars[0].section);
  const RoadCentre centre = MarkerRoadCentre(target.marker);
  cars[0].x = centre.x, cars[0].y = centre.y + 250.0, cars[0].z = centre.z;
  cars[0].sunk = 1;
  controller(EFFECT_CAR_SINKING);
  // Brings the age to 79, the last step before the end. From there the controller waits at 79 for
  // as long as the place is taken.
  for (int t = 0; t < 79; ++t) UpdateEffectObjects();
  // Keep car 1 on top of the settling car.
  for (int t = 0; t < 5; ++t) {
    cars[1].x = cars[0].x, cars[1].y = cars[0].y, cars[1].z = cars[0].z;
    UpdateEffectObjects();
    EXPECT_EQ(EffectRecords[slot].w[0], EFFECT_CAR_SINKING);
    EXPECT_EQ(EffectRecords[slot].w[5], 79);
  }
  cars[1].x += 500;
  // With the place free again, being out is now what holds the car back; autopilot lifts that at
  // the next update.
  cars[0].out = 1;
  for (int t = 0; t < 5; ++t) UpdateEffectObjects();
  EXPECT_EQ(EffectRecords[slot].w[0], EFFECT_CAR_SINKING);
  cars[0].autopilot = 1;
  UpdateEffectObjects();
  EXPECT_EQ(EffectRecords[slot].w[0], 0);
  EXPECT_EQ(cars[0].sunk, 0);
}

TEST_F(WreckTest, ThrownCarTumbles255) {
  cars[0].wrecked = 1;
  const double x0 = cars[0].x, z0 = cars[0].z;
  controller(EFFECT_CAR_WRECK3);
  for (int t = 0; t < 31; ++t) UpdateEffectObjects();
  EXPECT_DOUBLE_EQ(cars[0].x - x0, 255);
  EXPECT_DOUBLE_EQ(cars[0].z - z0, 255);
  EXPECT_DOUBLE_EQ(cars[0].wreckPose[1] - x0, 255);
}

TEST_F(WreckTest, SettleTakesTheShortWayRound) {
  cars[0].exploded = 1;
  // From about 6.18 to 4.71 the short way is 1.47 radians and the long way 4.81, which would need
  // far larger steps in the same number of ticks.
  cars[0].heading = 2 * kPi - 0.1;  // the target heading of the stand-in row is 0 - pi/2 + 2 pi
  controller(EFFECT_CAR_EXPLOSION);
  double maxStep = 0, prev = cars[0].heading;
  for (int t = 0; t < 80; ++t) {
    UpdateEffectObjects();
    double d = std::fabs(cars[0].heading - prev);
    // Passing through 0 changes the number by nearly 2 pi although the car hardly turns, so the
    // difference is folded back to the smaller angle.
    if (d > kPi) d = 2 * kPi - d;
    maxStep = std::max(maxStep, d);
    prev = cars[0].heading;
  }
  EXPECT_LT(maxStep, 0.2);
}

TEST_F(WreckTest, FrozenViewKeepsTheShadowAndTheSunkBody) {
  CheatFlags[4] = 1;
  ObjectHandle body{}, shadow{};
  std::vector<ObjectHandle> wheelRows(8);
  // Declared after the local handles, so it is destroyed before them, while they still exist.
  qxtest::Restore keepHandles(worldBuildState);  // they are to point at this test's objects only
  static const Mesh empty[2] = {0, 0};
  for (ObjectHandle* h : {&body, &shadow, &wheelRows[0]}) {
    h->x = 1000, h->z = 1000;
    ASSERT_EQ(QU_CREATEOBJECT(h, empty, 0, 0, 0, 10, 0), 0);
    ASSERT_EQ(QU_PLACEOBJECT(h), 0);
  }
  CarBodyHandles = &body, CarShadowHandles = &shadow, CarWheelHandles = wheelRows.data();
  cars[0].exploded = 1;
  controller(EFFECT_CAR_EXPLOSION);
  UpdateEffectObjects();
  EXPECT_EQ(body.placed, 0);
  EXPECT_EQ(shadow.placed, 1);
  EXPECT_EQ(wheelRows[0].placed, 0);
  // The explosion took the body out of the world; it is placed again so that the sinking case
  // starts with a visible one.
  ASSERT_EQ(QU_PLACEOBJECT(&body), 0);
  std::memset(EffectRecords, 0, sizeof EffectRecords);
  cars[0].exploded = 0, cars[0].sunk = 1;
  controller(EFFECT_CAR_SINKING);
  UpdateEffectObjects();
  EXPECT_EQ(body.placed, 1);
}

// Eleven sliding, spraying, sparking cars with turbos and three wrecks feed the pool for a while,
// then stop.
TEST_F(WreckTest, ElevenCarsThroughTheEmitters) {
  makeCars(11, 1000, 1000);
  for (int i = 0; i < 11; ++i) players[size_t(i)].model = i, players[size_t(i)].kind = i == 0 ? 0 : 1;
  std::vector<int> controllerSlots;
  int peak = 0;
  for (int tick = 0; tick < 400; ++tick) {
    if (tick < 300) {
      for (int i = 0; i < 11; ++i) {
        CarRecord& c = cars[size_t(i)];
        // A wrecked car belongs to its controller until the flag is cleared, so it is neither
        // moved nor made to emit.
        if (c.exploded || c.sunk || c.wrecked) continue;
        currentCar = i;
        for (int k = 0; k < 4; ++k) c.wheelSurface[k] = c.prevWheelSurface[k] = (i + k) % 2 ? 16 : 4;
        c.firstWheelSurface[0] = 90;
        c.speedKmh = 150;
        c.rearSlip = c.frontSlip = 1.5;
        // Moves the axles on by 35 each tick so that marks have a length, and jumps back every ten
        // ticks.
        c.rearAxleX = c.x - 30 + 35 * (tick % 10), c.frontAxleX = c.x + 30 + 35 * (tick % 10);
        c.rearAxleZ = c.frontAxleZ = c.z;
        c.landedCounter = tick % 40 == 0;
        c.turboMode = 2;
        c.turboCharge = 100;
        EmitCarEffects();
        EmitSurfaceSparks();
        if (tick % 50 == 0) EmitTurboBurst();
        EmitTurboFlames();
        EmitExhaustSmoke();
      }
      if (tick == 100 || tick == 150 || tick == 200) {
        // Ticks 100, 150 and 200 give cars 2, 3 and 4, so no car gets two controllers.
        const int car = tick / 50;
        const int32_t type = tick == 100 ? 3 : tick == 150 ? 7 : 10;
        if (type == 3) cars[size_t(car)].exploded = 1;
        if (type == 7) cars[size_t(car)].sunk = 1;
        if (type == 10) cars[size_t(car)].wrecked = 1;
        controller(type, car);
        controllerSlots.push_back(slot);
      }
    }
    UpdateEffectObjects();
    // The restart puts a handed-back car on the road again (here: where it stood).
    for (int i = 0; i < 11; ++i)
      if (cars[size_t(i)].restartRequest == 1) cars[size_t(i)].restartRequest = 0, place(i, 1000, 1000 + 60 * i, 0);
    peak = std::max(peak, busy());
    ASSERT_LE(busy(), EFFECT_SLOTS);
  }
  // The pool must really fill up, or the check on replaced records below would prove nothing. A
  // controller pushed out by smoke or sparks would leave its car wrecked for good.
  EXPECT_EQ(peak, EFFECT_SLOTS);
  EXPECT_EQ(controllerSlots.size(), 3u);
  for (int t : {3, 7, 10}) EXPECT_EQ(effectStats.replacedByType[t], 0);
  // 100 ticks after the last spawn every effect (life at most 100) has ended.
  EXPECT_EQ(busy(), 0);
  EXPECT_EQ(FrameClampCount, 0);
  EXPECT_EQ(cars[2].exploded + cars[3].sunk + cars[4].wrecked, 0);
}

}  // namespace
