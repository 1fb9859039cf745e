// Computer drivers: routes from the route file, the route search, and the driving decision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "game/sim/computer_driver.h"
#include "game/flow/seams.h"
#include "platform/crt/crt.h"
#include "tests/game/sim/drive_fixture.h"
#include "tests/game/sim/route_fixture.h"

namespace {

class Routes : public DriveTest {
 protected:
  RouteTrack track;
  void SetUp() override {
    DriveTest::SetUp();
    raceTrack = 1;
  }
  void TearDown() override {
    FreeComputerDrivers();
    RouteTrack::uninstall();
    DriveTest::TearDown();
  }
  void build() {
    track.install();
    InitComputerDrivers();
  }
  const RoutePoint* entry(int s, int lane) { return RouteLists[s][lane]; }
};

TEST_F(Routes, APieceOfLaneKindOneSplitsItsGateInTwoAndGatesStandInFromTheEnds) {
  track.straight(4);
  // Piece 1's gate from (0,0,0) to (100,0,40) before the offsets, lane kind 1.
  RoadPiece p{{0, 0, 0, 100, 0, 40, 0, 0, 100}, {0, 0, 1, 2}};
  track.placements.pop_back();  // replace the last piece by the kind-1 one
  track.types.pop_back();
  track.routes.pop_back();
  const int k1 = track.add(p, 1000, 0, 2000, datakit::RouteRecord{true, 3, 0, 1, 1});
  track.rows[3].marker = k1;
  build();
  const RoutePoint* l0 = entry(3, 0);
  const RoutePoint* l1 = entry(3, 1);
  ASSERT_TRUE(l0 && l1);
  EXPECT_EQ(entry(3, 2), nullptr);
  const int32_t ox = 1000 + 25600, oz = 2000 + 25600;
  EXPECT_EQ(l0->p1[0], ox + 50);
  EXPECT_EQ(l0->p1[2], oz + 20);
  EXPECT_EQ(l0->p2[0], ox + 100);
  EXPECT_EQ(l0->p2[2], oz + 40);
  EXPECT_EQ(l1->p1[0], ox);
  EXPECT_EQ(l1->p1[2], oz);
  EXPECT_EQ(l1->p2[0], ox + 50);
  EXPECT_EQ(l1->p2[2], oz + 20);
  EXPECT_EQ(l0->surface, 3);
  EXPECT_EQ(l1->kind, 1);
  // A straight piece's gate is 200 long: its ends stand 18 in from each end.
  const RoutePoint* s0 = entry(0, 0);
  EXPECT_EQ(s0->gateA[0], 100 + 25600);
  EXPECT_EQ(s0->gateA[1], -100 + 18 + 25600);
  EXPECT_EQ(s0->gateB[0], 100 + 25600);
  EXPECT_EQ(s0->gateB[1], 100 - 18 + 25600);
}

TEST_F(Routes, AHundredUnitGateHasItsEndsSixtyFourApartAndHeadingsFollowTheLane) {
  track.straight(3);
  RoadPiece p = squarePiece();
  p.verts = {0, 0, 0, 60, 0, 80, 0, 0, 0, 0, 0, 0};
  track.placements[1].meshOffset = uint32_t(track.image.size());
  track.image.push_back(4), track.image.push_back(0);
  for (int32_t v : p.verts) track.image.push_back(uint32_t(v));
  track.routes[1] = datakit::RouteRecord{true, 0, 0, 1, 0};
  build();
  const RoutePoint* q = entry(1, 0);
  EXPECT_NEAR(std::hypot(q->gateB[0] - q->gateA[0], q->gateB[1] - q->gateA[1]), 64, 1.5);
  // From one gate's midpoint to the next one's; the last one points back to the start.
  auto mid = [](const RoutePoint* r, int k) { return r->p1[k] + (r->p2[k] - r->p1[k]) / 2; };
  EXPECT_FLOAT_EQ(entry(0, 0)->heading, float(std::atan2(double(mid(q, 2) - mid(entry(0, 0), 2)),
                                                         double(mid(q, 0) - mid(entry(0, 0), 0)))));
  EXPECT_NEAR(entry(2, 0)->heading, std::atan2(0.0, -400.0), 1e-6);
}

TEST_F(Routes, TheSearchSkipsGapsJoinsTheLapAndTrackZerosBridge) {
  track.straight(180);
  // Sections 10..12 have a gap beside them, 13 one lane again: the join.
  for (int s = 10; s <= 12; ++s) track.rows[size_t(s)].alternativeMarker = -2;
  build();
  EXPECT_EQ(entry(10, 1)->gap, 1);
  struct Case {
    int track, s, lane, step, wantS, wantLane;
  };
  for (const Case& c : {Case{1, 10, 1, 1, 14, 0}, Case{1, 180, 0, 1, 0, 0}, Case{1, -1, 1, -1, 179, 0},
                        Case{1, 13, 0, 1, 14, 0}, Case{1, 12, 0, 1, 12, 0}, Case{0, 171, 0, 1, 174, 0},
                        Case{0, 173, 0, -1, 170, 0}, Case{1, 171, 0, 1, 171, 0}}) {
    raceTrack = c.track;
    RouteNode n = FindRouteNode(int16_t(c.s), int16_t(c.lane), int16_t(c.step));
    EXPECT_EQ(n.section, c.wantS) << c.track << " " << c.s << " " << c.lane;
    EXPECT_EQ(n.lane, c.wantLane) << c.s;
  }
}

TEST_F(Routes, AnExhaustedSearchGivesTheStart) {
  track.straight(5);
  for (SectionRow& r : track.rows) r.alternativeMarker = -2;
  build();
  RouteNode n = FindRouteNode(3, 1, 1);
  EXPECT_EQ(n.section, 0);
  EXPECT_EQ(n.lane, 0);
}

TEST_F(Routes, RecordsByCupWithCarZeroLeftZeroAndTheSeedFromCarZero) {
  track.straight(4);
  cars[0].x = -70000.9;  // trunc to -70000, low 16 bits 0xEE90, sign-extended
  for (int cup : {0, 1, 2, 3}) {
    raceCup = cup;
    build();
    const ComputerDriverRecord& d = ComputerDrivers[2];
    const double factor[4] = {1.0, 0.7, 0.4, 0.4};
    EXPECT_DOUBLE_EQ(d.pace, 0.9 * factor[cup]) << cup;
    EXPECT_DOUBLE_EQ(d.awareness, 0.4 + 0.19 * cup);
    EXPECT_DOUBLE_EQ(d.cornerWeight, 5.0);
    EXPECT_EQ(d.stuckTicks, 0);
    const ComputerDriverRecord zero{};
    EXPECT_EQ(std::memcmp(&ComputerDrivers[0], &zero, sizeof zero), 0);
  }
  crtSrand(uint32_t(int32_t(int16_t(-70000))));
  const uint32_t want = crtRandState();
  build();
  EXPECT_EQ(crtRandState(), want);
}

// The route file's faults each stop the load with a line naming the file and placement.
TEST_F(Routes, BadRouteFilesStopTheLoad) {
  struct Case {
    const char* what;
    int kind;  // 0 missing, 1 short, 2 p1 -1, 3 p2 = vertex count, 4 surface 30, 5 surface -1
    const char* line;
  };
  for (const Case& c : {Case{"missing", 0, "Error while trying to read"}, Case{"short", 1, "placement 2"},
                        Case{"index -1", 2, "gate vertex"}, Case{"index V", 3, "gate vertex"},
                        Case{"surface 30", 4, "surface code"}, Case{"surface -1", 5, "surface code"}}) {
    RouteTrack t;
    t.straight(4);
    std::vector<uint8_t> bytes = datakit::triFile(t.routes);
    if (c.kind == 0) bytes.clear();
    if (c.kind == 1) bytes.resize(4 + 500 * 2 + 100);
    const size_t at = 4 + 500 * 1;
    if (c.kind == 2) bytes[at + 1] = 0xFF, bytes[at + 2] = 0xFF;
    if (c.kind == 3) bytes[at + 23] = 4, bytes[at + 24] = 0;
    if (c.kind == 4) bytes[at] = 30;
    if (c.kind == 5) bytes[at] = 0xFF;
    t.install(&bytes);
    EXPECT_EXIT(
        {
          std::freopen("route_log.txt", "w", stdout);
          InitComputerDrivers();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "")
        << c.what;
    RouteTrack::uninstall();
  }
}

// ---------------------------------------------------------------- driving

class Driving : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    track.straight(200);
  }
  // Car `car` on section s standing at x along the road, heading 0 (along the road).
  void place(int car, int s, double kmh, double side = 0) {
    CarRecord& c = cars[size_t(car)];
    c.section = s;
    c.x = 25600 + 200.0 * s;
    c.z = 25600 + side;
    c.heading = 0;
    c.motionHeading = 0;
    c.speedKmh = kmh;
    c.frontAxleX = c.x + 40, c.frontAxleZ = c.z;
    c.rearAxleX = c.x - 40, c.rearAxleZ = c.z;
    bodies[size_t(car)].speed = kmh / 3.6;
  }
  // Parks every other car far away.
  void alone(int car) {
    for (int i = 0; i < carCount; ++i)
      if (i != car) cars[size_t(i)].x = cars[size_t(i)].z = -1e6;
  }
  const int32_t* decide(int car) {
    currentCar = car;
    UpdateComputerDriver(car);
    return SavedDriveControls[car];
  }
};

TEST_F(Driving, SpeedLimitsBrakeAndFullThrottleStretchesBoost) {
  struct Case {
    int track, cup, section;
    double kmh;
    int throttle, brake, boost;  // -1: not checked
  };
  for (const Case& c : {Case{0, 0, 141, 160, 0, 25, 0}, Case{0, 0, 142, 250, 0, 50, 0},
                        Case{0, 0, 140, 100, -1, 0, -1}, Case{0, 0, 104, 200, 100, 0, 1},
                        Case{0, 1, 104, 200, 100, 0, -1}, Case{0, 0, 95, 60, -1, 0, 0},
                        Case{0, 0, 80, 60, -1, 0, 1}, Case{4, 0, 45, 60, -1, 0, 0}}) {
    raceTrack = c.track;
    raceCup = c.cup;
    build();
    place(1, c.section, c.kmh);
    alone(1);
    cars[1].turboCharge = 100;
    const int32_t* ctl = decide(1);
    if (c.throttle >= 0) { EXPECT_EQ(ctl[0], c.throttle) << c.section; }
    EXPECT_EQ(ctl[1], c.brake) << c.section;
    if (c.boost >= 0) { EXPECT_EQ(ctl[3], c.boost) << c.track << " " << c.section; }
    FreeComputerDrivers();
  }
}

TEST_F(Driving, SteersTowardTheRoadFromEitherSide) {
  build();
  for (double side : {-60.0, 60.0}) {
    place(1, 20, 80, side);
    alone(1);
    ComputerDrivers[1].stuckTicks = 0;
    decide(1);
    const double steer = ComputerDrivers[1].lastSteer;
    if (side < 0) EXPECT_GT(steer, 0) << side;
    else EXPECT_LT(steer, 0) << side;
    // Nearer the p2 ends (+z) the side ratio is positive, nearer p1 negative, never inside (-1, 1).
    const double r = ComputerDrivers[1].sideRatio;
    EXPECT_GE(std::fabs(r), 1.0);
    EXPECT_EQ(r > 0, side > 0) << r;
  }
}

TEST_F(Driving, ACarStraightAheadIsDodgedAndCarZeroNeverDodges) {
  build();
  place(1, 20, 80);
  alone(1);
  ComputerDrivers[1].awareness = 0.5;
  // The other car 300 ahead, its rear axle straight ahead of this front axle.
  place(2, 21, 80);
  cars[2].x = cars[1].x + 300;
  cars[2].rearAxleX = cars[1].frontAxleX + 200, cars[2].rearAxleZ = cars[1].frontAxleZ;
  decide(1);
  EXPECT_NEAR(ComputerDrivers[1].lastSteer, -15.70798, 1e-4);
  // Car 0's zero record: radius 0.
  place(0, 20, 80);
  cars[1].x = -1e6;
  cars[0].autopilot = 1;
  decide(0);
  EXPECT_NEAR(ComputerDrivers[0].lastSteer, 0.0, 1e-9);
}

TEST_F(Driving, ASquashedCarSteersTheOtherWayInTheLowCups) {
  for (int cup : {0, 3}) {
    raceCup = cup;
    build();
    place(1, 20, 80, -60);
    alone(1);
    cars[1].squashTimer = 10;
    decide(1);
    // 10 lies below 32.4 in cup 0, not below 5.4 in cup 3.
    if (cup == 0) EXPECT_LT(ComputerDrivers[1].lastSteer, 0);
    else EXPECT_GT(ComputerDrivers[1].lastSteer, 0);
    FreeComputerDrivers();
  }
}

TEST_F(Driving, AStandingCarBacksOutAndStartsOver) {
  build();
  place(1, 20, 0, -60);
  alone(1);
  ComputerDrivers[1].lastSteer = 10;
  // Four cars: the counter goes up by four a decision.
  for (int n = 1; n <= 38; ++n) {
    const int32_t* ctl = decide(1);
    const int32_t t = ComputerDrivers[1].stuckTicks;
    ASSERT_EQ(t, (4 * n) % 152) << n;
    if (t > 43.2 && t < 54) { EXPECT_EQ(ctl[2], 0) << t; }                 // backing out straight
    if (t >= 56 && t < 97.2) { EXPECT_GE(std::abs(ctl[2]), 70) << t; }     // steering pushed out
    if (t > 43.2 && t < 97.2) {
      EXPECT_EQ(ctl[0], 0);
      EXPECT_GT(ctl[1], 0);
    }  // the brake backs it
    if (t > 97.2 && t < 108) {
      EXPECT_EQ(ctl[2], 0);
      EXPECT_EQ(ctl[1], 0);
    }   // forward, straight
  }
  // In a back-out stretch the wheels go full over.
  raceTrack = 4;
  place(1, 63, 0);
  ComputerDrivers[1].stuckTicks = 60;
  const int32_t* ctl = decide(1);
  EXPECT_EQ(ctl[2], 100);
}

TEST_F(Driving, OffTheLapOnTrackZeroTheBridgeSectionStandsIn) {
  raceTrack = 0;
  build();
  place(1, 90, 80);
  alone(1);
  ComputerDrivers[1].lastSection = 90;
  cars[1].section = 10000;
  decide(1);
  EXPECT_EQ(ComputerDrivers[1].lastSection, 94);
  ComputerDrivers[1].lastSection = 70;
  decide(1);
  EXPECT_EQ(ComputerDrivers[1].lastSection, 70);
}

TEST_F(Driving, AForkSectionDrawsThePlannedLane) {
  raceTrack = 1;  // fork table entry (5, 50, 0)
  build();
  place(1, 5, 80);
  alone(1);
  for (int k = 0; k < 20; ++k) {
    decide(1);
    const ComputerDriverRecord& d = ComputerDrivers[1];
    EXPECT_EQ(d.plannedLane, (0.3 + 0.7 * d.boldness) * d.forkDraw * 0.5 > 0.125 ? 1 : 0);
    EXPECT_GE(d.forkDraw, 0.0);
    EXPECT_LT(d.forkDraw, 1.0);
  }
}


// A car on both p2 ends (or both p1 ends) of its two gates has a distance sum of 0: the ratio is
// 1, not an infinity or NaN that would reach the line rule's divisors and the others' dodges.
TEST_F(Driving, AZeroDistanceSumGivesASideRatioOfOne) {
  struct Case {
    const char* what;
    int16_t p1Here, p2Here, p1Next, p2Next;  // gate vertices of sections 20 and 21
    double x, z;                              // the car, from section 20's piece centre
  };
  // Section 21's vertex 3 (-100, +100) and 0 (-100, -100) lie on section 20's vertices 2 and 1.
  for (const Case& c : {Case{"p2 ends", 1, 2, 1, 3, 100, 100}, Case{"p1 ends", 1, 2, 0, 2, 100, -100},
                        Case{"both", 2, 2, 3, 3, 100, 100}}) {
    track.routes[20] = datakit::RouteRecord{true, 0, c.p1Here, c.p2Here, 0};
    track.routes[21] = datakit::RouteRecord{true, 0, c.p1Next, c.p2Next, 0};
    build();
    place(1, 20, 80);
    alone(1);
    cars[1].x += c.x, cars[1].z += c.z;
    decide(1);
    EXPECT_EQ(ComputerDrivers[1].sideRatio, 1.0) << c.what;
    EXPECT_TRUE(std::isfinite(ComputerDrivers[1].lastSteer)) << c.what;
    FreeComputerDrivers();
  }
}

// At a piece whose gate is split in two the lane comes from the side the car stood on at its last
// decision (kind 1: p1's side is lane 1; kind 2: p2's side), or from the plan when it is fixed or
// the piece is not the fork piece itself. Lane 1 leads into a second branch 600 off the road.
TEST_F(Driving, TheLaneAtASplitPieceFollowsTheSideOrThePlan) {
  struct Case {
    int kind, fixed;
    bool forkPiece;
    double sideRatio;
    int planned, lane;
  };
  for (const Case& c : {Case{1, 0, true, -2, 0, 1}, Case{1, 0, true, 2, 1, 0}, Case{2, 0, true, 2, 0, 1},
                        Case{2, 0, true, -2, 1, 0}, Case{1, 1, true, 2, 1, 1}, Case{2, 1, true, 2, 0, 0},
                        Case{1, 0, false, -2, 0, 0}, Case{1, 0, false, 2, 1, 1}}) {
    RouteTrack t;
    t.straight(60);
    const int32_t branch = c.kind == 1 ? -600 : 600;  // kind 1: the branch leaves on p1's (-z) side
    t.routes[20].lane = uint8_t(c.kind);
    t.rows[20].alternativeMarker = c.forkPiece ? t.rows[20].marker : -1;
    for (int s = 21; s <= 32; ++s)
      t.rows[size_t(s)].alternativeMarker = t.add(squarePiece(), 200 * s, 0, branch, datakit::RouteRecord{true, 0, 1, 2, 0});
    t.install();
    InitComputerDrivers();
    place(1, 20, 80);
    alone(1);
    ComputerDriverRecord& d = ComputerDrivers[1];
    d.sideRatio = c.sideRatio;
    d.forkLaneFixed = int16_t(c.fixed);
    d.plannedLane = int16_t(c.planned);
    decide(1);
    const double steer = d.lastSteer;
    const std::string what = "kind " + std::to_string(c.kind) + " fixed " + std::to_string(c.fixed) + " side " +
                             std::to_string(c.sideRatio) + (c.forkPiece ? " fork piece" : "");
    if (c.lane == 0) {
      EXPECT_LT(std::fabs(steer), 20) << what;
    } else if (branch < 0) {
      EXPECT_LT(steer, -20) << what;
    } else {
      EXPECT_GT(steer, 20) << what;
    }
    FreeComputerDrivers();
    RouteTrack::uninstall();
  }
}

// No look-ahead gate can be seen from far beside the road: the car looks one section ahead and
// aims at the second look-ahead point's midpoint.
TEST_F(Driving, WithNoVisiblePointTheCarLooksOneSectionAhead) {
  build();
  place(1, 20, 160);
  alone(1);
  const int32_t* ctl = decide(1);
  EXPECT_EQ(ctl[0], 100);  // on the road the whole stretch is seen
  place(1, 20, 160, 2000);
  ctl = decide(1);
  // look 1: caution cuts 1 + 2 x 0.4 / 2; pace 0.9 in cup 0; no bends, no climb, above top speed
  EXPECT_EQ(ctl[0], int32_t(100 * (0.3 + 1.9 / 2) / 1.4));
  // The midpoint of section 22's gate (x + 400 + 100 along the road, on its centre line).
  EXPECT_NEAR(ComputerDrivers[1].lastSteer, 75 * std::atan2(-2000.0, 500.0), 1e-9);
}

// Every decision drives the car through the drive train exactly once, on each of its paths: the
// steering moves one tenth of the way to the lock's share of the steer.
TEST_F(Driving, EachDecisionAppliesTheControlsOnce) {
  struct Case {
    const char* what;
    int section;
    double kmh, side;
    int stuck;
  };
  raceTrack = 0;
  for (const Case& c : {Case{"driving", 20, 80, -60, 0}, Case{"braking", 141, 160, -60, 0},
                        Case{"backing out", 20, 0, -60, 60}}) {
    build();
    place(1, c.section, c.kmh, c.side);
    alone(1);
    ComputerDrivers[1].stuckTicks = c.stuck;
    cars[1].steeringAngle = 0;
    const int32_t* ctl = decide(1);
    ASSERT_NE(ctl[2], 0) << c.what;
    if (c.stuck) {
      EXPECT_GT(ctl[1], 0) << c.what;
    }
    EXPECT_DOUBLE_EQ(cars[1].steeringAngle, cars[1].steeringLock / 100 * ctl[2] * 4 / 10.0) << c.what;
    FreeComputerDrivers();
  }
}


// A car whose position or heading is not a number (a peer's garbage) still gets one bounded
// decision with whole controls, and a car like that nearby is no car to dodge.
TEST_F(Driving, ANotANumberCarGetsABoundedDecision) {
  build();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    double x, heading;
  };
  for (const Case& c : {Case{"position", nan, 0}, Case{"heading", 0, nan}, Case{"both", nan, nan}}) {
    place(1, 20, 80);
    alone(1);
    cars[1].x += c.x;
    cars[1].heading = cars[1].motionHeading = c.heading;
    cars[1].frontAxleX = cars[1].x;
    ComputerDrivers[1].stuckTicks = 0;
    cars[1].steeringAngle = 0;
    const int32_t* ctl = decide(1);
    for (int k = 0; k < 4; ++k) EXPECT_GE(ctl[k], -100) << c.what << " " << k;
    for (int k = 0; k < 4; ++k) EXPECT_LE(ctl[k], 100) << c.what << " " << k;
    EXPECT_EQ(ComputerDrivers[1].lastSection, 20) << c.what;
    EXPECT_EQ(ComputerDrivers[1].sideRatio == ComputerDrivers[1].sideRatio, true) << c.what;
  }
  // The other way round: car 2 on the road, the not-a-number car 1 just ahead of it.
  place(2, 20, 80);
  cars[1].x = nan, cars[1].rearAxleX = nan;
  ComputerDrivers[2].awareness = 0.5;
  decide(2);
  EXPECT_TRUE(std::isfinite(ComputerDrivers[2].lastSteer));
}

}  // namespace
