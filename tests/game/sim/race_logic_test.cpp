#include "tests/game/sim/race_fixture.h"

#include <cmath>
#include <string>

#include "game/sim/race_logic.h"
#include "game/state/game_state.h"
#include "game/state/net_notice.h"
#include "tests/game/sim/route_fixture.h"
#include "tests/support/guards.h"

namespace {
int g_flagA = 0, g_flagB = 0, g_events = 0;
std::vector<int32_t> g_spawned;

// Recording versions of the event step and the effect spawn.
void recordEvents(int32_t, int32_t a, int32_t b) {
  g_flagA = a;
  g_flagB = b;
  ++g_events;
}
int32_t recordSpawn(const int32_t* r) {
  g_spawned.push_back(r[0]);
  return 0;
}

class RaceLogicTest : public RaceWorld {
 protected:
  void SetUp() override {
    RaceWorld::SetUp();
    g_flagA = g_flagB = g_events = 0;
    g_spawned.clear();
    raceLogicHooks = RaceLogicHooks{recordEvents, recordSpawn};
  }
  void TearDown() override {
    raceLogicHooks = RaceLogicHooks{};
    RaceWorld::TearDown();
  }
  // The finish aid a test turns on stays in that test, even when it stops at a failed ASSERT.
  qxtest::Restore<double> keepFinishTime{finishAtTime};
  qxtest::Restore<int32_t> keepFinishStop{finishAtStop};
  qxtest::Restore<double> keepFinishStopTime{finishAtStopTime};
  void onPiece(int car, int k) { place(car, pieceCentreX(k), 800, 0); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const HudMessage& m : hud)
      if (m.active) out.push_back(m.text);
    return out;
  }
};

TEST_F(RaceLogicTest, QuartersAndLapsOnThirtyTwoSections) {
  sectionRow();
  makeCars(1);
  CarRecord& c = cars[0];
  onPiece(0, 0);
  LocalCarRaceLogic(0);
  EXPECT_EQ(c.section, 0);
  EXPECT_EQ(c.quarter, 0);
  EXPECT_DOUBLE_EQ(c.groundHeight, 0.0);
  std::vector<int> quarters;
  for (int lap = 0; lap < 3; ++lap) {
    for (int k = 1; k < 32; ++k) {
      onPiece(0, k);
      LocalCarRaceLogic(0);
      ASSERT_EQ(c.section, k);
      if (lap == 0) quarters.push_back(c.quarter);
    }
    EXPECT_EQ(c.quarter, 3);
    EXPECT_EQ(c.laps, lap);
    c.racePosition = 2;
    onPiece(0, 0);
    LocalCarRaceLogic(0);
    EXPECT_EQ(c.laps, lap + 1);
    EXPECT_EQ(c.quarter, 0);
    EXPECT_EQ(c.out, lap == 2 ? 1 : 0);
  }
  for (int k = 1; k < 32; ++k) EXPECT_EQ(quarters[size_t(k - 1)], k < 8 ? 0 : k < 16 ? 1 : k < 24 ? 2 : 3) << k;
  EXPECT_EQ(c.finishPlace, 2);
  EXPECT_EQ(outCarCount, 1);
  EXPECT_EQ(afterFinishTimer, 0.0);
  EXPECT_EQ(finishBannerTimer[0], 0);
  EXPECT_EQ(tvCameraIndex, 3);
}

// In a network game the finish aid drives the laps, so that every machine counts them: a
// quarter second on the middle of each of the first three quarters and on the last section of
// each lap, then on the line, each time on the road (a peer follows the section of a car on the
// ground only). Car 0's own rules count the laps; the last line is crossed at the finish time.
TEST_F(RaceLogicTest, TheFinishAidDrivesTheLapsOfANetworkGame) {
  RouteTrack track;
  track.straight(32);
  track.install();
  for (int i = 0; i < 32; ++i) object(flatSquare(200, 0, 0), 25600 + 200 * i - 100, 0, 25600 - 100, 0, i);
  loadGround();
  cam->aimFlag = 0;
  makeCars(1, 25600, 25600);
  CarRecord& c = cars[0];
  netSession.role = NET_ROLE_CLIENT;
  finishAtTime = 4.0;
  finishAtStop = -1;
  currentCar = 0;
  struct Stop {
    int32_t section;
    uint32_t ms;
  };
  std::vector<Stop> stops;
  int32_t laps = 0;
  for (appClock = 0; appClock <= 4500 && !c.out; appClock += 28) {
    raceSeconds = appClock / 1000.0;
    c.raceTime = raceSeconds;
    const int32_t before = finishAtStop;
    LocalCarRaceLogic(0);
    if (finishAtStop != before) {
      stops.push_back({c.section, appClock});
      EXPECT_LE(c.y, c.groundHeight + 5) << "on the road at " << appClock;
    }
    EXPECT_GE(c.laps, laps) << appClock;
    laps = c.laps;
  }
  const std::vector<int32_t> want = {12, 20, 28, 31, 0, 12, 20, 28, 31, 0, 12, 20, 28, 31, 0};
  ASSERT_EQ(stops.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(stops[k].section, want[k]) << k;
    EXPECT_NEAR(stops[k].ms, 500 + 250 * k, 28) << k;
  }
  EXPECT_EQ(c.laps, 3);
  EXPECT_EQ(c.out, 1);
  EXPECT_DOUBLE_EQ(c.raceTime, 4.0);
  EXPECT_LT(appClock, 4100u) << "over in the frame of the finish time";
}

// A peer probes the ground where it last saw a remote car with the height the car has now: a car
// that comes more than 25 higher is one in the air to it, whose section it does not follow while
// the car stands on the road. Where the road climbs far between two of its stops, the aid stops
// on the rows between, each at most 20 above the last; a fall is taken whole, and the stops keep
// their order and the finish time.
TEST_F(RaceLogicTest, TheFinishAidClimbsInStepsAPeerTakesForTheRoad) {
  // Up 8 a section to 224 at section 28, then down to the line's height.
  auto up = [](int i) { return i <= 28 ? 8 * i : i == 29 ? 150 : i == 30 ? 80 : 0; };
  RouteTrack track;
  track.straight(32);
  track.image.clear();
  track.placements.clear();
  track.types.clear();
  track.routes.clear();
  for (int i = 0; i < 32; ++i) track.add(squarePiece(0, -up(i)), 200 * i, 0, 0, datakit::RouteRecord{true, 0, 1, 2, 0});
  track.install();
  for (int i = 0; i < 32; ++i) object(flatSquare(200, up(i), 0), 25600 + 200 * i - 100, 0, 25600 - 100, 0, i);
  loadGround();
  cam->aimFlag = 0;
  makeCars(1, 25600, 25600);
  CarRecord& c = cars[0];
  netSession.role = NET_ROLE_CLIENT;
  finishAtTime = 12.0;
  finishAtStop = -1;
  currentCar = 0;
  std::vector<int32_t> sections;
  std::vector<uint32_t> at;
  double lastY = c.y;
  for (appClock = 0; appClock <= 12500 && !c.out; appClock += 28) {
    raceSeconds = appClock / 1000.0;
    c.raceTime = raceSeconds;
    const int32_t before = finishAtStop;
    LocalCarRaceLogic(0);
    if (finishAtStop != before) {
      sections.push_back(c.section);
      at.push_back(appClock);
      EXPECT_LE(c.y, c.groundHeight + 5) << "on the road at " << appClock;
      EXPECT_LE(c.y - lastY, 25.0) << "stop " << sections.size() << " on section " << c.section;
      lastY = c.y;
    }
  }
  const std::vector<int32_t> lap = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 31, 0};
  std::vector<int32_t> want;
  for (int k = 0; k < 3; ++k) want.insert(want.end(), lap.begin(), lap.end());
  EXPECT_EQ(sections, want);
  for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(at[k], 250 + 250 * k, 28) << k;
  EXPECT_EQ(c.laps, 3);
  EXPECT_EQ(c.out, 1);
  EXPECT_DOUBLE_EQ(c.raceTime, 12.0);
}

// The aid's stops come in turn on the race clock, none skipped: after a pause (the clock jumps,
// as it does for a window that lost the focus or a stopped process) the ones left follow a hold
// apart and the car finishes late, at its own time. A finish time of 0 takes the shortest hold.
// Each frame runs the rules twice, as the race step's half steps do, and shows a peer the car
// once: a stop late by less than a frame's most keeps the schedule, but the next one, due by
// then too, waits for the next frame.
TEST_F(RaceLogicTest, TheFinishAidSkipsNoStopAndFinishesLateAfterAPause) {
  RouteTrack track;
  track.straight(32);
  track.install();
  for (int i = 0; i < 32; ++i) object(flatSquare(200, 0, 0), 25600 + 200 * i - 100, 0, 25600 - 100, 0, i);
  loadGround();
  cam->aimFlag = 0;
  struct Case {
    const char* name;
    double finishAt;
    uint32_t pauseAt, pauseMs;  // the clock jumps by pauseMs at pauseAt
    bool onTime;
    uint32_t held;  // the least time between two stops, and a frame
  } cases[] = {
      {"a pause inside the stops", 12.0, 9000, 6000, false, 250},
      {"a pause before the stops", 12.0, 2000, 6000, true, 250},
      {"finish at 0", 0.0, 0, 0, false, 100},
      {"a pause that makes two stops due in one frame", 12.0, 9212, 300, true, 56},
  };
  const std::vector<int32_t> want = {12, 20, 28, 31, 0, 12, 20, 28, 31, 0, 12, 20, 28, 31, 0};
  for (const Case& k : cases) {
    makeCars(1, 25600, 25600);
    CarRecord& c = cars[0];
    netSession.role = NET_ROLE_CLIENT;
    finishAtTime = k.finishAt;
    finishAtStop = -1;
    currentCar = 0;
    std::vector<int32_t> sections;
    std::vector<uint32_t> at;
    uint32_t clock = 0;
    for (int frame = 0; frame < 2000 && !c.out; ++frame) {
      clock += 28;
      if (k.pauseMs && clock >= k.pauseAt && clock < k.pauseAt + 28) clock += k.pauseMs;
      appClock = clock;
      raceSeconds = clock / 1000.0;
      c.raceTime = raceSeconds;
      const int32_t before = finishAtStop;
      LocalCarRaceLogic(0);
      if (finishAtStop != before) {
        sections.push_back(c.section);
        at.push_back(clock);
      }
      const int32_t between = finishAtStop;
      LocalCarRaceLogic(0);
      EXPECT_EQ(finishAtStop, between) << k.name << ": a second stop in the frame at " << clock;
    }
    EXPECT_EQ(sections, want) << k.name;
    for (size_t i = 1; i < at.size(); ++i)
      EXPECT_GE(at[i] - at[i - 1] + 28, k.held) << k.name << ": stop " << i << " held";
    EXPECT_EQ(c.laps, 3) << k.name;
    EXPECT_EQ(c.out, 1) << k.name;
    if (k.onTime) EXPECT_DOUBLE_EQ(c.raceTime, k.finishAt) << k.name;
    else EXPECT_DOUBLE_EQ(c.raceTime, at.back() / 1000.0) << k.name << ": late, at its own clock";
  }
}

TEST_F(RaceLogicTest, BackwardsNeverCountsALap) {
  sectionRow();
  makeCars(1);
  for (int round = 0; round < 2; ++round)
    for (int k = 31; k >= 0; --k) {
      onPiece(0, k);
      LocalCarRaceLogic(0);
    }
  EXPECT_EQ(cars[0].laps, 0);
  EXPECT_NE(cars[0].quarter, 3);
}

TEST_F(RaceLogicTest, NoLapFromAStaleSection) {
  sectionRow();
  makeCars(2);
  CarRecord& c = cars[0];
  c.quarter = 3;
  c.lastProbeSection = 31;
  // Another car's query leaves section 0 in the result; car 0 stands where there is no ground.
  onPiece(1, 0);
  LocalCarRaceLogic(1);
  place(0, 30000, 30000, 0);
  LocalCarRaceLogic(0);
  EXPECT_EQ(c.laps, 0);
  EXPECT_EQ(c.lastProbeSection, 31);
  EXPECT_EQ(g_flagA, 1);  // no ground under any point
}

TEST_F(RaceLogicTest, RecordsPostedForPlayersSilentForOthers) {
  sectionRow();
  makeCars(3);
  LapRecord = 100;
  trackBestTotal = 1000;
  for (int car : {2, 0}) {
    CarRecord& c = cars[size_t(car)];
    c.quarter = 3;
    c.lastProbeSection = 31;
    c.lapTime = car == 2 ? 60 : 50;
    onPiece(car, 0);
    LocalCarRaceLogic(car);
    EXPECT_EQ(c.laps, 1);
    EXPECT_EQ(LapRecord, c.lapTime);
    EXPECT_EQ(messages().size(), car == 2 ? 0u : 1u) << car;
  }
  EXPECT_EQ(messages()[0], "LAP RECORD");
  EXPECT_EQ(hud[0].viewport, -1);
  EXPECT_EQ(hud[0].duration, 80);
  EXPECT_EQ(hud[0].blinkPeriod, 8);
  // The third lap under the track's best total posts the track record too (German here).
  raceLanguage = 1;
  CarRecord& c = cars[0];
  c.laps = 2;
  c.quarter = 3;
  c.lastProbeSection = 31;
  c.lapTime = 40;
  c.raceTime = 900;
  LocalCarRaceLogic(0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"LAP RECORD", "RUNDENREKORD", "STRECHENREKORD"}));
}

TEST_F(RaceLogicTest, OffRoadBlowsUpOnTheSixthHalfStep) {
  sectionRow(4, 45);
  makeCars(1);
  onPiece(0, 1);
  for (int step = 1; step <= 6; ++step) {
    LocalCarRaceLogic(0);
    EXPECT_EQ(g_flagA, step == 6 ? 1 : 0) << step;
    EXPECT_EQ(cars[0].offRoadCount, step);
    EXPECT_EQ(cars[0].halfProbe, 1);
  }
}

TEST_F(RaceLogicTest, LowCode81IsAWallNotGround) {
  makeCars(1);
  // A road square and, under point 0 at full and half offsets, a code-81 kerb 10 units up.
  object(flatSquare(400, 0, 0), 800, 0, 800);
  object({Tri{81, {{0, -10, 0}, {60, -10, 0}, {0, -10, 60}}}}, 1000 - 44 - 5, 0, 1000 - 22 - 5);
  loadGround();
  LocalCarRaceLogic(0);
  EXPECT_EQ(cars[0].firstWheelSurface[0], 81);
  EXPECT_EQ(cars[0].wheelSurface[0], 81);
  EXPECT_EQ(cars[0].wheelSurface[1], 0);
  EXPECT_EQ(cars[0].wallCheck, 1);
  EXPECT_EQ(cars[0].halfProbe, 1);  // a code above 19 probes again at half offsets
  // The kerb's height does not lift the car.
  EXPECT_DOUBLE_EQ(cars[0].groundHeight, 0.0);
}

TEST_F(RaceLogicTest, TrackSixKeepsTheGroundHeightOnItsSections) {
  for (int track : {0, 6}) {
    TearDown();
    SetUp();
    raceTrack = track;
    makeCars(1);
    object(flatSquare(400, 0, 0), 800, 0, 800, 0, 195);
    object({Tri{1, {{0, -50, 0}, {20, -50, 0}, {0, -50, 20}}}}, 1000 + 40 - 5, 0, 1000 + 20 - 5, 0, 195);
    loadGround();
    cars[0].section = 195;
    LocalCarRaceLogic(0);
    EXPECT_DOUBLE_EQ(cars[0].groundHeight, track == 6 ? 0.0 : 12.5) << track;
  }
}

TEST_F(RaceLogicTest, GripFromTheFourCodes) {
  sectionRow(4, 1);
  makeCars(2);
  onPiece(0, 1);
  onPiece(1, 2);
  LocalCarRaceLogic(0);
  LocalCarRaceLogic(1);
  EXPECT_DOUBLE_EQ(cars[0].grip, 4.0);
  EXPECT_DOUBLE_EQ(bodies[0].gripLong, 4.0 * 1.3);  // model 0, human
  EXPECT_DOUBLE_EQ(bodies[1].gripLong, 4.0 * 1.3);  // computer factor
  EXPECT_DOUBLE_EQ(bodies[1].gripLat, 1.29 * 4.0 * 1.3);  // cup 0, rank of model 0 is 8
}

TEST_F(RaceLogicTest, SlopeTiltsAlongByAtMostATenth) {
  makeCars(1);
  // Ground falling toward +x: front lower.
  object({Tri{0, {{0, 0, 0}, {400, 200, 0}, {400, 200, 400}}}, Tri{0, {{0, 0, 0}, {400, 200, 400}, {0, 0, 400}}}},
         800, 0, 800);
  loadGround();
  cars[0].y = -95;
  cars[0].groundHeight = -100;
  LocalCarRaceLogic(0);
  EXPECT_DOUBLE_EQ(cars[0].tiltAlong, 0.1);
  LocalCarRaceLogic(0);
  EXPECT_DOUBLE_EQ(cars[0].tiltAlong, 0.2);
  for (int i = 0; i < 5; ++i) LocalCarRaceLogic(0);
  EXPECT_NEAR(cars[0].tiltAlong, std::asin(41.0 / 84), 1e-9);
}

TEST_F(RaceLogicTest, ZeroProbeSpanLeavesTheTiltAlone) {
  makeCars(1);
  object({Tri{0, {{0, 0, 0}, {400, 200, 0}, {400, 200, 400}}}, Tri{0, {{0, 0, 0}, {400, 200, 400}, {0, 0, 400}}}},
         800, 0, 800);
  loadGround();
  cars[0].tiltAlong = 0.05;
  cars[0].tiltAcross = -0.02;
  for (double& v : cars[0].probeLong) v = 0;
  for (double& v : cars[0].probeLat) v = 0;
  LocalCarRaceLogic(0);
  EXPECT_EQ(cars[0].tiltAlong, 0.05);
  EXPECT_EQ(cars[0].tiltAcross, -0.02);
}

class EliminationTest : public RaceLogicTest {};

TEST_F(EliminationTest, OnlyALoneCarBehindIsBlownUp) {
  raceMode = 3;
  makeCars(4);
  for (CarRecord& c : cars) c.laps = 2;
  cars[1].laps = 1;
  cars[3].laps = 1;
  CheckElimination();
  EXPECT_EQ(cars[1].exploded + cars[3].exploded, 0);  // two behind: nobody
  cars[1].laps = 2;
  cars[3].racePosition = 4;
  CheckElimination();
  EXPECT_EQ(cars[3].exploded, 1);
  EXPECT_EQ(cars[3].out, 1);
  EXPECT_EQ(cars[3].finishPlace, 4);
  EXPECT_EQ(cars[3].blowTimer, 1.0);
  EXPECT_EQ(g_spawned, std::vector<int32_t>{3});
  EXPECT_EQ(CarsInRace, 3);
  EXPECT_EQ(outCarCount, 1);
  EXPECT_EQ(messages(), std::vector<std::string>{" IS OUT"});
  // Already blown: once only.
  cars[3].out = 0;
  CheckElimination();
  EXPECT_EQ(g_spawned.size(), 1u);
}

TEST_F(EliminationTest, LastTwoEndTheRace) {
  raceMode = 3;
  makeCars(2);
  cars[0].laps = 3;
  cars[1].laps = 2;
  cars[0].racePosition = 1;
  CarsInRace = 2;
  CheckElimination();
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_EQ(cars[0].out, 1);
  EXPECT_EQ(cars[0].finishPlace, 1);
  EXPECT_EQ(outCarCount, 2);
  EXPECT_EQ(afterFinishTimer, 0.0);
}

TEST_F(EliminationTest, ClientFollowsTheNoticeOnlyForACarItHas) {
  raceMode = 3;
  makeCars(3);
  netSession.role = NET_ROLE_CLIENT;
  netNotice = NET_NOTICE_ELIMINATION;
  for (int32_t bad : {-1, 3, 1000}) {
    noticePlayer = bad;
    CheckElimination();
  }
  for (const CarRecord& c : cars) EXPECT_EQ(c.exploded, 0);
  noticePlayer = 2;
  CheckElimination();
  EXPECT_EQ(cars[2].exploded, 1);
  raceLanguage = 2;
  raceSplitScreen = 1;
  noticePlayer = 1;
  CheckElimination();
  EXPECT_EQ(std::string(hud[1].text), " \xC8 FUORI");
  EXPECT_EQ(hud[1].viewport, 0);
  EXPECT_EQ(hud[2].viewport, 1);
}

}  // namespace
