/*
 * Replaces race, network and drawing functions with fakes that mostly just log their names, so
 * that flow tests can check which calls were made and in what order. A test calls fakeRace to
 * publish zeroed car, body and player records through the game's global pointers, then runs the
 * flow code and reads fakeCalls. Time comes from fakeDt, and two hooks let a test change state in
 * the middle of a run. HUD texts go to a list of their own. fakeReset clears the logs, hooks and
 * pointers between tests.
 */
#include "tests/game/flow/fakes.h"

#include <cstdio>
#include <cstring>

#include "game/state/race_state.h"
#include "game/flow/seams.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/seams.h"

std::vector<std::string> fakeCalls;
double fakeDt = 0.0;
// Called at the end of LoadStep3, after its resets, so values set by the hook survive them.
std::function<void()> fakeOnLoadStep3;
// Shared by the ready and start barriers; the last entry in fakeCalls tells the hook which one is
// running.
std::function<void()> fakeOnBarrier;
std::vector<std::string> fakeHudMessages;

namespace {
// Static storage behind the global record pointers; fakeRace wipes it, so no state carries over
// from an earlier race.
CarRecord g_cars[MAX_CARS];
BodyRecord g_bodies[MAX_CARS];
PlayerRecord g_players[PLAYER_ROWS];
void rec(const std::string& s) { fakeCalls.push_back(s); }
// Logs the car selected at the moment of the call, for example "UpdateTurbo(2)", which lets a test
// check that currentCar was set first.
void recCar(const char* name) { rec(std::string(name) + "(" + std::to_string(currentCar) + ")"); }
}  // namespace

// cars must not exceed MAX_CARS, the size of the arrays. Rows beyond the end of kinds get kind 1:
// with kinds {0}, row 0 has kind 0 and the others 1.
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

// Leaves the record pointers null, so a test that needs cars has to call fakeRace afterwards.
void fakeReset() {
  fakeCalls.clear();
  fakeHudMessages.clear();
  fakeDt = 0.0;
  fakeOnLoadStep3 = nullptr;
  fakeOnBarrier = nullptr;
  CarRecords = nullptr;
  BodyRecords = nullptr;
  PlayerRecords = nullptr;
  carCount = 0;
  CarsInRace = 0;
}

void LoadStep1() { rec("LoadStep1"); }
void LoadStep2() { rec("LoadStep2"); }
void LoadStep3() {
  rec("LoadStep3");
  raceEndRequest = 0;
  raceClockTicks = 0.0;
  wholeTickAccumulator = 0.0;
  if (netSession.role == 2) netSession.phase = 4;
  if (fakeOnLoadStep3) fakeOnLoadStep3();
}
void LeaveRace() { rec("LeaveRace"); }
void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) { rec("netSendCarStates"); }
void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) { rec("netReceiveCarStates"); }
void netReadyBarrier(NetSession*) {
  rec("netReadyBarrier");
  if (fakeOnBarrier) fakeOnBarrier();
}
void netStartBarrier(NetSession*) {
  rec("netStartBarrier");
  if (fakeOnBarrier) fakeOnBarrier();
}
// The menus' network set-up, never reached by the quick start these tests run.
void netMsgReset() {}
int32_t netExchangeSetup(NetSession*, RaceSetupRecord*) { return 0; }
void netFinishSetup(NetSession*, RaceSetupRecord*) {}
void BuildLightConeMask() {}
void ResetRaceClock() { rec("ResetRaceClock"); }
void PlaceCarObjects(int32_t car) { rec("PlaceCarObjects(" + std::to_string(car) + ")"); }
void UpdateChaseCamera() { recCar("UpdateChaseCamera"); }
void PresentFrame() { rec("PresentFrame"); }
// Keeps three characters of the six-decimal text: 1.5 becomes "1.500000" and is logged as "1.5",
// while 0.016 is logged as "0.0".
void DrawRaceFrame(double dt) { rec("DrawRaceFrame(" + std::to_string(dt).substr(0, 3) + ")"); }
void DrawPauseMenu() { rec("DrawPauseMenu"); }
void DrawConfirmBox() { rec("DrawConfirmBox"); }
void UpdateWrongWay(int32_t car, double) { rec("UpdateWrongWay(" + std::to_string(car) + ")"); }
// Keeps the text alone and reports slot 0 every time; the call does not appear in fakeCalls.
int32_t PostHudMessage(const char* text, int32_t, int32_t, int32_t) {
  fakeHudMessages.push_back(text);
  return 0;
}

double FrameTime() {
  rec("FrameTime");
  return fakeDt;
}
void RaceStartCountdown() { rec("RaceStartCountdown"); }
void UpdateCarMeanMotion(int32_t car) { rec("UpdateCarMeanMotion(" + std::to_string(car) + ")"); }
void RaceStep(double) { rec("RaceStep"); }
void RestartCar() { recCar("RestartCar"); }
void EmitCarEffects() { recCar("EmitCarEffects"); }
void UpdateRainZoneFlags() { recCar("UpdateRainZoneFlags"); }
void PlayerControls() { recCar("PlayerControls"); }
void UpdateTurbo() { recCar("UpdateTurbo"); }
void EmitExhaustSmoke() { recCar("EmitExhaustSmoke"); }
void ReadPlayerControls() { rec("ReadPlayerControls"); }
void TickCarsAndWorld() { rec("TickCarsAndWorld"); }
void RaceKeys() { rec("RaceKeys"); }
void UpdateEffectObjects() { rec("UpdateEffectObjects"); }
void AnimateSceneryObjects() { rec("AnimateSceneryObjects"); }
void DrawGhost() { rec("DrawGhost"); }
