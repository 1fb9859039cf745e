// Falls, landings, zone events, squashes, sway, car-car debris and the remote cars' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "game/sim/car_models.h"
#include "game/sim/cars.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/falls.h"
#include "game/sim/vertical_motion.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/sim/track.h"
#include "game/sim/world_build.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/race_view.h"
#include "platform/dsound/dsound.h"
#include "tests/game/sim/sim_fixture.h"

namespace {

// Until the effect pool runs, a wreck request ends the wreck at once: either flag shows it.
bool wreckStarted(const CarRecord& c, int32_t flag) { return flag == 1 || c.restartRequest == 1; }

class Falls : public SimWorld {
 protected:
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  PlayerRecord players[PLAYER_ROWS] = {};
  void SetUp() override {
    SimWorld::SetUp();
    raceState = RaceState{};
    recordsState = RecordsState{};
    raceClockState = RaceClockState{};
    effectsState = EffectsState{};
    cars.assign(3, CarRecord{});
    bodies.assign(3, BodyRecord{});
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = 3;
    for (int i = 0; i < PLAYER_ROWS; ++i) players[i] = PlayerRecord{}, players[i].kind = i == 0 ? 0 : 1;
    PlayerRecords = players;
    for (int i = 0; i < 3; ++i) cars[size_t(i)].x = 1000.0 * i, cars[size_t(i)].z = 500;
    netSession.role = NET_ROLE_LOCAL;
    jumpSoundLock = 0;
  }
  void TearDown() override {
    recordsState = RecordsState{};
    raceState = RaceState{};
    SimWorld::TearDown();
  }
  // Car 1 just above its ground, falling so that this half step takes it under.
  CarRecord& falling(double speed, double kmh = 0) {
    CarRecord& c = cars[1];
    c.groundHeight = c.prevGroundHeight = 100;
    c.y = 105.5;
    c.fallSpeed = speed - 0.2;
    c.airborne = 1;
    c.speedKmh = kmh;
    c.wheelProbe[0].code = 0;
    return c;
  }
};

TEST_F(Falls, LandingsBounceAndGroundSteps) {
  CarRecord& c = falling(10);
  CarVerticalMotion(1);
  EXPECT_DOUBLE_EQ(c.y, 105);
  EXPECT_NEAR(c.fallSpeed, -2, 1e-12);
  EXPECT_EQ(c.airborne, 0);
  EXPECT_EQ(c.landedCounter, 1);
  falling(6);
  CarVerticalMotion(1);
  EXPECT_NEAR(c.fallSpeed, 3, 1e-12);
  // The ground rose by 40 in one step: at 50 km/h the car explodes, below it lands.
  for (double kmh : {50.0, 49.0}) {
    falling(1, kmh);
    c.prevGroundHeight = 60;
    c.exploded = c.restartRequest = 0;
    c.state = 0;
    CarVerticalMotion(1);
    EXPECT_EQ(c.state == -1, kmh >= 50) << kmh;
    if (kmh >= 50) { EXPECT_TRUE(wreckStarted(c, c.exploded)); }
  }
}

TEST_F(Falls, OnTheGroundTheCarFollowsSmallDropsOnly) {
  struct Case {
    double kmh, drop, want;
  };
  for (const Case& k : {Case{40, 5, 0}, Case{60, 3, 3}, Case{60, 4, 0}, Case{60, -3, -3}}) {
    CarRecord& c = cars[1];
    c.airborne = 0;
    c.speedKmh = k.kmh;
    c.prevGroundHeight = 100;
    c.groundHeight = 100 - k.drop;
    c.y = c.groundHeight + 5;
    c.fallSpeed = 0;
    CarVerticalMotion(1);
    EXPECT_DOUBLE_EQ(c.fallSpeed, k.want) << k.kmh << " " << k.drop;
  }
}

TEST_F(Falls, DeadlyAndWaterSurfacesOnLanding) {
  struct Case {
    int code, flag, state, type;
  };
  for (const Case& k : {Case{100, 0, -1, 3}, Case{101, 0, -2, 7}, Case{120, 1, -1, 3}, Case{120, 0, 0, 0},
                        Case{25, 1, -1, 3}, Case{35, 1, -2, 7}, Case{130, 1, -2, 7}, Case{140, 0, 0, 0}}) {
    CarRecord& c = falling(3);
    c.wheelProbe[0].code = k.code;
    c.surfaceFlag = k.flag;
    c.state = 0;
    EffectRequest[0] = 0;
    CarVerticalMotion(1);
    EXPECT_EQ(c.state, k.state) << k.code;
    EXPECT_EQ(EffectRequest[0], k.type) << k.code;
  }
  // Code 130 with the flag: both requests, the explosion first (sparkle flag 1 kept in word 7).
  EXPECT_EQ(EffectRequest[7], 1);
}

TEST_F(Falls, AfterTheRaceOtherCarsWaitBelowTheRestartHeight) {
  cars[0].out = 1;
  cars[0].autopilot = 1;
  CarVerticalMotion(0);
  EXPECT_EQ(cars[1].y, 1800.0);
  EXPECT_EQ(cars[2].y, 1800.0);
}

TEST_F(Falls, ZoneFlagsStartWrecksFlipsAndJumps) {
  CarRecord& c = cars[1];
  c.rearAxleX = 10, c.rearAxleZ = 20, c.y = 3;
  LocalCarEvents(1, 1, 0);
  EXPECT_EQ(EffectRequest[0], 3);
  EXPECT_EQ(EffectRequest[1], 10 * 1024);
  EXPECT_EQ(EffectRequest[3], 20 * 1024);
  EXPECT_EQ(EffectRequest[6], 80);
  LocalCarEvents(1, 3, 0);
  EXPECT_EQ(EffectRequest[0], 10);
  // The flip: one flying part, fall speed -8 at most -10.
  c.restartRequest = 0;
  c.fallSpeed = -5;
  LocalCarEvents(1, 0, 1);
  EXPECT_EQ(c.flipCounter, 1);
  EXPECT_DOUBLE_EQ(c.fallSpeed, -10);
  EXPECT_EQ(EffectRequest[0], 5);
  EXPECT_EQ(EffectRequest[7], 1024);
  EXPECT_EQ(EffectRequest[8], -460);
  EXPECT_EQ(EffectRequest[19], 30);
  // Jumps: two cars in one half step play one sound.
  for (int i : {1, 2}) {
    CarRecord& j = cars[size_t(i)];
    j.airborne = 0, j.y = j.groundHeight + 5, j.fallSpeed = 0;
  }
  LocalCarEvents(1, 0, 2);
  EXPECT_EQ(cars[1].airborne, 1);
  EXPECT_LT(cars[1].fallSpeed, -4.5);
  EXPECT_GE(cars[1].fallSpeed, -10);
  EXPECT_LT(bodies[1].spin, -2.5);
  EXPECT_EQ(jumpSoundLock, 14);
  LocalCarEvents(2, 0, 2);
  EXPECT_EQ(jumpSoundLock, 13);  // not set again: the sound did not play
}

TEST_F(Falls, NetworkStatesOnlyInNetworkGames) {
  struct Case {
    int role, a, b, state;
  };
  for (const Case& k : {Case{NET_ROLE_LOCAL, 1, 0, 7}, Case{NET_ROLE_HOST, 1, 0, -1}, Case{NET_ROLE_HOST, 3, 0, -3},
                        Case{NET_ROLE_CLIENT, 0, 2, 2}, Case{NET_ROLE_HOST, 1, 3, -1}, Case{NET_ROLE_HOST, 0, 3, 3}}) {
    netSession.role = k.role;
    cars[1] = CarRecord{};
    cars[1].state = 7;
    cars[1].airborne = 1;  // no flip or jump
    LocalCarEvents(1, k.a, k.b);
    EXPECT_EQ(cars[1].state, k.state) << k.role << " " << k.a << " " << k.b;
  }
}

class Squash : public Falls {
 protected:
  std::vector<uint32_t> set;
  ObjectHandle handles[3] = {};
  WheelMeshSet wheels[3] = {};
  void SetUp() override {
    Falls::SetUp();
    levelFilesState = LevelFilesState{};
    carModelsState = CarModelsState{};
    worldBuildState = WorldBuildState{};
    // Model 0's body: two vertices and no primitives in a loaded car set.
    set = {2, 0, 10, uint32_t(-20), 30, uint32_t(-7), 8, 11};
    carMeshFile.data = reinterpret_cast<uint8_t*>(set.data());
    carMeshFile.size = uint32_t(set.size() * 4);
    for (Mesh*& m : CarBodyMesh) m = set.data();
    for (int i = 0; i < 3; ++i) {
      handles[i] = ObjectHandle{};
      ASSERT_EQ(QU_CREATEOBJECT(&handles[i], set.data(), 1, 100 + i, 0, -1, 0), 0);
    }
    CarBodyHandles = handles;
  }
  void TearDown() override {
    levelFilesState = LevelFilesState{};
    carModelsState = CarModelsState{};
    worldBuildState = WorldBuildState{};
    Falls::TearDown();
  }
};

TEST_F(Squash, TheSquashedCopyFlattensTheModelsVertices) {
  SquashCarMesh(1);
  const Mesh* m = handles[1].object->mesh;
  ASSERT_NE(m, set.data());
  const int32_t* v = meshVertices(m);
  EXPECT_EQ(v[0], 12);   // trunc(10 x 1.2)
  EXPECT_EQ(v[1], -4);   // trunc(-20 / 5)
  EXPECT_EQ(v[2], 48);   // 30 x 1.6
  EXPECT_EQ(v[3], -8);   // trunc(-7 x 1.2)
  EXPECT_EQ(v[4], 1);    // trunc(8 / 5)
  EXPECT_EQ(v[5], 17);   // trunc(11 x 1.6)
  EXPECT_EQ(meshVertices(set.data())[0], 10);  // the model stays as it was
}

TEST_F(Squash, ACarStaysFlatWhileAnotherStandsOnItThenPopsUp) {
  CarRecord& c = cars[1];
  c.airborne = 0;
  LocalCarEvents(1, 0, 3);
  EXPECT_EQ(c.meshSquashed, 1);
  EXPECT_EQ(c.squashPending, 1);
  EXPECT_EQ(c.squashTimer, 2);
  cars[2].x = c.x + 10, cars[2].z = c.z - 10;
  for (int i = 0; i < 300; ++i) LocalCarEvents(1, 0, 0);
  EXPECT_EQ(c.squashTimer, 200);
  EXPECT_EQ(c.meshSquashed, 1);
  cars[2].x = c.x + 100;
  c.fallSpeed = 0;
  LocalCarEvents(1, 0, 0);
  EXPECT_EQ(c.squashTimer, 0);
  EXPECT_EQ(c.meshSquashed, 0);
  EXPECT_EQ(c.squashPending, 0);
  EXPECT_DOUBLE_EQ(c.fallSpeed, -6);
  EXPECT_EQ(handles[1].object->mesh, set.data());
}

TEST_F(Squash, AFailedRestoreLogsAndTheRaceGoesOn) {
  ObjectHandle dead{};
  CarBodyHandles = &dead;  // never created: the mesh cannot be set
  cars[0].squashTimer = 5;
  EXPECT_EQ(RestoreCarMesh(0), 0);
  EXPECT_EQ(cars[0].squashTimer, 0);
  EXPECT_EQ(cars[0].meshSquashed, 0);
}

TEST_F(Falls, SwayIsClampedAndModelSevensWhipBends) {
  CarRecord& c = cars[1];
  c.swayDampAcross = c.swayDampAlong = 0.97;
  c.swayLimitAcross = 35, c.swayLimitAlong = 20;
  c.heading = 0;
  for (int i = 0; i < 100; ++i) {
    c.prevMotionX = 0, c.motionX = 3;  // clamped to 0.5
    c.prevMotionZ = 0, c.motionZ = -3;
    CarBodySway(1);
  }
  EXPECT_DOUBLE_EQ(c.swayAlong, -20);
  EXPECT_DOUBLE_EQ(c.swayAcross, 35);
  Mesh antenna[3][ANTENNA_MESH_WORDS] = {};
  CarAntennaMeshes = antenna;
  players[1].model = ANTENNA_MODEL;
  CarBodySway(1);
  const auto* v = reinterpret_cast<const int32_t*>(antenna[1] + 2);
  EXPECT_EQ(v[3], int32_t(15 + 0.15 * c.swayAlong));
  EXPECT_EQ(v[5], int32_t(10 + 0.15 * c.swayAcross));
  EXPECT_EQ(v[9], int32_t(15 + c.swayAlong));
  EXPECT_EQ(v[11], int32_t(10 + c.swayAcross));
  CarAntennaMeshes = nullptr;
}

TEST_F(Falls, ImpactsThrowFlyingParts) {
  bodies[1].contactX = 2, bodies[1].contactZ = 3;
  cars[1].y = 10, cars[2].y = 30;
  CarCarImpactEffects(1, 2);
  EXPECT_EQ(EffectRequest[0], 5);
  EXPECT_EQ(EffectRequest[1], int32_t(2 * 22282.24));
  EXPECT_EQ(EffectRequest[2], 20 * 1024);
  EXPECT_EQ(EffectRequest[8], -614);
  EXPECT_EQ(EffectRequest[19], 15);
}

// ---------------------------------------------------------------- remote cars

TEST_F(Falls, RemoteCarsDriftUnlessFreshAndLand) {
  BodyRecord& b = bodies[1];
  b.velX = 72, b.velZ = -144;
  cars[1].netFresh = 1;
  RemoteCarDrift(1);
  EXPECT_EQ(b.posX, 0.0);
  cars[1].netFresh = 0;
  RemoteCarDrift(1);
  EXPECT_DOUBLE_EQ(b.posX, 1.0);
  EXPECT_DOUBLE_EQ(b.posZ, -2.0);
  CarRecord& c = cars[1];
  c.airborne = 1, c.groundHeight = 10, c.y = 14;
  CarLandedCheck(1);
  EXPECT_EQ(c.airborne, 0);
  EXPECT_EQ(c.landedCounter, 1);
}

TEST_F(Falls, ARemoteCarWithoutGroundKeepsItsSectionAndGround) {
  CarRecord& c = cars[1];
  c.section = 12, c.groundHeight = 40, c.y = 45;
  RemoteCarRaceLogic(1, 0);
  EXPECT_EQ(c.section, 12);
  EXPECT_DOUBLE_EQ(c.groundHeight, 40);
  for (const GroundHit& h : c.wheelProbe) EXPECT_EQ(h.code, -1);
  // A car whose position is not a number finds no ground either and the rules end.
  c.x = std::nan("");
  RemoteCarRaceLogic(1, 0);
  EXPECT_EQ(c.wheelProbe[0].code, -1);
}

TEST_F(Falls, RemoteStatesReplayThePeersEvents) {
  struct Case {
    int state, type;
  };
  for (const Case& k : {Case{-1, 3}, Case{-2, 7}, Case{-3, 10}, Case{1, 5}}) {
    cars[1] = CarRecord{};
    EffectRequest[0] = 0;
    RemoteCarRaceLogic(1, k.state);
    EXPECT_EQ(EffectRequest[0], k.type) << k.state;
  }
  EXPECT_EQ(cars[1].flipCounter, 1);
  EXPECT_DOUBLE_EQ(cars[1].fallSpeed, 0);  // the peer sends the motion
  // The jump sound only near the ground.
  for (double above : {60.0, 10.0}) {
    cars[1] = CarRecord{};
    cars[1].y = cars[1].groundHeight + above;
    jumpSoundLock = 0;
    RemoteCarRaceLogic(1, 2);
    EXPECT_EQ(jumpSoundLock, above < 50 ? 14 : 0) << above;
  }
}

TEST_F(Squash, ARemoteSquashRestoresWithoutPoppingUp) {
  CarRecord& c = cars[1];
  RemoteCarRaceLogic(1, 3);
  EXPECT_EQ(c.meshSquashed, 1);
  EXPECT_EQ(c.squashTimer, 2);
  // The peer withdrew the squash: restored at once, no pop-up.
  c.squashPending = 0;
  c.fallSpeed = 0;
  RemoteCarRaceLogic(1, 0);
  EXPECT_EQ(c.squashTimer, 0);
  EXPECT_EQ(c.meshSquashed, 0);
  EXPECT_DOUBLE_EQ(c.fallSpeed, 0);
}


// ---------------------------------------------------------------- sounds, debris, laps

// The falls' sounds on a started sound module: the car stands at the listener, so a voice plays
// at the volume asked for.
class FallSounds : public Squash {
 protected:
  void SetUp() override {
    Squash::SetUp();
    dsFakeReset();
    SoundSetup setup{10, 100, 16};
    ASSERT_EQ(sndInit(&setup), 1u);
    for (int s : {0, 3, 6, 7}) sample(0, 2, s);
    sample(1, 0, 8);
    effectPoolState = EffectPoolState{};
    viewState = ViewState{};
    viewedCar = 1;
  }
  void TearDown() override {
    sndExit();
    effectPoolState = EffectPoolState{};
    viewState = ViewState{};
    Squash::TearDown();
  }
  static void sample(int bank, int program, int index) {
    SampleRecord* r = sampleAlloc(2205);
    for (int i = 0; i < 2205; ++i) static_cast<int8_t*>(r->data)[i] = int8_t(i % 50 < 25 ? 60 : -60);
    r->length = 2205, r->bits = 8, r->rate = 22050;
    sampleEnvelope(r);
    ASSERT_EQ(sampleStore(bank, program, index, r), 1u);
  }
  // The newest voice's volume, or -1 when nothing plays.
  static int32_t lastVolume() { return sndVoiceTable.active ? sndVoiceTable.active->volume : -1; }
  static int effects(int32_t type) {
    int n = 0;
    for (const EffectRecord& e : EffectRecords) n += e.w[0] == type;
    return n;
  }
};

TEST_F(FallSounds, TheLandingThumpGrowsWithTheBounce) {
  struct Case {
    double speed, volume;
  };
  // After the bounce: 10 gives -2, 6 gives 3, 100 gives -20 held at -15.
  for (const Case& k : {Case{10, 2 * 64 + 4096}, Case{6, 3 * 64 + 4096}, Case{100, 15 * 64 + 4096}}) {
    falling(k.speed);
    CarVerticalMotion(1);
    EXPECT_EQ(lastVolume(), int32_t(k.volume)) << k.speed;
  }
}

TEST_F(FallSounds, ACarCarImpactThrowsSixPartsWithItsVolumeCapped) {
  struct Case {
    double a, b;
    int32_t volume;
  };
  for (const Case& k : {Case{100, 50, 2250}, Case{-100, -50, 2250}, Case{3000, 3000, 65536}, Case{2184, 2184, 65520}}) {
    std::memset(EffectRecords, 0, sizeof EffectRecords);
    bodies[1].impact = k.a, bodies[2].impact = k.b;
    cars[1].x = cars[2].x = 0;
    CarCarImpactEffects(1, 2);
    EXPECT_EQ(lastVolume(), k.volume) << k.a;
    EXPECT_EQ(effects(EFFECT_FLYING_PARTS), 6) << k.a;
  }
}

TEST_F(FallSounds, ARemoteSquashAndItsRestorePlayQuieter) {
  CarRecord& c = cars[1];
  c.x = 0;
  RemoteCarRaceLogic(1, 3);
  ASSERT_EQ(c.meshSquashed, 1);
  EXPECT_EQ(lastVolume(), 36864);
  c.squashPending = 0;
  RemoteCarRaceLogic(1, 0);
  ASSERT_EQ(c.meshSquashed, 0);
  EXPECT_EQ(lastVolume(), 36864);
  // The local squash plays at full volume.
  cars[2].x = 5000;
  LocalCarEvents(1, 0, 3);
  EXPECT_EQ(lastVolume(), 65536);
}

// A remote car crossing the line on its third lap finishes here with its place and lap time, but
// lowers no record: its own computer announces that.
TEST_F(Falls, ARemoteCarFinishesWithoutRecords) {
  object(flatSquare(400, 0, 0), 1800, 0, 300, 0, 0);  // section 0 under car 2's spot at (2000, 500)
  loadGround();
  SectionsPerLap = 20;
  raceMode = 1;
  LapRecord = 100;
  outCarCount = 0;
  for (int local : {0, 1}) {
    CarRecord& c = cars[2];
    c = CarRecord{};
    c.x = 2000, c.z = 500, c.y = 5;
    c.quarter = 3, c.lastProbeSection = 19, c.laps = 2, c.racePosition = 4, c.lapTime = 55.5;
    if (local) CarProbeLap(2, *SurfaceHeightAt(2000, 55, 500));
    else RemoteCarRaceLogic(2, 0);
    EXPECT_EQ(c.laps, 3) << local;
    EXPECT_EQ(c.out, 1) << local;
    EXPECT_EQ(c.finishPlace, 4) << local;
    EXPECT_DOUBLE_EQ(c.lapTimes[2], 55.5) << local;
    EXPECT_EQ(c.lastProbeSection, 0) << local;
    EXPECT_DOUBLE_EQ(LapRecord, local ? 55.5 : 100) << local;
  }
  EXPECT_EQ(outCarCount, 2);
  SectionsPerLap = 0;
}

// In a network game the host places the finish of a car another machine drives: the third lap
// counted here counts the lap and its time, and the car races on until the host's word comes.
TEST_F(Falls, ARemoteCarsThirdLapLeavesItsFinishToTheHost) {
  object(flatSquare(400, 0, 0), 1800, 0, 300, 0, 0);
  loadGround();
  SectionsPerLap = 20;
  raceMode = 1;
  for (int32_t role : {NET_ROLE_HOST, NET_ROLE_CLIENT}) {
    netSession.role = role;
    outCarCount = 0;
    CarRecord& c = cars[2];
    c = CarRecord{};
    c.x = 2000, c.z = 500, c.y = 5;
    c.quarter = 3, c.lastProbeSection = 19, c.laps = 2, c.racePosition = 4, c.lapTime = 55.5;
    RemoteCarRaceLogic(2, 0);
    EXPECT_EQ(c.laps, 3) << role;
    EXPECT_DOUBLE_EQ(c.lapTimes[2], 55.5) << role;
    EXPECT_EQ(c.out, 0) << role;
    EXPECT_EQ(c.finishPlace, 0) << role;
    EXPECT_EQ(outCarCount, 0) << role;
  }
  netSession.role = 0;
  SectionsPerLap = 0;
}

// Lightning over a zone-301 triangle under a remote car: the strike is replayed as its flip.
TEST_F(Falls, ARemoteCarUnderLightningFlips) {
  object({Tri{0, {{-150, 10, -150}, {150, 10, -150}, {150, 10, 150}}},
          Tri{0, {{-150, 10, -150}, {150, 10, 150}, {-150, 10, 150}}}},
         1000, 0, 500, 301, 0);
  for (int lightning : {0, 1}) {
    CarRecord& c = cars[1];
    c = CarRecord{};
    c.x = 1000, c.z = 500;
    LightningActive = lightning;
    PlaceCameraOverCar(1);
    RoadHit.code = 0;  // the walk looks at zones after a road answer
    EffectRequest[0] = 0;
    RemoteCarRaceLogic(1, 0);
    EXPECT_EQ(c.flipCounter, lightning) << lightning;
    EXPECT_EQ(EffectRequest[0], lightning ? 5 : 0) << lightning;
  }
  LightningActive = 0;
}

}  // namespace
