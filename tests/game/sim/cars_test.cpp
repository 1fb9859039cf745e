/*
 * Builds cars from a car set and checks what creation leaves behind: records, grid places, meshes,
 * torque tables, cameras and object pools. A test first adjusts players, track, cheat flag or
 * meshes, and loadCarSet and CreateCars then fill the global tables. Chase cameras and the effect
 * pool come after that, since they take positions from the car records. Fatal cases expect the
 * program to end with a given message. Two tests swap in the demo car set to check buffer sizes
 * and spacing on the grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "datakit/carset.h"
#include "engine/core/maths.h"
#include "game/sim/textblit.h"
#include "game/sim/view_state.h"
#include "game/state/utils.h"
#include "tests/engine/sound/sound_fixture.h"
#include "tests/game/sim/race_fixture_cars.h"

namespace {

class Cars : public CarsFixture {};

TEST_F(Cars, OneCarStandsBehindTheStartPiece) {
  loadCarSet();
  CreateCars();
  ASSERT_EQ(carCount, 1);
  // The start direction is 0.5 less a quarter turn; a lone car stands 200 back along it with no
  // sideways offset.
  const double a = 0.5 - 1.5707963267949;
  EXPECT_DOUBLE_EQ(CarRecords[0].x, 1000 + 25600 - 200 * std::cos(a));
  EXPECT_DOUBLE_EQ(CarRecords[0].z, 2000 + 25600 - 200 * std::sin(a));
  EXPECT_DOUBLE_EQ(CarRecords[0].y, 90);
}

TEST_F(Cars, SixCarsStandTwoByRowBySlot) {
  setCars(6);
  // Rows stand 200, 380 and 560 back, even slots at +60 across and odd ones at -60. Car 0 in slot
  // 3 is thus 380 back at -60, with race position 3. This order is not its own inverse, so reading
  // it as slot to car would fail.
  const int32_t slots[6] = {3, 0, 5, 1, 4, 2};  // car i in slot slots[i]
  for (int i = 0; i < 6; ++i) startGridOrder[i] = slots[i];
  loadCarSet();
  CreateCars();
  const double a = 0.5 - 1.5707963267949;
  const double d[6] = {-200, -200, -380, -380, -560, -560};
  for (int i = 0; i < 6; ++i) {
    const int g = slots[i];
    const double lateral = g % 2 ? -60 : 60;
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(CarRecords[i].x, 26600 + d[g] * std::cos(a) - lateral * std::sin(a));
    EXPECT_DOUBLE_EQ(CarRecords[i].z, 27600 + d[g] * std::sin(a) + lateral * std::cos(a));
    EXPECT_DOUBLE_EQ(CarRecords[i].y, 80);
    EXPECT_EQ(CarRecords[i].racePosition, g);
  }
}

TEST_F(Cars, StartRecords) {
  setCars(2);
  loadCarSet();
  CreateCars();
  const CarRecord& c = CarRecords[1];
  // 0.5 less a quarter turn is about -1.0708; one full turn brings it to 5.2124, into WrapAngle's
  // range.
  const double h = 0.5 - 1.5707963267949 + 2 * kPi;
  EXPECT_DOUBLE_EQ(c.heading, WrapAngle(0.5 - 1.5707963267949));
  EXPECT_NEAR(c.heading, h, 1e-12);
  EXPECT_DOUBLE_EQ(c.rearAxleX, c.x - std::cos(c.heading) * 45);
  EXPECT_DOUBLE_EQ(c.rearAxleZ, c.z - std::sin(c.heading) * 45);
  EXPECT_DOUBLE_EQ(c.frontAxleX, c.x + std::cos(c.heading) * 50);
  EXPECT_DOUBLE_EQ(c.frontAxleZ, c.z + std::sin(c.heading) * 50);
  EXPECT_EQ(c.steeringLock, 10.0);
  EXPECT_EQ(c.swayDampAcross, 0.97);
  EXPECT_EQ(c.swayLimitAcross, 35.0);
  EXPECT_EQ(c.swayLimitAlong, 20.0);
  EXPECT_EQ(c.groundHeight, c.y);
  EXPECT_EQ(c.prevGroundHeight, c.y);
  EXPECT_EQ(c.airPitchRate, 0.01);
  EXPECT_EQ(c.grip, 0.4);
  EXPECT_EQ(c.gear, 1);
  EXPECT_EQ(c.tiltAcross, 0);
  EXPECT_EQ(c.section, 0);
  EXPECT_EQ(c.quarter, 2);  // 8 sections a lap
  EXPECT_EQ(c.turboCharge, 100.0);
  EXPECT_EQ(c.catchUpTorque, 1.0);
  EXPECT_EQ(c.frontAxleDistance, 50);
  EXPECT_EQ(c.rearAxleDistance, 45);
  // Corners run round the box: two at the rear, then two at the front. Both copies are widened by
  // a tenth, as 0.050556 is 1.1 x 0.04596, the factor from world units to the body's. A front
  // corner at 90 becomes 99 in the car record and about 4.55 in the body record.
  const double longs[4] = {-80, -80, 90, 90}, lats[4] = {-40, 40, 40, -40};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(c.probeLong[k], 1.1 * longs[k]);
    EXPECT_DOUBLE_EQ(c.probeLat[k], 1.1 * lats[k]);
    EXPECT_DOUBLE_EQ(BodyRecords[1].cornerLong[k], 0.050556 * longs[k]);
    EXPECT_DOUBLE_EQ(BodyRecords[1].cornerLat[k], 0.050556 * lats[k]);
  }
  EXPECT_EQ(c.meshBounds[0], 90);
  EXPECT_EQ(c.meshBounds[1], -80);
  EXPECT_EQ(c.meshBounds[2], 40);
  EXPECT_EQ(c.meshBounds[3], -40);
  EXPECT_EQ(c.contactBlock[0], 10.0f);
  EXPECT_EQ(c.contactBlock[1], 4000.0f);
  // This compares addresses: the car points into the shared table rather than holding a copy.
  EXPECT_EQ(c.torqueRows[2], TorqueTable[1][2]);

  const BodyRecord& b = BodyRecords[1];
  EXPECT_EQ(b.mass, 570);
  EXPECT_EQ(BodyRecords[0].mass, 500);
  EXPECT_EQ(b.inertia, 8000.0);
  EXPECT_EQ(b.restitution, 0.6);
  EXPECT_DOUBLE_EQ(b.axleFront, 1.5 * 50 * 0.04596);
  EXPECT_DOUBLE_EQ(b.axleRear, 2.0 * 45 * 0.04596);
  EXPECT_EQ(b.heading, c.heading);
  EXPECT_DOUBLE_EQ(b.posX, c.x * 0.04596);
  EXPECT_DOUBLE_EQ(b.posCopies[2], c.x * 0.04596);
  EXPECT_DOUBLE_EQ(b.posCopies[3], c.z * 0.04596);
  EXPECT_EQ(b.gripLat, 4.2);
  EXPECT_EQ(b.radius, 4.0);

  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(WheelOffsetX[3][w], kWheelX[w]);
    EXPECT_EQ(WheelOffsetZ[3][w], kWheelZ[w]);
    EXPECT_EQ(WheelInfo[3][w].vertexCount, 3);
    EXPECT_EQ(WheelInfo[3][w].maxZ, 8);
    EXPECT_EQ(WheelInfo[3][w].offsetZ, 35);
  }
}

TEST_F(Cars, QuarterIsZeroForLongOrEmptyLaps) {
  // Eight sections give 2 in StartRecords, but 17 do not give 4: the quarter is 0 for such a lap,
  // as for an empty one.
  for (int spl : {17, 0}) {
    SectionsPerLap = spl;
    loadCarSet();
    CreateCars();
    EXPECT_EQ(CarRecords[0].quarter, 0) << spl;
  }
}

TEST_F(Cars, BodyStandsOnZeroAndFlagZeroTriplesIt) {
  for (int flag : {0, 1}) {
    CheatFlags[0] = flag;
    // Reloaded on each pass, since CreateCars shifts the body mesh in place and a second run on
    // the same data would start from moved vertices.
    loadCarSet();
    CreateCars();
    const int32_t* v = meshVertices(CarBodyMesh[4]);
    const int k = flag ? 3 : 1;
    // Words 1, 4 and 7 are the heights of the first three vertices. The base stays at 0 either
    // way, while -40 and -55 become -120 and -165 with the flag set.
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[4], -40 * k);
    EXPECT_EQ(v[7], -55 * k);
    // Wheels keep their heights; the private copies are moved by the offsets only.
    const int32_t* w = meshVertices(CarWheelMeshes[0][2]);
    EXPECT_EQ(w[0], -45);
    EXPECT_EQ(w[1], -20);
    EXPECT_EQ(w[2], -8 + 35);
    EXPECT_EQ(w[6], 5 - 45);
  }
}

// A wheel of 40 vertices and `prims` textured triangles on model 4, wheel 2.
std::function<void(int, int, datakit::MshMesh&)> bigWheel(int prims) {
  // Part 3 is wheel 2, as part 0 is the body. Vertex numbers wrap at 40, so they stay in range
  // however many triangles are asked for.
  return [prims](int m, int part, datakit::MshMesh& mesh) {
    if (m != 4 || part != 3) return;
    mesh = datakit::MshMesh();
    for (int i = 0; i < 40; ++i) mesh.vertex(i, -i, i % 7);
    for (int p = 0; p < prims; ++p) mesh.textured(17, p % 40, (p + 1) % 40, (p + 2) % 40, 0, 0, 0, 0, 0, 0, 0);
  };
}

TEST_F(Cars, WheelOf518WordsFits) {
  // The size is 2 + 40 x 3 + 36 x 11 = 518 words: header, vertices, then triangles. The first
  // triangle starts at word 122 and the last word is 517. One more triangle makes 529, which
  // FatalPaths expects to be refused.
  tweak = bigWheel(36);
  setCars(5);
  loadCarSet();
  CreateCars();
  EXPECT_EQ(WheelInfo[4][2].vertexCount, 40);
  EXPECT_EQ(meshPrimitiveCount(CarWheelMeshes[4][2]), 36u);
  EXPECT_EQ(CarWheelMeshes[4][2][2 + 120], 17u);  // the first primitive copied whole
  EXPECT_EQ(CarWheelMeshes[4][2][517], WheelSourceMesh[4][2][517]);
}

TEST_F(Cars, FatalPaths) {
  struct Case {
    std::set<uint32_t> missing;
    int bigWheelPrims;
    const char* text;
  };
  // Kinds are ten times the model plus the part: 30 is the body of model 3, and 53 is part 3 of
  // model 5, reported as wheel 2.
  for (const Case& c : {Case{{30}, 0, "DIDN'T FOUND CAR 3!!\n"},
                        Case{{53}, 0, "DIDN'T FOUND WHEEL 2 ON CAR 5!!\n"},
                        Case{{}, 37, "TOO LITTLE WHEEL MSH MEMORY!!\n"}}) {
    missingKinds = c.missing;
    tweak = c.bigWheelPrims ? bigWheel(c.bigWheelPrims) : nullptr;
    loadCarSet();
    expectFatal([] { CreateCars(); }, c.text);
  }
}

TEST_F(Cars, TorqueRowsFollowThePlayerRowOfTheModel) {
  setCars(3);
  // The curves go by the player row with the model's number, not by the model that row drives.
  // Rows 1 and 2 are computer players, so models 1 and 2 get the computer curves and model 0 keeps
  // its own.
  PlayerRecords[1].kind = 1;  // a computer player in row 1: model 1 gets the computer curves
  PlayerRecords[2].kind = 1;
  loadCarSet();
  CreateCars();
  // The computer car in row 2 drives some model; model 8's row is no computer's.
  EXPECT_EQ(TorqueTable[1][1][0], 70);
  EXPECT_EQ(TorqueTable[1][2][0], 30);
  EXPECT_EQ(TorqueTable[0][1][0], 30);
  EXPECT_EQ(TorqueTable[8][1][0], 110);
  EXPECT_EQ(TorqueTable[10][2][0], 50);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(TorqueTable[0][g][199], ModelTorqueCurves[0][g].y3) << g;
    EXPECT_EQ(TorqueTable[1][g][199], ComputerTorqueCurves[g].y3) << g;
  }
  uint16_t expected[200];
  const TorqueCurve& k = ComputerTorqueCurves[1];
  curveTable(k.x0, k.y0, k.x1, k.y1, k.x2, k.y2, k.x3, k.y3, expected);
  for (int s = 0; s < 200; ++s) ASSERT_EQ(uint16_t(TorqueTable[2][1][s]), expected[s]) << s;
  // The curve falls through zero at x2 and goes negative toward the top bin.
  EXPECT_EQ(TorqueTable[9][0][50], 0);
  EXPECT_LT(TorqueTable[9][0][150], 0);
}

TEST_F(Cars, AntennaAndShadowMeshes) {
  setCars(8);
  SpriteScaleX = 2;
  SpriteScaleY = 3;
  loadCarSet();
  CreateCars();
  const Mesh* a = CarAntennaMeshes[7];
  // Read as 4 vertices and 4 primitives: points 15 apart in height, three lines joining them, then
  // a sprite on point 3. Its size ends the mesh, 50 x 2 by 50 x 3 with the scales above.
  const Mesh expected[35] = {4,  4,  15, Mesh(-10), 10, 15, Mesh(-25), 10, 15, Mesh(-40), 10, 15, Mesh(-55), 10,
                             11, 0,  1,  244,       11, 1,  2,         244, 11, 2,         3,  244, 7,   3,
                             0,  0x7500, 0x1F00,    0x9400, 0,         100, 150};
  for (int i = 0; i < 35; ++i) EXPECT_EQ(a[i], expected[i]) << i;
  EXPECT_EQ(CarAntennaMeshes[6][0], 0u);  // other models have none
  const Mesh* s = CarShadowMeshes[2];
  // The shadow is the body's bounding box laid flat at height 0, split into two triangles that
  // share the diagonal from vertex 0 to vertex 3.
  const Mesh shadow[24] = {4, 2, 90, 0, 40, Mesh(-80), 0, 40, 90, 0, Mesh(-40), Mesh(-80), 0, Mesh(-40),
                           20, 0, 1, 3, 40, 20, 0, 3, 2, 40};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(s[i], shadow[i]) << i;
}

TEST_F(Cars, ChaseCameraSeeds) {
  setCars(2);
  loadCarSet();
  CreateCars();
  // Set after CreateCars, so the camera's tilt can only have come from the car record.
  CarRecords[1].tiltAlong = 0.25;
  CreateChaseCameras();
  const CarRecord& car = CarRecords[1];
  const CameraRecord& c = CameraRecords[1];
  EXPECT_EQ(c.desiredHeight, 400);
  EXPECT_EQ(c.distance, 400);
  EXPECT_EQ(c.pitchBase, 420.0);
  EXPECT_EQ(c.pitchTerm, 450.0);
  EXPECT_EQ(c.crashPitch, 0);
  EXPECT_EQ(c.slopeRamp, 0);
  EXPECT_DOUBLE_EQ(c.height, car.y + 1400);
  EXPECT_EQ(c.heading, car.heading);
  EXPECT_EQ(c.targetHeading, car.heading);
  EXPECT_EQ(c.xScale, 200);
  EXPECT_EQ(c.yScale, 164);
  EXPECT_EQ(c.nearDistance, 25.0);
  EXPECT_DOUBLE_EQ(c.forwardX, car.x - std::cos(car.heading) * 200);
  EXPECT_DOUBLE_EQ(c.forwardZ, car.z - std::sin(car.heading) * 200);
  EXPECT_EQ(c.carY, car.y);
  EXPECT_EQ(c.tilt, 0.25);
  EXPECT_EQ(c.lookBackHeading, 0);
}

// The demo tree's car set in place of the fixture's (the world from loadCarSet stays).
void useDemoCarSet(const datakit::CarSet& set) {
  const std::vector<uint8_t>& msh = set.files.at("MSH");
  const std::vector<uint8_t>& plc = set.files.at("PLC");
  // Must run after loadCarSet, which puts the fixture's set in these globals. The bytes are copied
  // because creation moves the body meshes in place, and the caller's set has to stay usable for
  // another run.
  carMeshFile.data = static_cast<uint8_t*>(memAlloc(raceGroup, uint32_t(msh.size())));
  std::memcpy(carMeshFile.data, msh.data(), msh.size());
  carMeshFile.size = uint32_t(msh.size());
  RaceFileBlock block{static_cast<uint8_t*>(memAlloc(raceGroup, uint32_t(plc.size()))), uint32_t(plc.size())};
  std::memcpy(block.data, plc.data(), plc.size());
  ASSERT_EQ(ParsePlacementFile("CARS\\CARS.PLC", block, &carPlacements, &carPlacementCount), 0);
}

// The demo tree's car set makes eight cars whose wheels sit where the models say: 0 and 1 in
// front (+x), 2 and 3 behind, and whose meshes fit the private and ghost buffers.
TEST_F(Cars, DemoCarSetFits) {
  setCars(8);
  loadCarSet();
  useDemoCarSet(datakit::buildCarSet());
  CreateCars();
  for (int m = 0; m < CAR_MODELS; ++m) {
    SCOPED_TRACE(m);
    const Mesh* body = CarBodyMesh[m];
    EXPECT_LE(CarMeshWords(meshVertexCount(body), meshPrimitiveCount(body)), GHOST_BODY_WORDS);
    for (int w = 0; w < 4; ++w) {
      EXPECT_EQ(WheelOffsetX[m][w] > 0, w < 2) << w;
      EXPECT_GT(WheelInfo[m][w].vertexCount, 0);
    }
  }
  for (int i = 0; i < 8; ++i) EXPECT_GT(BodyRecords[i].axleFront, 0) << i;
}

// On the start grid the demo tree's cars stand apart, whichever models stand side by side
// (slots 0 and 1) or nose to tail (slots 0 and 2), with two metres to spare between their
// collision corners; and every corner lies inside the body's contact circle, or two cars would
// pass through each other where the circles say they cannot touch.
TEST_F(Cars, DemoCarSetStandsApartOnTheGrid) {
  const datakit::CarSet set = datakit::buildCarSet();
  setCars(3);
  loadCarSet();
  for (int front = 0; front < CAR_MODELS; ++front)
    for (int other = 0; other < CAR_MODELS; ++other) {
      PlayerRecords[0].model = front;
      PlayerRecords[1].model = PlayerRecords[2].model = other;
      useDemoCarSet(set);  // afresh: the cars' creation moves the body meshes in place
      CreateCars();
      const BodyRecord &a = BodyRecords[0], &beside = BodyRecords[1], &behind = BodyRecords[2];
      const double fx = std::cos(a.heading), fz = std::sin(a.heading);
      const double along = (a.posX - behind.posX) * fx + (a.posZ - behind.posZ) * fz;
      const double across = std::fabs((a.posX - beside.posX) * -fz + (a.posZ - beside.posZ) * fx);
      auto halfWidth = [](const BodyRecord& b) { return std::max(std::fabs(b.cornerLat[0]), std::fabs(b.cornerLat[1])); };
      // Corner 0 is at the rear and negative, corner 2 at the front. Rows are 180 units apart,
      // about 8.27 metres, so the front car's tail and the nose behind it may take up at most 6.27
      // of that.
      EXPECT_GE(along + a.cornerLong[0] - behind.cornerLong[2], 2.0) << "models " << front << " and " << other;
      // Neighbours are 120 units apart, about 5.52 metres, which leaves 3.52 for both half widths.
      EXPECT_GE(across - halfWidth(a) - halfWidth(beside), 2.0) << "models " << front << " and " << other;
      for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::hypot(a.cornerLong[k], a.cornerLat[k]), a.radius) << "model " << front << " corner " << k;
    }
}

// ---------------------------------------------------------------- pools and weather

class Pools : public CarsFixture {
 protected:
  void ready(int cars = 1) {
    setCars(cars);
    loadCarSet();
    CreateCars();
  }
};

TEST_F(Pools, SizesAndParameters) {
  ready();
  const int32_t before = worldFreeTop;
  EffectRecords[5].w[0] = 4;  // left over from an earlier race
  CreateEffectPool();
  EXPECT_EQ(worldFreeTop - before, 700 + 200);  // track 2: no weather objects
  // The first and last handles stand for the whole row. Skid marks share one empty mesh, while an
  // effect has a buffer of its own.
  for (int i : {0, 699}) {
    const ObjectHandle& h = SkidMarkHandles[i];
    ASSERT_NE(h.object, nullptr);
    EXPECT_EQ(h.object->mesh, SkidMarkEmptyMesh);
    EXPECT_EQ(h.object->kind, 0);
    EXPECT_EQ(h.object->param1, 0);
    EXPECT_EQ(h.placed, 0);
  }
  EXPECT_EQ(SkidMarkNextFree, 0);
  for (int i : {0, 199}) {
    const ObjectHandle& h = EffectHandles[i];
    ASSERT_NE(h.object, nullptr);
    EXPECT_EQ(h.object->mesh, EffectMeshBuffers[i]);
    EXPECT_EQ(h.object->kind, 1);
    EXPECT_EQ(h.placed, 0);
  }
  EXPECT_EQ(EffectRecords[5].w[0], 0);
}

TEST_F(Pools, ExhaustionEndsTheProgram) {
  // Each count leaves one object too few for a stage: skid marks need 700, effects 200 more, and
  // track 0's weather another 9, so 909 in total.
  struct Case {
    int track;
    int32_t objects;
    const char* text;
  };
  // One car: body objects are world construction's, so the pool counts start at 0.
  for (const Case& c : {Case{2, 699, "Maximum of objects reached!\n"}, Case{2, 899, "Error while creating the world"},
                        Case{0, 908, "Error while creating the weather"}}) {
    raceTrack = c.track;
    worldObjects = c.objects;
    ready();
    expectFatal([] { CreateEffectPool(); }, c.text);
  }
}

TEST_F(Pools, ThirdViewportEndsTheProgram) {
  raceTrack = 4;
  viewportCount = 3;
  ready(3);
  expectFatal([] { CreateEffectPool(); }, "Error, does not support more than 2 cameras!!!\n");
}

class WeatherPool : public Pools {
 protected:
  void SetUp() override {
    // Sound must run before the pool is created, because the weather loops are started there.
    Pools::SetUp();
    dsFakeReset();
    SoundSetup s{10, 100, 6};
    ASSERT_EQ(sndInit(&s), 1u);
    for (int k : {0, 2}) soundtest::putSample(1, 0, k, soundtest::ramp(400));
  }
  void TearDown() override {
    sndExit();
    Pools::TearDown();
  }
};

TEST_F(WeatherPool, ByTrackAndViewportCount) {
  struct Case {
    int track, viewports, kind, objects, sample;  // sample -1: no sound
  };
  // Kinds 1 and 2 take nine objects a viewport, so two viewports give 18. Kind 3 has sound but no
  // objects, kind 2 objects but no sound, and kind 0 neither.
  for (const Case& c : {Case{0, 1, 1, 9, 0}, Case{0, 2, 1, 18, 0}, Case{4, 2, 2, 18, -1}, Case{1, 2, 3, 0, 2},
                        Case{3, 1, 0, 0, -1}, Case{6, 2, 0, 0, -1}}) {
    SCOPED_TRACE(c.track * 10 + c.viewports);
    raceTrack = c.track;
    viewportCount = c.viewports;
    // Stale values, as an earlier race would leave them; where there are weather objects the pool
    // has to clear them.
    WeatherDrift[0] = {7, 8};
    SnowPhase[1] = 2;
    ready(2);
    const int32_t before = worldFreeTop;
    CreateEffectPool();
    EXPECT_EQ(WeatherKind, c.kind);
    EXPECT_EQ(worldFreeTop - before - 900, c.objects);
    for (int i = 0; i < c.objects; ++i) {
      const ObjectHandle& h = WeatherHandles[i];
      EXPECT_EQ(h.placed, 1);
      // Objects 0 to 8 use the first viewport's mesh and 9 to 17 the second's, yet both groups
      // start at car 0.
      EXPECT_EQ(h.object->mesh, WeatherDropMesh[i / 9]);
      EXPECT_EQ(h.object->kind, 2);
      EXPECT_EQ(h.object->param1, 200);
      EXPECT_EQ(h.object->radius, 1000);
      EXPECT_EQ(h.x, int32_t(CarRecords[0].x));
      EXPECT_EQ(h.z, int32_t(CarRecords[0].z));
    }
    if (c.objects) {
      EXPECT_EQ(WeatherDropMesh[1][0], 0u);
      EXPECT_EQ(WeatherDrift[0].x, 0);
      EXPECT_EQ(SnowPhase[1], 0);
    }
    for (int v = 0; v < 2; ++v) {
      Voice* voice = sndVoice(WeatherVoices[v]);
      if (c.sample < 0 || v >= c.viewports) {
        EXPECT_EQ(voice, nullptr) << v;
        continue;
      }
      ASSERT_NE(voice, nullptr) << v;
      EXPECT_EQ(voice->sample, sampleFind(1, 0, c.sample));
      EXPECT_EQ(voice->volume, 0);
      EXPECT_EQ(voice->loopsLeft, -1);
      // The sound system outlives the cases, so this endless loop is given rate 0 to let the mixer
      // reap it.
      voice->rate = 0;
    }
    // Each case needs an empty world and race group. The player rows go with the group, so they
    // are allocated again before the next setup.
    worldFree();
    memFreeGroup(raceGroup);
    raceGroup = memCreateGroup("race");
    PlayerRecords = static_cast<PlayerRecord*>(memCalloc(raceGroup, sizeof(PlayerRecord) * PLAYER_ROWS));
    setCars(2);
  }
}

}  // namespace
