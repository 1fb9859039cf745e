#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "game/program/game.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "tests/support/guards.h"

namespace {

class PositionsTest : public ::testing::Test {
 protected:
  std::vector<CarRecord> cars;
  HudMessage hud[HUD_MESSAGES] = {};
  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    raceClockState = RaceClockState{};
    SectionsPerLap = 32;
    raceClockTicks = 1000;
    HudMessages = hud;
  }
  void TearDown() override {
    recordsState = RecordsState{};
    HudMessages = nullptr;
  }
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
  EXPECT_EQ(positions(), (std::vector<int32_t>{3, 2, 4, 1}));
  // Past a quarter of the lap without the quarter flag the section does not count.
  cars[1].quarter = 0;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 4, 3, 1}));
}

TEST_F(PositionsTest, GridOrderBeforeTwoHundredFiftyTicks) {
  make(3);
  cars[2].section = 5;
  startGridOrder[0] = 2, startGridOrder[1] = 0, startGridOrder[2] = 1;
  raceClockTicks = 249;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{3, 1, 2}));
  raceClockTicks = 250;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 1}));
  for (int i = 0; i < 11; ++i) startGridOrder[i] = i;
}

TEST_F(PositionsTest, FinishedCarsRankByPlaceAndTiesAreDealtAgainByTime) {
  make(3);
  for (CarRecord& c : cars) c.laps = 3, c.out = 1;
  cars[0].finishPlace = 2, cars[0].raceTime = 90;
  cars[1].finishPlace = 2, cars[1].raceTime = 80;
  cars[2].finishPlace = 1, cars[2].raceTime = 85;
  RankCars();
  EXPECT_EQ(cars[0].finishPlace, 3);
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[2].finishPlace, 2);
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 1}));  // ranked by the places before the deal
  // Only the cars out with a place are dealt again: a racing car keeps none.
  make(3);
  cars[0].out = cars[1].out = 1;
  cars[0].finishPlace = cars[1].finishPlace = 1;
  cars[0].raceTime = 50, cars[1].raceTime = 40, cars[2].raceTime = 60;
  RankCars();
  EXPECT_EQ(cars[2].finishPlace, 0);
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[0].finishPlace, 2);
}

TEST_F(PositionsTest, QuittersRankLastAndAreNeverDealtAPlace) {
  // Two quitters (out, place 0) on early laps: behind the racing car, no tie between them, and
  // the racing car is not handed first place.
  make(3);
  cars[0].out = 1, cars[0].laps = 2, cars[0].raceTime = 30;
  cars[1].out = 1, cars[1].laps = 2, cars[1].raceTime = 20;
  cars[2].laps = 0, cars[2].raceTime = 40;
  raceClockTicks = 300;
  RankCars();
  EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(cars[0].finishPlace, 0);
  EXPECT_EQ(cars[1].finishPlace, 0);
  EXPECT_EQ(cars[2].finishPlace, 0);
  // A tie of placed cars beside a quitter: the placed ones are dealt 1..2, the quitter keeps 0.
  cars[2].out = 1, cars[2].finishPlace = 1, cars[2].laps = 3, cars[2].raceTime = 70;
  cars[1].finishPlace = 1, cars[1].laps = 3, cars[1].raceTime = 60;
  RankCars();
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[2].finishPlace, 2);
  EXPECT_EQ(cars[0].finishPlace, 0);
  EXPECT_EQ(cars[0].racePosition, 3);
  // The pursue mode deals nothing.
  raceMode = 3;
  cars[2].finishPlace = cars[1].finishPlace = 3;
  RankCars();
  EXPECT_EQ(cars[1].finishPlace, 3);
  EXPECT_EQ(cars[2].finishPlace, 3);
  raceMode = 1;
}

TEST_F(PositionsTest, RaceTimesOfRacingCarsOnly) {
  make(3);
  raceSeconds = 42.5;
  cars[0].lapStartTime = 40;
  cars[1].out = 1;
  cars[2].laps = 3;
  UpdateRaceTimes();
  EXPECT_EQ(cars[0].raceTime, 42.5);
  EXPECT_EQ(cars[0].lapTime, 2.5);
  EXPECT_EQ(cars[1].raceTime, 0.0);
  EXPECT_EQ(cars[2].raceTime, 0.0);
  raceMode = 3;
  UpdateRaceTimes();
  EXPECT_EQ(cars[2].raceTime, 42.5);
}

TEST_F(PositionsTest, FormatRaceTime) {
  struct Case { double t; const char* text; };
  for (const Case& c : {Case{0, "00:00:00"}, Case{83.456, "01:23:45"}, Case{6000, "99:60:00"},
                        Case{-5, "00:00:00"}, Case{NAN, "00:00:00"}, Case{1e300, "99:9994060:00"},
                        Case{INFINITY, "99:9994060:00"}})
    EXPECT_EQ(std::string(FormatRaceTime(c.t)), c.text) << c.t;
}

TEST_F(PositionsTest, QueueBlinkAgeAndLimits) {
  std::string longText(150, 'x');
  EXPECT_EQ(PostHudMessage(longText.c_str(), 3, 1, -1), 0);
  EXPECT_EQ(std::string(hud[0].text), std::string(99, 'x'));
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
    for (m.age = 0; m.age < 20; ++m.age) pattern += HudMessageVisible(m) ? '+' : '-';
    EXPECT_EQ(pattern, period == 10 ? "+++++++++++---------" : "++++++++++++++++++++");
  }
  // No queue yet: refused.
  HudMessages = nullptr;
  EXPECT_EQ(PostHudMessage("x", 1, 1, -1), -1);
  AgeHudMessages();
  DrawHudMessages();
}

TEST_F(PositionsTest, MessagesDrawCentredAndStackedBySlot) {
  memInit();
  exitRegistryInit();
  imageStoreInit();
  gfxBuild2DTable();
  fontInit();
  datakit::QftFont f;
  f.cellWidth = 10;
  f.height = 3;
  f.glyphs = {{'A', 6, std::vector<uint8_t>(18, 20)}};
  std::vector<uint8_t> font = datakit::writeQft(f);
  // The message font and the screen, as the game sets them up at start-up.
  int32_t& g_fontSlot = GameFonts[7];
  g_fontSlot = fontLoadMem(font.data(), 0, font.size());
  ASSERT_GE(g_fontSlot, 0);
  screenWidth = 640;
  fontSlots[g_fontSlot].proportional = 1;
  std::vector<uint8_t> px(640 * 480);
  gfxSetScreen(px.data(), 640, 640, 480, 8);
  qxtest::Restore<int32_t> direct(gfxDirectFrameBuffer, 0);
  PostHudMessage("A", 100, 10, -1);  // slot 0
  PostHudMessage("A", 100, 10, 0);   // slot 1, hidden below
  PostHudMessage("A", 100, 10, 1);   // slot 2
  hud[1].age = 15;
  DrawHudMessages();
  auto rowHas = [&](int y) {
    int first = -1;
    for (int x = 0; x < 640; ++x)
      if (px[size_t(y) * 640 + size_t(x)] == 20) {
        first = x;
        break;
      }
    return first;
  };
  EXPECT_EQ(rowHas(480 - 16), 317);      // slot 0: one line above the bottom, centred on 320
  EXPECT_EQ(rowHas(480 - 32), -1);       // slot 1 hidden by its blink
  EXPECT_EQ(rowHas(480 - 48), 317);      // slot 2 stacks by slot number
  EXPECT_EQ(rowHas(480 - 16 - 1), -1);
  EXPECT_EQ(fontSlots[g_fontSlot].alignment, 0u);  // left again
  fontExit();
  imageStoreInit();
  memFreeAll();
  g_fontSlot = -1;
  screenWidth = 0;
}

}  // namespace
