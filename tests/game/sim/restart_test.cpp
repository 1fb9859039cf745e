// Car restart: the target row, the road centre, and the car put back on the road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "game/sim/car_models.h"
#include "game/sim/restart.h"
#include "game/sim/track.h"
#include "game/state/cameras.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "tests/game/sim/route_fixture.h"
#include "tests/game/sim/sim_fixture.h"

namespace {

constexpr double kQuarter = 1.5707963267949;

// Two zeroed cars, with car 1 current: RestartCar takes no argument, so the tests fill cars[1],
// call it and read cars[1] and bodies[1] back. Car 0 is there to show what must stay untouched.
class Restart : public SimWorld {
 protected:
  RouteTrack track;
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  void SetUp() override {
    // The base builds the memory pool, the world and cam first; road() needs all three.
    SimWorld::SetUp();
    recordsState = RecordsState{};
    cars.assign(2, CarRecord{});
    bodies.assign(2, BodyRecord{});
    // The globals point into these vectors, so a test must not resize them afterwards.
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = 2;
    currentCar = 1;
  }
  void TearDown() override {
    // The level globals point into track's vectors, which end with the fixture, so they go back to
    // their start values here.
    RouteTrack::uninstall();
    recordsState = RecordsState{};
    SimWorld::TearDown();
  }
  // n sections with headings 0.1 i, and each piece as a road object in the world.
  void road(int n) {
    track.straight(n);
    // Distinct headings let a test tell from the heading alone which row was chosen.
    for (int i = 0; i < n; ++i) track.rows[size_t(i)].heading = 0.1 * i;
    track.install();
    // flatSquare grows from its corner while a track piece is centred on its placement, hence the
    // -100 on both axes. The 25600 matches what MarkerRoadCentre adds to a placement's x and z.
    for (int i = 0; i < n; ++i) object(flatSquare(200, 0, 0), 25600 + 200 * i - 100, 0, 25600 - 100, 0, i);
    cam->aimFlag = 0;
  }
};

TEST_F(Restart, TheTargetRowTwoSectionsOnOrTheAlternativeOrTheStart) {
  road(30);
  // SectionTable points at rows, so these edits after install are seen. PlacementSections was
  // filled during install and does not learn of them.
  track.rows[9].alternativeMarker = 29;
  track.rows[9].alternativeHeading = 2.0;
  track.rows[5].alternativeMarker = -2;  // -2 rows: skipped to the first row after them
  track.rows[6].alternativeMarker = -2;
  for (int s = 24; s < 30; ++s) track.rows[size_t(s)].alternativeMarker = -2;  // to the lap's end
  struct Case {
    int section, row, marker;
    double heading;
  };
  // A negative section counts along the alternative road. -7 gives 7 + 2 = row 9 with its
  // alternative marker 29; -8 gives row 10, which has none (-1), so its own marker serves. -3 and
  // -4 land on rows 5 and 6 and skip to 7; -22 lands on 24 and skips past the end to row 0.
  // Positive sections do not skip: 27 stays on row 29 despite its -2.
  for (const Case& c : {Case{10, 12, 12, 1.2}, Case{28, 0, 0, 0.0}, Case{27, 29, 29, 2.9}, Case{-7, 9, 29, 2.0},
                        Case{-8, 10, 10, 1.0}, Case{-3, 7, 7, 0.7}, Case{-4, 7, 7, 0.7}, Case{-22, 0, 0, 0.0}}) {
    RestartTarget t = RestartTargetRow(c.section);
    EXPECT_EQ(t.row, c.row) << c.section;
    EXPECT_EQ(t.marker, c.marker) << c.section;
    // The target heading is the row's less a quarter turn, kept from going negative: 1.2 gives
    // -0.371, then 5.912 after a full turn is added, while 2.9 gives 1.329 and stays.
    double want = c.heading - kQuarter;
    if (want < 0) want += 6.2831853071796;
    EXPECT_NEAR(t.heading, want, 1e-12) << c.section;
  }
}

TEST_F(Restart, TheRoadCentreFromRoadTrianglesThenAllTrianglesThenThePlacement) {
  track.straight(1);
  // Road (code 0) on the left half, verge (code 50) on the right: only the road counts.
  RoadPiece mixed{{0, -10, 0, 100, -10, 0, 100, -10, 100, 0, 30, 100, 400, 0, 0}, {0, 0, 1, 2, 50, 1, 4, 2}};
  // With no code 0 triangle, every triangle counts: (0 + 90 + 0) / 3 = 30 in x and in z.
  RoadPiece verge{{0, 0, 0, 90, 0, 0, 0, 0, 90}, {50, 0, 1, 2}};
  // A lone vertex and no triangles: the answer is the bare placement, and the vertex's 5s must not
  // show up in it.
  RoadPiece none{{5, 5, 5}, {}};
  const int a = track.add(mixed, 1000, 20, 2000, {});
  const int b = track.add(verge, 0, 0, 0, {});
  const int c = track.add(none, 7, 8, 9, {});
  // install stores the vectors' addresses, so each add has to come before it; a later one could
  // move the storage.
  track.install();
  RoadCentre r = MarkerRoadCentre(a);
  EXPECT_EQ(r.x, 1000 + 25600 + 200 / 3);
  // Mesh y points down and placement y up, so a mesh y of -10 adds 10 to the placement's 20.
  EXPECT_EQ(r.y, 20 + 10);
  EXPECT_EQ(r.z, 2000 + 25600 + 100 / 3);
  r = MarkerRoadCentre(b);
  EXPECT_EQ(r.x, 25600 + 30);
  EXPECT_EQ(r.z, 25600 + 30);
  r = MarkerRoadCentre(c);
  EXPECT_EQ(r.x, 7 + 25600);
  EXPECT_EQ(r.y, 8);
  EXPECT_EQ(r.z, 9 + 25600);
}

TEST_F(Restart, TheCarStandsOnTheRoadTwoSectionsOnWithEveryMotionCleared) {
  road(20);
  CarRecord& c = cars[1];
  // Section 10 makes row 12 the target. Nearly all the fields below get nonzero values, so that a
  // zero afterwards proves a reset.
  c.section = 10;
  c.x = 1, c.y = 1000, c.z = 3;
  c.fallSpeed = 9, c.motionX = 4, c.motionZ = 5, c.speedKmh = 120, c.gear = 2, c.revs = 3000;
  c.restartRequest = 1, c.tiltAcross = 0.3, c.tiltAlong = 0.2, c.swayAcross = 5, c.surfaceFlag = 1;
  c.flipCounter = 7, c.offRoadCount = 3;
  // Axle distances belong to the car and survive; they are set so that the front axle's new place
  // can be checked against the heading.
  c.rearAxleDistance = 40, c.frontAxleDistance = 50;
  bodies[1].velX = 3, bodies[1].spin = 2, bodies[1].speed = 30;
  c.prevMotionX = 1, c.prevMotionZ = 2, c.motionHeading = 0.5, c.prevGroundHeight = 40, c.groundHeight = 45;
  c.steerInput = 30, c.sparkTimer = 4, c.skidA = c.skidB = 1, c.landedCounter = 3, c.brakeSkidCountdown = 9;
  c.rearAxleMotionX = c.frontAxleMotionZ = 2, c.rearTravelDirection = c.frontSlip = 0.4, c.steeringAngle = 12;
  c.swayAlong = 3, c.displayAngle1 = c.displayAngle2 = 77, c.prevSection = 4;
  bodies[1].velZ = 1, bodies[1].steer = 0.3, bodies[1].locked = 1, bodies[1].heading = 2;
  PlayerRecord players[PLAYER_ROWS] = {};
  players[1].gearCounter = 5;
  PlayerRecords = players;
  std::vector<CameraRecord> cams(2);
  cams[1].crashPitch = 30;
  CameraRecords = cams.data();
  RestartCar();
  // Both globals point at storage local to this test, so they are dropped before it ends.
  PlayerRecords = nullptr;
  CameraRecords = nullptr;
  EXPECT_EQ(players[1].gearCounter, 0);
  EXPECT_EQ(cams[1].crashPitch, 0);
  for (double v : {double(c.prevMotionX), double(c.prevMotionZ), double(c.motionHeading), double(c.steerInput),
                   double(c.rearAxleMotionX), double(c.frontAxleMotionZ), double(c.rearTravelDirection),
                   double(c.frontSlip), double(c.steeringAngle), double(c.swayAlong), double(c.displayAngle1),
                   double(c.displayAngle2), double(bodies[1].velZ), double(bodies[1].steer)})
    EXPECT_EQ(v, 0.0);
  for (int32_t v : {int32_t(c.sparkTimer), int32_t(c.skidA), int32_t(c.skidB), int32_t(c.landedCounter),
                    int32_t(c.brakeSkidCountdown), int32_t(bodies[1].locked)})
    EXPECT_EQ(v, 0);
  EXPECT_DOUBLE_EQ(c.prevGroundHeight, c.groundHeight);
  EXPECT_DOUBLE_EQ(bodies[1].heading, c.heading);
  // Body positions are the car's scaled by 0.04596, and must be rewritten with the car's or the
  // two would disagree.
  EXPECT_DOUBLE_EQ(bodies[1].posZ, c.z * 0.04596);
  const RoadCentre rc = MarkerRoadCentre(12);
  EXPECT_DOUBLE_EQ(c.x, rc.x);
  // The car is set down 250 above the road centre, which is why airborne is 1 below while
  // groundHeight is already the road's 0.
  EXPECT_DOUBLE_EQ(c.y, rc.y + 250);
  EXPECT_DOUBLE_EQ(c.z, rc.z);
  EXPECT_NEAR(c.heading, 1.2 - kQuarter + 6.2831853071796, 1e-12);
  EXPECT_EQ(c.section, 12);
  EXPECT_EQ(c.prevSection, 12);
  for (double v : {c.fallSpeed, c.motionX, c.motionZ, c.speedKmh, c.revs, c.tiltAcross, c.tiltAlong, c.swayAcross})
    EXPECT_EQ(v, 0.0);
  // The gear goes to 1, not to 0 like the motion values.
  EXPECT_EQ(c.gear, 1);
  EXPECT_EQ(c.airborne, 1);
  EXPECT_EQ(c.restartRequest, 0);
  EXPECT_EQ(c.surfaceFlag, 0);
  EXPECT_EQ(c.wheelSurface[2], -1);
  EXPECT_EQ(c.wheelProbe[0].code, 0);
  EXPECT_DOUBLE_EQ(c.groundHeight, 0.0);
  EXPECT_NEAR(c.frontAxleX, c.x + std::cos(c.heading) * 50, 1e-9);
  // Kept: the flip and the off-road count.
  EXPECT_EQ(c.flipCounter, 7);
  EXPECT_EQ(c.offRoadCount, 3);
  EXPECT_DOUBLE_EQ(bodies[1].posX, c.x * 0.04596);
  EXPECT_EQ(bodies[1].velX, 0.0);
  EXPECT_EQ(bodies[1].spin, 0.0);
  EXPECT_EQ(RestartCount[1] > 0, true);
}

TEST_F(Restart, ACarPutBackOnTheStartCountsItsLap) {
  road(20);
  CarRecord& c = cars[1];
  // 18 + 2 = 20 is the number of sections, so the target wraps to row 0.
  c.section = 18;
  c.lastProbeSection = 18;
  c.quarter = 3;
  RestartCar();
  EXPECT_EQ(c.section, 0);
  // The last probe section becomes 19, the lap's final one, and not 0, so that 19 followed by 0
  // still shows the start being crossed.
  EXPECT_EQ(c.lastProbeSection, 19);
}

TEST_F(Restart, NoRoadUnderThePointTwiceLogsAndTakesTheCentresHeight) {
  track.straight(20);
  track.install();  // no road objects in the world
  CarRecord& c = cars[1];
  c.section = 3;
  // A value that neither the road nor the centre has, so a height left unchanged would show.
  c.groundHeight = 77;
  logOpen();
  logToFile = 1;
  RestartCar();
  // -1 means the probe found nothing; a hit on the road gives code 0. The centre is still known,
  // because it comes from the track's mesh data and not from world objects.
  EXPECT_EQ(c.wheelProbe[0].code, -1);
  const RoadCentre rc = MarkerRoadCentre(5);
  EXPECT_DOUBLE_EQ(c.groundHeight, rc.y);
  EXPECT_DOUBLE_EQ(c.x, rc.x - 20);  // the retry's point
  std::ifstream f(LOG_FILE_NAME, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  // The log is still open here, so the line must already have reached the file. \xE4 is one
  // Latin-1 byte, which is why the file is read as binary and compared byte for byte.
  EXPECT_NE(s.str().find("N\xE4 nu ger jag upp! Ingen yta under bilen vid restart!"), std::string::npos);
  logClose();
  logToFile = 0;
}

TEST_F(Restart, ASquashedCarComesBackWhole) {
  road(20);
  // Model 0 of a loaded car set: a body of two vertices whose wheels are the same mesh, moved by
  // each wheel's offset; car 1's wheel meshes hold the flattened leftovers.
  std::vector<uint32_t> set = {2, 0, 10, uint32_t(-20), 30, uint32_t(-7), 8, 11};
  carMeshFile.data = reinterpret_cast<uint8_t*>(set.data());
  carMeshFile.size = uint32_t(set.size() * 4);
  CarBodyMesh[0] = set.data();
  for (int w = 0; w < CAR_WHEELS; ++w) {
    WheelSourceMesh[0][w] = set.data();
    WheelOffsetX[0][w] = 100 * w, WheelOffsetZ[0][w] = -50;
  }
  std::vector<WheelMeshSet> wheels(2);
  // The fill pattern marks every word, so both the rebuilt part and the cleared tail can be told
  // from words never written.
  std::memset(wheels.data(), 0x55, sizeof(WheelMeshSet) * 2);
  CarWheelMeshes = wheels.data();
  CarRecord& c = cars[1];
  c.section = 2;
  c.squashTimer = 50, c.meshSquashed = 1, c.squashPending = 1;
  RestartCar();
  EXPECT_EQ(c.squashTimer, 0);
  EXPECT_EQ(c.meshSquashed, 0);
  EXPECT_EQ(c.squashPending, 0);
  for (int w = 0; w < CAR_WHEELS; ++w) {
    const Mesh* m = wheels[1][w];
    EXPECT_EQ(meshVertexCount(m), 2u) << w;
    // Only x and z take the wheel's offset: wheel 1 gets x = 10 + 100 = 110 and z = 30 - 50 = -20,
    // while y stays -20.
    EXPECT_EQ(meshVertices(m)[0], 10 + 100 * w) << w;
    EXPECT_EQ(meshVertices(m)[1], -20) << w;
    EXPECT_EQ(meshVertices(m)[2], 30 - 50) << w;
    // Two count words and two vertices of three words fill words 0 to 7, so word 8 is the first
    // past the mesh.
    EXPECT_EQ(m[8], 0u) << w;  // the rest of the buffer cleared
  }
  EXPECT_EQ(wheels[0][0][0], 0x55555555u);  // the other car's wheels untouched
  // The mesh globals point at vectors local to this test and must not outlive them.
  CarWheelMeshes = nullptr;
  CarBodyMesh[0] = nullptr;
  for (auto& w : WheelSourceMesh[0]) w = nullptr;
  carMeshFile = RaceFileBlock{};
}

// A special zone under the restart point: its hit holds the zone object's position, not a plane,
// so the road centre's height is the ground.
TEST_F(Restart, AZoneUnderThePointGivesTheCentresHeight) {
  road(20);
  const RoadCentre rc = MarkerRoadCentre(12);
  // A zone object (class 300) round the centre, the way zones lie in a level: facing down.
  object({Tri{0, {{-150, 10, -150}, {150, 10, -150}, {150, 10, 150}}},
          Tri{0, {{-150, 10, -150}, {150, 10, 150}, {-150, 10, 150}}}},
         rc.x, rc.y + 250, rc.z, 300, 12);
  RoadHit.code = 0;  // the walk looks at zones after a road answer
  CarRecord& c = cars[1];
  c.section = 10;
  c.groundHeight = 555;
  RestartCar();
  // The zone's triangles carry code 0; the 300 is the object's own first parameter.
  EXPECT_EQ(c.wheelProbe[0].code, 300);
  EXPECT_EQ(c.wheelProbe[3].code, 300);
  EXPECT_DOUBLE_EQ(c.groundHeight, rc.y);
  EXPECT_DOUBLE_EQ(c.prevGroundHeight, rc.y);
  EXPECT_DOUBLE_EQ(c.y, rc.y + 250);
}

}  // namespace
