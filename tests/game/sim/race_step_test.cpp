#include "tests/game/sim/race_fixture.h"

#include <cmath>
#include <utility>

#include "engine/core/maths.h"
#include "game/sim/body.h"

#include "game/sim/race_logic.h"
#include "platform/crt/crt.h"

namespace {
std::vector<std::pair<int32_t, int32_t>> g_drivers;  // (car, half step)
std::vector<int32_t> g_repeats;                      // car of each repeat of the last controls
std::vector<int32_t> g_squashed;
std::vector<std::pair<int32_t, int32_t>> g_rules;    // (car, currentCar) at the event step
int32_t g_halfSteps = 0;
bool g_keepHeight = false;

// Recording versions of what the race step calls of the rest of the simulation.
void recordDriver(int32_t car) { g_drivers.push_back({car, g_halfSteps}); }
void recordControls(int32_t throttle, int32_t, int32_t, int32_t) {
  if (throttle == 7938) g_repeats.push_back(currentCar);
}
void recordSquash(int32_t car) { g_squashed.push_back(car); }
void recordRules(int32_t car, int32_t, int32_t) {
  g_rules.push_back({car, currentCar});
  if (car == 0) ++g_halfSteps;
}
void keepAboveGround(int32_t car) {
  if (g_keepHeight) return;
  CarRecords[car].y = CarRecords[car].groundHeight + 5;
}

class RaceStepTest : public RaceWorld {
 protected:
  void SetUp() override {
    RaceWorld::SetUp();
    g_drivers.clear();
    g_repeats.clear();
    g_squashed.clear();
    g_rules.clear();
    g_halfSteps = 0;
    g_keepHeight = false;
    raceStepHooks = RaceStepHooks{recordControls, keepAboveGround, recordSquash, recordDriver};
    raceLogicHooks.LocalCarEvents = recordRules;
  }
  void TearDown() override {
    raceStepHooks = RaceStepHooks{};
    raceLogicHooks = RaceLogicHooks{};
    RaceWorld::TearDown();
  }
};

TEST_F(RaceStepTest, FrameTimeEdges) {
  appClock = 1000;
  lastTick = 1000 / MS_PER_TICK;
  appClock = 1025;  // 0.9 ticks
  EXPECT_NEAR(FrameTime(), 0.9, 1e-12);
  EXPECT_EQ(lastTick, 1000 / MS_PER_TICK);
  EXPECT_EQ(frameRateCount, 0);
  appClock = 1000 + 417;  // 15.01 ticks since the older tick
  EXPECT_EQ(FrameTime(), MAX_FRAME_TICKS);
  EXPECT_EQ(lastTick, 1417 / MS_PER_TICK);
  EXPECT_EQ(frameRate, 2);
  EXPECT_EQ(frameRateCount, 1);
  EXPECT_DOUBLE_EQ(raceSeconds, 1.417);
  // A paused local game moves the clock's origin along.
  racePaused = 1;
  appClock = 1417 + 100;
  FrameTime();
  EXPECT_EQ(clockOrigin, 100);  // trunc(3.6 ticks x 27.77...)
  EXPECT_DOUBLE_EQ(raceSeconds, 1.417);
}

TEST_F(RaceStepTest, HalfStepsRunOnlyPastHalfATick) {
  sectionRow(4);
  makeCars(1, 1300, 800);
  RaceStep(0.5);
  EXPECT_EQ(g_halfSteps, 0);
  EXPECT_EQ(halfStepAccumulator, 0.5);
  halfStepAccumulator = 0;
  RaceStep(0.51);
  EXPECT_EQ(g_halfSteps, 1);
  EXPECT_NEAR(halfStepAccumulator, 0.01, 1e-15);
  EXPECT_EQ(halfStepParity, 1);
}

TEST_F(RaceStepTest, EachComputerDriverOnceEveryFourTicks) {
  sectionRow(4);
  makeCars(4, 1000, 700);
  RaceStep(16.01);  // 32 half steps
  ASSERT_EQ(g_halfSteps, 32);
  std::vector<std::vector<int32_t>> byCar(4);
  for (auto [car, step] : g_drivers) byCar[size_t(car)].push_back(step);
  EXPECT_TRUE(byCar[0].empty());  // car 0 is the player's
  for (int car = 1; car < 4; ++car) {
    ASSERT_EQ(byCar[size_t(car)].size(), 4u) << car;
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(byCar[size_t(car)][k] % 2, 0) << "odd half steps only";  // counted before the step ran
      if (k) { EXPECT_EQ(byCar[size_t(car)][k] - byCar[size_t(car)][k - 1], 8) << car; }
    }
  }
  // Every other odd step of a computer car repeats its last controls.
  EXPECT_EQ(g_repeats.size(), 3u * 16 - 12);
}

TEST_F(RaceStepTest, DriversRunFromCountdown171) {
  sectionRow(4);
  makeCars(2, 1000, 700);
  startCountdown = 100;
  RaceStep(4.01);
  EXPECT_TRUE(g_drivers.empty());
  EXPECT_FALSE(g_repeats.empty());
  startCountdown = 171;
  RaceStep(4.0);
  EXPECT_FALSE(g_drivers.empty());
}

TEST_F(RaceStepTest, CurrentCarIsSetForTheRaceRules) {
  sectionRow(4);
  makeCars(3, 1000, 700);
  currentCar = 7;
  RaceStep(0.6);
  ASSERT_EQ(g_rules.size(), 3u);
  for (auto [car, current] : g_rules) EXPECT_EQ(car, current);
}

TEST_F(RaceStepTest, SquashByHeightAndFallSpeed) {
  for (double dy : {60.0, 70.0}) {
    TearDown();
    SetUp();
    g_keepHeight = true;
    sectionRow(4);
    makeCars(2, 1000, 800);
    place(1, 1020, 780, 0);
    cars[1].y = cars[0].y + dy;
    cars[0].fallSpeed = 2;
    cars[1].fallSpeed = 1;
    UpdateBodyCorners(&bodies[0], 1);
    UpdateBodyCorners(&bodies[1], 1);
    RaceStep(0.6);
    if (dy == 60.0) {
      EXPECT_EQ(g_squashed, std::vector<int32_t>{1});
      EXPECT_EQ(cars[1].squashTimer, 1);
      EXPECT_EQ(cars[1].squashPending, 1);
      EXPECT_GT(bodies[0].contactX, 0.0);  // the collision still ran
    } else {
      EXPECT_TRUE(g_squashed.empty());
      EXPECT_EQ(cars[1].squashTimer, 0);
    }
  }
}

TEST_F(RaceStepTest, BodiesBackIntoTheCars) {
  sectionRow(4);
  makeCars(1, 1300, 800);
  bodies[0].velX = 10;
  bodies[0].heading = -0.5;
  RaceStep(0.6);
  const CarRecord& c = cars[0];
  EXPECT_NEAR(c.heading, 6.2831853071796 - 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(c.x, bodies[0].posX * 21.76);
  // The car's own x was 1300; body = world x 0.04596 and back x 21.76 moves it a little.
  EXPECT_DOUBLE_EQ(c.motionX, bodies[0].posX * 21.76 - 1300);
  EXPECT_NEAR(c.speedKmh, std::fabs(bodies[0].speed * 3.6), 1e-12);
  EXPECT_DOUBLE_EQ(c.rearAxleX, c.x - std::cos(c.heading) * 30);
  EXPECT_DOUBLE_EQ(c.motionHeading, std::atan2(c.motionZ, c.motionX));
}

TEST_F(RaceStepTest, WallsStopTheCarAtTheRoadEdge) {
  // A road of code 0 whose edge carries a code-90 band: the car meets the band, gathers the
  // outline and bounces off the outer edge.
  object({Tri{0, {{0, 0, 0}, {2000, 0, 0}, {2000, 0, 400}}}, Tri{0, {{0, 0, 0}, {2000, 0, 400}, {0, 0, 400}}}},
         1000, 0, 1000);
  object({Tri{90, {{0, 0, 400}, {2000, 0, 400}, {2000, 0, 500}}}, Tri{90, {{0, 0, 400}, {2000, 0, 500}, {0, 0, 500}}}},
         1000, 0, 1000, 0, 0);
  loadGround();
  makeCars(1, 1500, 1300);
  bodies[0].heading = kPi / 2;
  cars[0].heading = kPi / 2;
  bodies[0].velZ = 15;
  double maxZ = 0;
  bool checked = false;
  for (int f = 0; f < 200; ++f) {
    RaceStep(1.0);
    maxZ = std::max(maxZ, cars[0].z);
    checked |= cars[0].wallEdgeCount > 0;
  }
  EXPECT_TRUE(checked);
  EXPECT_LT(maxZ, 1500.0);  // the band's outer edge
}

TEST_F(RaceStepTest, WallPhaseShowsTheMarkersGroupOnlyForAKnownSection) {
  // No ground under the car: it keeps the section the case gives it.
  makeCars(1, 30000, 30000);
  std::vector<SectionRow> table(MAX_SECTIONS);
  std::vector<PlacementTypeRow> fields(4);
  table[2] = {3, 0.0, 1, 0.0};
  fields[3].group = 7;
  fields[1].group = 5;
  SectionTable = table.data();
  PlacementTypeFields = fields.data();
  placementCount = 4;
  struct Case { int32_t section; int32_t group; };
  for (const Case& c : {Case{2, 7}, Case{-2, 5}, Case{40, 0}, Case{SECTION_NONE, 0}, Case{-5000, 0}}) {
    cars[0].section = c.section;
    cars[0].wallCheck = 1;
    worldGroupFilter = 99;
    RaceStep(0.6);
    EXPECT_EQ(worldGroupFilter, c.group) << c.section;
  }
  table[2].marker = 4000;  // not a placement
  cars[0].section = 2;
  cars[0].wallCheck = 1;
  RaceStep(0.6);
  EXPECT_EQ(worldGroupFilter, 0);
  SectionTable = nullptr;
  PlacementTypeFields = nullptr;
  placementCount = 0;
}

TEST_F(RaceStepTest, StartCountdownStartsTheRace) {
  makeCars(1);
  startCountdown = 0;
  clockOrigin = 0;
  appClock = 5000;
  RaceStartCountdown();
  EXPECT_NEAR(startCountdown, 180, 1e-9);
  EXPECT_EQ(cars[0].state, 0);
  appClock = 5556;
  RaceStartCountdown();
  EXPECT_EQ(startCountdown, -1.0);
  EXPECT_EQ(networkStart, 2);
  EXPECT_EQ(cars[0].state, 10);
  EXPECT_EQ(clockOrigin, 5556);  // the race clock starts now
  // A peer that started first: this one's clock starts at 0 now, as the leader's did at its
  // green, and its race times are not 200 ticks ahead.
  startCountdown = 50;
  networkStart = 1;
  clockOrigin = 9000;
  appClock = 10000;
  RaceStartCountdown();
  EXPECT_EQ(clockOrigin, 10000);
  EXPECT_EQ(networkStart, 2);
  EXPECT_EQ(cars[0].state, 10);
}

TEST_F(RaceStepTest, NonsenseInACarRecordIsSurvived) {
  sectionRow(4);
  makeCars(3, 1000, 700);
  cars[1].x = 1e300;
  cars[1].z = NAN;
  cars[1].y = -1e300;
  cars[1].speedKmh = NAN;
  cars[1].laps = -7;
  cars[1].section = INT32_MIN;
  cars[2].lastProbeSection = INT32_MIN;
  bodies[1].posX = INFINITY;
  bodies[1].heading = NAN;
  cars[2].wallCheck = 1;
  cars[2].x = -1e12;
  RaceStep(MAX_FRAME_TICKS);
  EXPECT_TRUE(std::isfinite(cars[0].x));
}

TEST_F(RaceStepTest, TheSharedGeneratorIsUntouched) {
  sectionRow(4);
  makeCars(3, 1000, 700);
  bodies[0].velX = 20;
  crtSrand(1234);
  uint32_t before = crtRandState();
  RaceStep(10.8);
  EXPECT_EQ(crtRandState(), before);
}

}  // namespace
