/*
 * Checks how cars are ranked, how their times advance, how a time is printed and how the HUD
 * message queue behaves. The fixture owns the car records and message slots and lends them to the
 * game through global pointers. A test fills the records, calls one update and compares the fields
 * it wrote. Because the inputs are globals too, a test that changes one SetUp does not set must
 * put it back itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/flow/positions.h"
#include "game/flow/race_state.h"
#include "game/flow/sections.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"

namespace {

class PositionsTest : public ::testing::Test {
 protected:
  std::vector<CarRecord> cars;
  HudMessage hud[HUD_MESSAGES] = {};
  void SetUp() override {
    // With 32 sections a quarter of the lap is 8, so section 10 in the tests below lies past it.
    SectionsPerLap = 32;
    raceMode = 1;
    // Well past the 250 ticks during which the grid order decides the positions.
    raceClockTicks = 1000;
    HudMessages = hud;
  }
  void TearDown() override {
    // The pointers lead into this fixture, which is about to be destroyed.
    CarRecords = nullptr;
    carCount = 0;
    HudMessages = nullptr;
  }
  // Replaces the cars with fresh ones and publishes the vector's address again, since assign may
  // move it. The quarter flag is set so that sections count by default.
  void make(int n) {
    cars.assign(size_t(n), CarRecord{});
    CarRecords = cars.data();
    carCount = n;
    for (int i = 0; i < n; ++i) cars[size_t(i)].quarter = 1;
  }
  std::vector<int32_t> positions() const {
    std::vector<int32_t> p;
    for (const CarRecord& c : cars) p.push_back(c.racePosition);
    return p;
  }
};

TEST_F(PositionsTest, KeysAndTies) {
  make(4);
  cars[0].section = 10, cars[0].sectionAge = 3;
  cars[1].section = 10, cars[1].sectionAge = 7;  // entered earlier: ahead
  cars[2].section = 10, cars[2].sectionAge = 3;  // ties car 0: the lower index first
  cars[3].laps = 1, cars[3].section = 1;
  RankCars();
  // Car 3 leads by a lap, car 1 has the greater section age, and cars 0 and 2 tie and go by index.
  EXPECT_EQ(positions(), (std::vector<int32_t>{3, 2, 4, 1}));
  // Past a quarter of the lap without the quarter flag the section does not count.
  cars[1].quarter = 0;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 4, 3, 1}));
}

TEST_F(PositionsTest, GridOrderBeforeTwoHundredFiftyTicks) {
  make(3);
  cars[2].section = 5;
  // Indexed by car and holding places from 0: car 0 has 2 and so gets position 3.
  startGridOrder[0] = 2, startGridOrder[1] = 0, startGridOrder[2] = 1;
  raceClockTicks = 249;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{3, 1, 2}));
  raceClockTicks = 250;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 1}));
  // Back to the identity order, because the array outlives this test.
  for (int i = 0; i < 11; ++i) startGridOrder[i] = i;
}

TEST_F(PositionsTest, FinishedCarsRankByPlaceAndTiesAreDealtAgainByTime) {
  make(3);
  for (CarRecord& c : cars) c.laps = 3, c.out = 1;
  cars[0].finishPlace = 2, cars[0].raceTime = 90;
  cars[1].finishPlace = 2, cars[1].raceTime = 80;
  cars[2].finishPlace = 1, cars[2].raceTime = 85;
  RankCars();
  // Places are dealt by time: 80 for car 1, 85 for car 2, 90 for car 0.
  EXPECT_EQ(cars[0].finishPlace, 3);
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[2].finishPlace, 2);
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 1}));  // ranked by the places before the deal
  // A racing car is dealt a place too (after the finished ones, by its running time).
  make(3);
  cars[0].out = cars[1].out = 1;
  cars[0].finishPlace = cars[1].finishPlace = 1;
  cars[0].raceTime = 50, cars[1].raceTime = 40, cars[2].raceTime = 60;
  RankCars();
  EXPECT_EQ(cars[2].finishPlace, 3);
  EXPECT_EQ(cars[1].finishPlace, 1);
}

TEST_F(PositionsTest, RaceTimesOfRacingCarsOnly) {
  make(3);
  raceSeconds = 42.5;
  cars[0].lapStartTime = 40;
  cars[1].out = 1;
  cars[2].laps = 3;
  UpdateRaceTimes();
  EXPECT_EQ(cars[0].raceTime, 42.5);
  // The lap time is counted from the lap's start: 42.5 - 40 = 2.5.
  EXPECT_EQ(cars[0].lapTime, 2.5);
  EXPECT_EQ(cars[1].raceTime, 0.0);
  EXPECT_EQ(cars[2].raceTime, 0.0);
  raceMode = 3;
  UpdateRaceTimes();
  EXPECT_EQ(cars[2].raceTime, 42.5);
}

TEST_F(PositionsTest, FormatRaceTime) {
  struct Case { double t; const char* text; };
  // Hundredths are cut, not rounded: 83.456 gives 45. Minutes stop at 99 and the rest stays in
  // seconds, so 6000 - 5940 leaves 60. Huge times match a cap of 10000000 seconds, as 10000000 -
  // 5940 = 9994060.
  for (const Case& c : {Case{0, "00:00:00"}, Case{83.456, "01:23:45"}, Case{6000, "99:60:00"},
                        Case{-5, "00:00:00"}, Case{NAN, "00:00:00"}, Case{1e300, "99:9994060:00"},
                        Case{INFINITY, "99:9994060:00"}})
    EXPECT_EQ(std::string(FormatRaceTime(c.t)), c.text) << c.t;
}

TEST_F(PositionsTest, QueueBlinkAgeAndLimits) {
  std::string longText(150, 'x');
  EXPECT_EQ(PostHudMessage(longText.c_str(), 3, 1, -1), 0);
  EXPECT_EQ(std::string(hud[0].text), std::string(99, 'x'));
  // Slot 0 is taken, so these fill slots 1 to 4 and the sixth message finds no room.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(PostHudMessage("m", 100, 10, 0), i);
  EXPECT_EQ(PostHudMessage("sixth", 100, 10, 0), -1);
  // Duration 3 is seen for 4 ticks.
  for (int t = 0; t < 3; ++t) AgeHudMessages();
  EXPECT_EQ(hud[0].active, 1);
  AgeHudMessages();
  EXPECT_EQ(hud[0].active, 0);
  EXPECT_EQ(PostHudMessage("again", 0, 1, 1), 0);
  // Period 10: 11 ticks shown, 9 hidden; period 1: always shown.
  for (int32_t period : {10, 1}) {
    HudMessage m{1, "", 100, period, 0, -1};
    std::string pattern;
    // Twenty ages cover one full cycle of period 10, shown for ages 0 to 10 and hidden for 11 to
    // 19.
    for (m.age = 0; m.age < 20; ++m.age) pattern += HudMessageVisible(m) ? '+' : '-';
    EXPECT_EQ(pattern, period == 10 ? "+++++++++++---------" : "++++++++++++++++++++");
  }
  // No queue yet: refused.
  HudMessages = nullptr;
  EXPECT_EQ(PostHudMessage("x", 1, 1, -1), -1);
  AgeHudMessages();
  DrawHudMessages();
}

}  // namespace
