// The life cycle under recording fakes of what it drives: the front end to the race in three
// calls, the race frame's order, pause, network notices, leaving and reloading, CD replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/startup/startup.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/frontend.h"
#include "game/net/net_protocol.h"
#include "game/program/game.h"
#include "game/program/race_steps.h"
#include "game/program/shell.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"
#include "game/sim/restart.h"
#include "game/sim/weather.h"
#include "game/sim/world_tick.h"
#include "game/state/game_state.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "game/view/race_end.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"
#include "tests/game/program/fakes.h"
#include "tests/support/cdfixture.h"
#include "tests/support/data_root.h"
#include "tests/support/display.h"
#include "tests/support/guards.h"
#include "tests/support/startup_tree.h"
#include "tests/support/tempdir.h"

namespace {

using Calls = std::vector<std::string>;

struct LifeCycle : ::testing::Test {
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  // The game's start-up publishes its colour table for the 2D operations.
  qxtest::Restore<const uint8_t*> keepColours{gfx2dColourTable};
  void SetUp() override {
    qxtest::writeStartupTree(dir);
    appResetState();
    gameFrameLimit = 0;  // a program run in this process sets it
    gameState = GameState{};
    raceClockState = RaceClockState{};
    fakeReset();  // the records and the race's globals too
    quickStartState = QuickStartState{};
    frontEndQuickStart = 1;  // the race path, not the menus
    ASSERT_TRUE(qxtest::openDisplay(glideDefaultConfig(), true));
    // A hidden mode left over from an earlier run in this process.
    CheatFlags[3] = CheatFlags[9] = 1;
    ASSERT_EQ(GameInit(), 1);
  }
  void TearDown() override {
    GameExit();
    engineExit();
    gfxClose();
    logToFile = 0;
    fakeReset();
    gameFrameHooks = GameFrameHooks{};
    raceFrameHooks = RaceFrameHooks{};
  }
  // One game frame; the calls it made.
  Calls frame() {
    fakeCalls.clear();
    GameFrame();
    return fakeCalls;
  }
  // Runs the front end's three calls into a race of the given cars and role; a race that did not
  // start stops the test (call it inside ASSERT_NO_FATAL_FAILURE).
  void enterRace(int cars, std::vector<int> kinds, int role) {
    fakeOnLoadStep3 = [=] {
      fakeRace(cars, kinds);
      netSession.role = role;
      netSession.phase = role == NET_ROLE_LOCAL ? NET_PHASE_RACING : netSession.phase;
    };
    frame();
    frame();
    frame();
    fakeOnLoadStep3 = nullptr;
    ASSERT_EQ(raceRunning, 1) << "the race did not start";
    ASSERT_NE(CarRecords, nullptr) << "the race has no cars";
    ASSERT_EQ(CarsInRace, cars);
  }
  static bool has(const Calls& c, const std::string& name) { return std::find(c.begin(), c.end(), name) != c.end(); }
};

TEST_F(LifeCycle, TheFrontEndsResultStartsTheRaceOverThreeCalls) {
  fakeDt = 0.0;
  EXPECT_EQ(frame(), Calls{"LoadStep1"});  // entry, frame 2, shut-down and load step 1 at once
  EXPECT_EQ(frame(), Calls{"LoadStep2"});
  Calls third = frame();
  ASSERT_GE(third.size(), 2u);
  EXPECT_EQ(third[0], "LoadStep3");
  EXPECT_EQ(third[1], "FrameTime");  // the first race frame runs in the same call
  EXPECT_EQ(raceRunning, 1);
  EXPECT_EQ(championshipRetries, 3);
}

TEST_F(LifeCycle, ARaceFrameCallsEverythingInOrder) {
  ASSERT_NO_FATAL_FAILURE(enterRace(2, {0, 1}, NET_ROLE_LOCAL));
  fakeDt = 1.5;
  const Calls expected = {"FrameTime", "RaceStartCountdown", "UpdateCarMeanMotion(0)", "UpdateCarMeanMotion(1)",
                          "RaceStep",
                          "PlaceCarObjects(0)", "UpdateChaseCamera(0)", "EmitCarEffects(0)",
                          "UpdateRainZoneFlags(0)", "UpdateWrongWay(0)",
                          "PlaceCarObjects(1)", "UpdateChaseCamera(1)", "EmitCarEffects(1)",
                          "PresentFrame", "TickCarsAndWorld", "RaceKeys", "PlayerControls(0)",
                          "UpdateEffectObjects"};
  Calls c = frame();
  // Scenery ticks depend on the clock; everything else is fixed.
  c.erase(std::remove(c.begin(), c.end(), "AnimateSceneryObjects"), c.end());
  ASSERT_EQ(c.size(), expected.size() + 1) << testing::PrintToString(c);
  EXPECT_EQ(Calls(c.begin(), c.end() - 1), expected);
  EXPECT_EQ(c.back(), "DrawRaceFrame(1.5)");
  EXPECT_DOUBLE_EQ(wholeTickAccumulator, 0.5);
  // Under one tick nothing is simulated, only the keys are read.
  fakeDt = 0.5;
  EXPECT_EQ(frame(), (Calls{"FrameTime", "RaceKeys"}));
  // 0.5 + 0.5 + 1.0 is exactly 2.0: one tick runs, exactly 1.0 is left and runs none.
  fakeDt = 1.0;
  wholeTickAccumulator = 0.0;
  Calls d = frame();
  EXPECT_EQ(std::count(d.begin(), d.end(), "TickCarsAndWorld"), 0);
}

TEST_F(LifeCycle, ACarHighAboveTheTrackIsPutBackInTheSameFrame) {
  ASSERT_NO_FATAL_FAILURE(enterRace(1, {0}, NET_ROLE_LOCAL));
  CarRecords[0].y = 1800.5;
  fakeDt = 1.0;
  Calls c = frame();
  auto restart = std::find(c.begin(), c.end(), "RestartCar(0)");
  ASSERT_NE(restart, c.end());
  EXPECT_LT(restart - c.begin(), std::find(c.begin(), c.end(), "PlaceCarObjects(0)") - c.begin());
}

TEST_F(LifeCycle, EliminatedCarsAreStillCarsOfTheFrame) {
  ASSERT_NO_FATAL_FAILURE(enterRace(3, {0, 1, 1}, NET_ROLE_LOCAL));
  CarsInRace = 1;  // two eliminated
  fakeDt = 1.0;
  Calls c = frame();
  EXPECT_TRUE(has(c, "UpdateCarMeanMotion(2)"));
  EXPECT_TRUE(has(c, "PlaceCarObjects(2)"));
}

TEST_F(LifeCycle, ALocalPauseStopsTheRaceANetworkPauseDoesNot) {
  ASSERT_NO_FATAL_FAILURE(enterRace(1, {0}, NET_ROLE_LOCAL));
  racePaused = 1;
  fakeDt = 2.0;
  EXPECT_EQ(frame(), (Calls{"FrameTime", "RaceKeys", "DrawRaceFrame(0.0)", "DrawPauseMenu", "PresentFrame"}));
  confirmKind = 2;
  EXPECT_TRUE(has(frame(), "DrawConfirmBox"));

  confirmKind = 0;
  netSession.role = NET_ROLE_HOST;
  Calls c = frame();
  EXPECT_TRUE(has(c, "RaceStep"));
  EXPECT_TRUE(has(c, "netSendCarStates"));
  EXPECT_EQ(Calls(c.end() - 2, c.end()), (Calls{"DrawPauseMenu", "PresentFrame"}));
}

TEST_F(LifeCycle, AQuitDelayEndsAPausedLocalRace) {
  ASSERT_NO_FATAL_FAILURE(enterRace(1, {0}, NET_ROLE_LOCAL));
  racePaused = 1;
  quitDelay = 1;
  fakeDt = 10.0;
  EXPECT_FALSE(has(frame(), "LeaveRace"));  // 11
  Calls c = frame();                         // 21 > 20
  EXPECT_TRUE(has(c, "LeaveRace"));
  EXPECT_EQ(GameFlow, 1);
}

TEST_F(LifeCycle, TheHostQuittingEndsTheRaceAndGoesBackToTheFrontEnd) {
  ASSERT_NO_FATAL_FAILURE(enterRace(2, {2, 0}, NET_ROLE_CLIENT));
  netSession.phase = NET_PHASE_RACING;
  netNotice = NET_NOTICE_HOST_QUIT;
  fakeDt = 10.0;
  frame();  // the notice comes after this frame's timer step
  EXPECT_EQ(fakeHudMessages, std::vector<std::string>{"HOST HAS QUIT THE GAME"});
  EXPECT_EQ(hostQuitTimer, 1);
  frame();
  EXPECT_EQ(hostQuitTimer, 11);  // whole part of 1 + 10
  frame();
  EXPECT_EQ(fakeHudMessages.size(), 1u) << "posted once";
  Calls c = frame();  // 31: the race ends and leaves in the same call
  EXPECT_TRUE(has(c, "LeaveRace"));
  EXPECT_EQ(raceRestart, 0);
  EXPECT_EQ(GameFlow, 1);
  // The next call enters the front end, which quits: the record is written again.
  GameFrame();
  EXPECT_EQ(AppState, 2);
  EXPECT_EQ(frontEndEntries, 2);
}

TEST_F(LifeCycle, TheHostRestartingReloadsTheSameRace) {
  ASSERT_NO_FATAL_FAILURE(enterRace(2, {2, 0}, NET_ROLE_CLIENT));
  netSession.phase = NET_PHASE_RACING;
  netNotice = NET_NOTICE_HOST_RESTART;
  fakeDt = 16.0;
  frame();
  EXPECT_EQ(fakeHudMessages, std::vector<std::string>{"HOST IS RESTARTING GAME"});
  EXPECT_FALSE(has(frame(), "LeaveRace"));  // 17
  Calls c = frame();                         // 33 > 30
  EXPECT_TRUE(has(c, "LeaveRace"));
  EXPECT_EQ(loadPhase, 1);
  EXPECT_EQ(frame(), Calls{"LoadStep1"});
  EXPECT_EQ(frontEndEntries, 1);
}

TEST_F(LifeCycle, APlayerQuittingIsShownOnceAndOnlyForACarInTheRace) {
  ASSERT_NO_FATAL_FAILURE(enterRace(3, {2, 2, 0}, NET_ROLE_CLIENT));
  netSession.phase = NET_PHASE_RACING;
  raceSetup.language = 4;
  netNotice = NET_NOTICE_PLAYER_QUIT;
  noticePlayer = 1;
  fakeDt = 1.0;
  frame();
  frame();
  EXPECT_EQ(fakeHudMessages, std::vector<std::string>{"P1 HAR AVSLUTAT SPELET"});
  EXPECT_EQ(CarRecords[1].out, 1);
  EXPECT_EQ(hostQuitTimer, 0);
  // A peer naming a player the race does not have: nothing is posted, no car is touched.
  for (int bad : {3, 10, -1, 1000}) {
    netNotice = NET_NOTICE_PLAYER_QUIT;
    noticePlayer = bad;
    frame();
  }
  EXPECT_EQ(fakeHudMessages.size(), 1u);
  // The host (player 0) quitting also ends the race.
  netNotice = NET_NOTICE_PLAYER_QUIT;
  noticePlayer = 0;
  frame();
  EXPECT_EQ(fakeHudMessages.back(), "P0 HAR AVSLUTAT SPELET");
  EXPECT_EQ(hostQuitTimer, 1);
}

// The race clock's origin moves at each start: scenery ticks owe nothing for the step back, in
// this race or in the next one.
TEST_F(LifeCycle, SceneryTicksFollowTheClockAcrossAStart) {
  ASSERT_NO_FATAL_FAILURE(enterRace(1, {0}, NET_ROLE_LOCAL));
  fakeDt = 1.0;
  auto scenery = [&] {
    const Calls c = frame();
    return std::count(c.begin(), c.end(), "AnimateSceneryObjects");
  };
  sceneryClockPrev = 5000;  // what a long earlier race left
  sceneryAccumulator = 0;
  clockOrigin = int32_t(appClock);
  EXPECT_EQ(scenery(), 0);
  EXPECT_GE(sceneryAccumulator, 0.0);
  clockOrigin -= 56;  // two ticks of race-relative time pass
  EXPECT_EQ(scenery(), 2);
}

TEST_F(LifeCycle, NetworkPhasesWaitThenStartTheRace) {
  ASSERT_NO_FATAL_FAILURE(enterRace(2, {2, 0}, NET_ROLE_CLIENT));
  netSession.phase = NET_PHASE_WAITING;
  fakeDt = 1.0;
  fakeOnBarrier = [] {
    netSession.phase = netSession.phase == NET_PHASE_WAITING ? NET_PHASE_STARTING : NET_PHASE_RACING;
  };
  Calls c = frame();
  EXPECT_TRUE(has(c, "netReadyBarrier"));
  EXPECT_TRUE(has(c, "netStartBarrier"));  // phase 3 was reached in the same frame
  EXPECT_TRUE(has(c, "ResetRaceClock"));
  EXPECT_EQ(netSession.phase, NET_PHASE_RACING);
  EXPECT_EQ(startCountdown, 0.0);
  EXPECT_FALSE(has(c, "RaceStep"));  // decided before the barriers
  EXPECT_TRUE(has(frame(), "RaceStep"));
}

TEST_F(LifeCycle, CdMusicIsRestartedInASecondRaceToo) {
  // A disc in the data tree; the game opened it at start-up.
  ASSERT_TRUE(datakit::makeDirs(dir.file("CDAUDIO")));
  for (int t = 1; t <= 3; ++t) ASSERT_TRUE(qxtest::writeCdTrack(dir.file("CDAUDIO"), t, 75 * 60));
  cdOpen();
  ASSERT_EQ(cdStatus(), 1);
  cdReadToc();
  auto race = [&] {
    ASSERT_NO_FATAL_FAILURE(enterRace(1, {0}, NET_ROLE_LOCAL));
    raceSetup.cdMusic = 10;
    cdTrackPlaying = 2;
    cdStop();
    fakeDt = 36.0;  // a second a frame
    for (int s = 0; s < 7; ++s) frame();
    EXPECT_EQ(cdIsPlaying(), 1);
  };
  race();
  for (int s = 0; s < 30; ++s) frame();  // a long first race
  raceEndRequest = 1;
  frame();
  EXPECT_EQ(GameFlow, 1);
  // The stand-in front end quits on its second entry; start the next race by hand.
  GameFlow = 0;
  loadPhase = 1;
  race();
  cdStop();
}

TEST_F(LifeCycle, StartUpClearsTheHiddenModesAndPublishesTheColourTable) {
  for (int32_t f : CheatFlags) EXPECT_EQ(f, 0);
  ASSERT_NE(gfx2dColourTable, nullptr);
  EXPECT_EQ(gfx2dColourTable, gameColourTable);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gameColourTable) & 0xFFFF, 0u);
  EXPECT_EQ(gameColourTable[7 * 256 + 200], 7);
  for (SpriteRecord* s : CornerSprites) EXPECT_NE(s, nullptr);
  EXPECT_NE(SystemBigSprite, nullptr);
  for (int32_t f : GameFonts) EXPECT_GE(f, 0);
  EXPECT_EQ(fontSlots[GameFonts[7]].proportional, 1u);
  EXPECT_EQ(fontSlots[GameFonts[7]].spacing, 1);
}

// The cup as a championship's race 2 of three cars left it on its total score (car 0 third): the
// points of race 1, this race's places, the grid it started from; RaceResults would move it on.
void standCup() {
  raceMode = 0;
  raceTrack = 2;
  ResultsTrack = 3;
  raceSetup.track = 1;
  const int32_t points[3] = {10, 7, 5}, places[3] = {3, 1, 2}, grid[3] = {3, 4, 5};
  for (int i = 0; i < 3; ++i) {
    ChampionshipPoints[i] = points[i];
    CarRecords[i].finishPlace = places[i];
    raceSetup.gridOrder[i] = grid[i];
  }
}
// The standings, the next race and its grid: as standCup left them, or moved on by this race.
void expectCup(bool movedOn) {
  const std::vector<int32_t> points(ChampionshipPoints, ChampionshipPoints + 3);
  const std::vector<int32_t> grid(raceSetup.gridOrder, raceSetup.gridOrder + 3);
  if (movedOn) {
    EXPECT_EQ(raceSetup.track, 2);
    EXPECT_EQ(points, (std::vector<int32_t>{15, 17, 12}));
    EXPECT_EQ(grid, (std::vector<int32_t>{3, 5, 4}));
  } else {
    EXPECT_EQ(raceSetup.track, 1);
    EXPECT_EQ(points, (std::vector<int32_t>{10, 7, 5}));
    EXPECT_EQ(grid, (std::vector<int32_t>{3, 4, 5}));
  }
}
// The end-of-race bookkeeping recorded, and run.
void recordBookkeeping() {
  raceFrameHooks.RaceResults = [] {
    fakeCalls.push_back("RaceResults");
    RaceResults();
  };
  raceFrameHooks.SaveRaceGhost = [] {
    fakeCalls.push_back("SaveRaceGhost");
    SaveRaceGhost();
  };
}

// A race quit (the window closed, the frame limit) while its run's results are up keeps, before
// it is left, once, a faster time-trial run's ghost with the best times the results entered; a
// championship stays as it was (its points, next race and grid). One quit while it is left through
// its results (the closing iris) gets the whole bookkeeping the iris would have run: a championship
// moves on as its total score's Enter asked. A race quit before its finish leaves without any, as
// the pause menu's quit does.
TEST_F(LifeCycle, AQuitOnTheResultsKeepsTheGhostAndLeavesTheCup) {
  struct Case {
    const char* what;
    int32_t mode, out, leave, endRequest;
    double afterFinish;
    const char* kept;  // the bookkeeping run before the leaving, or none
  };
  const Case cases[] = {
      {"racing", 2, 0, 0, 0, -1.0, nullptr},
      {"finished, results not yet up", 2, 1, 0, 0, 119.0, nullptr},
      {"results up", 2, 1, 0, 0, 120.0, "SaveRaceGhost"},
      {"championship, results up", 0, 1, 0, 0, 120.0, "SaveRaceGhost"},
      {"closing iris", 2, 1, 1, 0, 120.0, "RaceResults"},
      {"championship, closing iris", 0, 1, 1, 0, 120.0, "RaceResults"},
      {"bookkeeping done", 2, 1, 1, 2, 120.0, nullptr},
  };
  ASSERT_NO_FATAL_FAILURE(enterRace(3, {0, 1, 1}, NET_ROLE_LOCAL));
  recordBookkeeping();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The leaving is a recording: the same race stands for each case.
    AppState = 1;
    raceRunning = 1;
    standCup();
    raceMode = c.mode;
    CarRecords[0].out = c.out;
    afterFinishTimer = c.afterFinish;
    leaveRequested = c.leave;
    raceEndRequest = c.endRequest;
    fakeCalls.clear();
    GameQuitNow();
    EXPECT_EQ(fakeCalls, c.kept ? (Calls{c.kept, "LeaveRace"}) : (Calls{"LeaveRace"}));
    EXPECT_EQ(AppState, 2);
    EXPECT_EQ(raceRunning, 0);
    if (c.mode == 0) expectCup(c.leave == 1);
  }
}

// A local race ended from the pause menu while its run's results are up keeps, before it is left,
// a faster time-trial run's ghost with the best times the results entered, by a quit or a restart;
// nothing before its finish, nothing for a network race ended by a notice. A championship quit or
// restarted there stays as it was: its points, next race and grid (a restart runs the same race
// again). One whose total score's Enter has it left through the closing iris moves on.
TEST_F(LifeCycle, APauseMenuEndOnTheResultsKeepsTheGhostAndLeavesTheCup) {
  struct Case {
    const char* what;
    int32_t mode, restart, role, leave;
    double afterFinish;
    const char* kept;  // the bookkeeping run before the leaving, or none
  };
  const Case cases[] = {
      {"time trial quit, results up", 2, 0, 2, 0, 120.0, "SaveRaceGhost"},
      {"time trial quit, results not yet up", 2, 0, 2, 0, 119.0, nullptr},
      {"time trial restart, results up", 2, 1, 2, 0, 120.0, "SaveRaceGhost"},
      {"single race quit, results up", 1, 0, 2, 0, 120.0, "SaveRaceGhost"},
      {"championship quit, results up", 0, 0, 2, 0, 120.0, "SaveRaceGhost"},
      {"championship restart, results up", 0, 1, 2, 0, 120.0, nullptr},
      {"championship quit, leaving through its results", 0, 0, 2, 1, 120.0, "RaceResults"},
      {"network race ended, results up", 1, 0, 4, 0, 120.0, nullptr},
  };
  ASSERT_NO_FATAL_FAILURE(enterRace(3, {0, 1, 1}, NET_ROLE_LOCAL));
  recordBookkeeping();
  fakeDt = 0.5;  // no simulation: only the pause and the end of the race
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The leaving is a recording: the same race stands for each case.
    raceRunning = 1;
    loadPhase = 0;
    GameFlow = 0;
    standCup();
    raceMode = c.mode;
    raceRestart = c.restart;
    netSession.role = c.role;
    netSession.phase = NET_PHASE_RACING;
    CarRecords[0].out = 1;
    afterFinishTimer = c.afterFinish;
    leaveRequested = c.leave;
    racePaused = 1;
    raceEndRequest = 1;
    const Calls calls = frame();
    const auto leave = std::find(calls.begin(), calls.end(), "LeaveRace");
    ASSERT_NE(leave, calls.end()) << testing::PrintToString(calls);
    const int ghosts = int(std::count(calls.begin(), calls.end(), "SaveRaceGhost"));
    const int whole = int(std::count(calls.begin(), calls.end(), "RaceResults"));
    EXPECT_EQ(ghosts + whole, c.kept ? 1 : 0) << testing::PrintToString(calls);
    if (c.kept) {
      EXPECT_EQ(*(leave - 1), c.kept) << testing::PrintToString(calls);
    }
    if (c.mode == 0) expectCup(c.leave == 1);
  }
}

// Menus whose memory cannot be had end the game through its shut-down, and its player is told
// why: the front end's line on standard error and in a box over the window (recorded headless).
TEST_F(LifeCycle, MenusThatCannotBeHadEndTheGameAndSayWhy) {
  frontEndQuickStart = 0;
  qxtest::Restore noMemory(frontEndAllocate, [](size_t) -> void* { return nullptr; });
  const size_t boxes = win32MessageBoxLog().size();
  qxtest::Captured err(qxtest::Captured::Stderr);
  frame();
  const std::string said = err.text();
  EXPECT_EQ(AppState, 2);
  EXPECT_EQ(said, std::string(program_invocation_short_name) + ": Front end: out of memory for the menus.\n");
  ASSERT_EQ(win32MessageBoxLog().size(), boxes + 1);
  EXPECT_EQ(win32MessageBoxLog().back().text, "Front end: out of memory for the menus.");
  EXPECT_EQ(win32MessageBoxLog().back().owner, win32MainWindow());
  EXPECT_EQ(win32MessageBoxLog().back().type, MB_OK | MB_ICONERROR);
}

TEST_F(LifeCycle, FramesEndAfterTheLimit) {
  gameFrameLimit = 4;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(AppState, 0);
  frame();
  EXPECT_EQ(AppState, 2);
  gameFrameLimit = 0;
}


TEST(StartUpExit, AVideoModeThatCannotBeSetIsAFailure) {
  qxtest::TempDir dir;
  qxtest::writeStartupTree(dir);
  qxtest::DataRoot root(dir.path());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Skidora";
  RegisterClassA(&wc);
  glideConfigure(glideDefaultConfig());
  EXPECT_EXIT(
      {
        engineInit();
        gfxInit(0);
        gfxOpen();
        gfxDriverTable.setMode = +[]() -> int { return 0; };
        GameStartup();
      },
      ::testing::ExitedWithCode(1), "video mode");
  EXPECT_FALSE(dir.exists("Default.fil"));
}

}  // namespace
