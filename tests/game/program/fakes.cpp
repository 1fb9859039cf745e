#include "tests/game/program/fakes.h"

#include <cstdio>
#include <cstring>

#include "game/program/game.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"

std::vector<std::string> fakeCalls;
double fakeDt = 0.0;
std::function<void()> fakeOnLoadStep3;
std::function<void()> fakeOnBarrier;
std::vector<std::string> fakeHudMessages;

namespace {
// Static storage behind the global record pointers. It outlives each test, so fakeRace zeroes it
// before use.
CarRecord g_cars[MAX_CARS];
BodyRecord g_bodies[MAX_CARS];
PlayerRecord g_players[PLAYER_ROWS];
void rec(const std::string& s) { fakeCalls.push_back(s); }
// Reads the global currentCar at the moment of the call, so the log shows which car the frame had
// selected.
void recCar(const char* name) { rec(std::string(name) + "(" + std::to_string(currentCar) + ")"); }

void fakeLoadStep1() { rec("LoadStep1"); }
void fakeLoadStep2() { rec("LoadStep2"); }
void fakeLoadStep3() {
  rec("LoadStep3");
  raceEndRequest = 0;
  raceClockTicks = 0.0;
  wholeTickAccumulator = 0.0;
  if (netSession.role == NET_ROLE_LOCAL) netSession.phase = NET_PHASE_RACING;
  // Runs last, so a test's cars, role and phase override the defaults set above.
  if (fakeOnLoadStep3) fakeOnLoadStep3();
}
void fakeLeaveRace() { rec("LeaveRace"); }
void fakenetSendCarStates(NetSession*, CarRecord*, BodyRecord*) { rec("netSendCarStates"); }
void fakenetReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) { rec("netReceiveCarStates"); }
void fakenetReadyBarrier(NetSession*) {
  rec("netReadyBarrier");
  if (fakeOnBarrier) fakeOnBarrier();
}
void fakenetStartBarrier(NetSession*) {
  rec("netStartBarrier");
  if (fakeOnBarrier) fakeOnBarrier();
}
void fakeResetRaceClock() { rec("ResetRaceClock"); }
void fakePlaceCarObjects(int32_t car) { rec("PlaceCarObjects(" + std::to_string(car) + ")"); }
void fakeUpdateChaseCamera() { recCar("UpdateChaseCamera"); }
void fakePresentFrame() { rec("PresentFrame"); }
// Keeps three characters, cut and not rounded: 1.5 becomes "1.500000", then "1.5".
void fakeDrawRaceFrame(double dt) { rec("DrawRaceFrame(" + std::to_string(dt).substr(0, 3) + ")"); }
void fakeDrawPauseMenu() { rec("DrawPauseMenu"); }
void fakeDrawConfirmBox() { rec("DrawConfirmBox"); }
void fakeUpdateWrongWay(int32_t car, double) { rec("UpdateWrongWay(" + std::to_string(car) + ")"); }
// Not entered in fakeCalls, so a posted message leaves the expected call order unchanged.
int32_t fakePostHudMessage(const char* text, int32_t, int32_t, int32_t) {
  fakeHudMessages.push_back(text);
  return 0;
}

double fakeFrameTime() {
  rec("FrameTime");
  return fakeDt;
}
void fakeRaceStartCountdown() { rec("RaceStartCountdown"); }
void fakeUpdateCarMeanMotion(int32_t car) { rec("UpdateCarMeanMotion(" + std::to_string(car) + ")"); }
void fakeRaceStep(double) { rec("RaceStep"); }
void fakeRestartCar() { recCar("RestartCar"); }
void fakeEmitCarEffects() { recCar("EmitCarEffects"); }
void fakeUpdateRainZoneFlags() { recCar("UpdateRainZoneFlags"); }
void fakePlayerControls() { recCar("PlayerControls"); }
void fakeUpdateTurbo() { recCar("UpdateTurbo"); }
void fakeEmitExhaustSmoke() { recCar("EmitExhaustSmoke"); }
void fakeReadPlayerControls() { rec("ReadPlayerControls"); }
void fakeTickCarsAndWorld() { rec("TickCarsAndWorld"); }
void fakeRaceKeys() { rec("RaceKeys"); }
void fakeUpdateEffectObjects() { rec("UpdateEffectObjects"); }
void fakeAnimateSceneryObjects() { rec("AnimateSceneryObjects"); }
void fakeDrawGhost() { rec("DrawGhost"); }

// Filled by position: the order must match the members of GameFrameHooks. Many entries share a
// signature, so two swapped ones would still compile and record the wrong names.
const GameFrameHooks kRecordingHooks = {
    fakeLoadStep1,
    fakeLoadStep2,
    fakeLoadStep3,
    fakeLeaveRace,
    fakenetSendCarStates,
    fakenetReceiveCarStates,
    fakenetReadyBarrier,
    fakenetStartBarrier,
    fakeFrameTime,
    fakeResetRaceClock,
    fakeRaceStartCountdown,
    fakeUpdateCarMeanMotion,
    fakeRaceStep,
    fakeRestartCar,
    fakePlaceCarObjects,
    fakeUpdateChaseCamera,
    fakeEmitCarEffects,
    fakeUpdateRainZoneFlags,
    fakeUpdateWrongWay,
    fakePlayerControls,
    fakeUpdateTurbo,
    fakeEmitExhaustSmoke,
    fakeTickCarsAndWorld,
    fakeRaceKeys,
    fakeReadPlayerControls,
    fakeUpdateEffectObjects,
    fakeAnimateSceneryObjects,
    fakeDrawGhost,
    fakeDrawRaceFrame,
    fakePresentFrame,
    fakeDrawPauseMenu,
    fakeDrawConfirmBox,
    fakePostHudMessage,
};
}  // namespace

// Rows beyond the given kinds get 1: with {2, 0}, row 0 is 2, row 1 is 0 and the rest are 1. The
// cars must fit in MAX_CARS.
void fakeRace(int cars, std::vector<int> kinds) {
  std::memset(static_cast<void*>(g_cars), 0, sizeof g_cars);
  std::memset(static_cast<void*>(g_bodies), 0, sizeof g_bodies);
  std::memset(static_cast<void*>(g_players), 0, sizeof g_players);
  for (int i = 0; i < PLAYER_ROWS; ++i) {
    g_players[i].kind = i < int(kinds.size()) ? kinds[i] : 1;
    std::snprintf(g_players[i].name, sizeof g_players[i].name, "P%d", i);
  }
  CarRecords = g_cars;
  BodyRecords = g_bodies;
  PlayerRecords = g_players;
  carCount = cars;
  CarsInRace = cars;
}

void fakeReset() {
  gameFrameHooks = kRecordingHooks;
  fakeCalls.clear();
  fakeHudMessages.clear();
  fakeDt = 0.0;
  // A callback left set would run in the next test's load or barrier.
  fakeOnLoadStep3 = nullptr;
  fakeOnBarrier = nullptr;
  recordsState = RecordsState{};
  raceState = RaceState{};
}

