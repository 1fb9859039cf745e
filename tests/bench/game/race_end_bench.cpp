// A results frame (six rows redrawn, the network header recomposed, every copy) and a pause-menu
// frame, on a race of the demo tree loaded through the real load steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_steps.h"
#include "game/sim/race_step.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "game/view/race_end.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/common/demo_host.h"

namespace {

// Loads one six-car race from generated demo data and times three screens drawn over it: the
// results, the pause menu and the confirm box. The race is built on the first call of loaded() and
// shared by the benchmarks, each of which checks ok before its loop. They steer the drawing
// through global game state, so each sets the values it depends on before timing.
struct Loaded {
  qxtest::TempDir data;
  bool ok = false;
};

Loaded& loaded() {
  static Loaded l;
  static bool once = false;
  if (once) return l;
  // Set before the work starts, so a failed load is not tried again: later calls return at once
  // with ok still false.
  once = true;
  const std::string cmd = std::string("'") + QX_BIN_DIR_BUILT + "/mkdata' '" + l.data.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return l;
  fsSetRoot(l.data.path());
  DemoHostConfig host;
  host.program = "bench_race_end";
  host.headless = true;
  host.board = GlideConfig{};
  host.engine = DemoEngine::Quiet;
  if (!demoHostStart(host).ok()) return l;
  GameStartup();
  logToFile = 0;
  RaceSetupRecord r{};
  // Defaults go in first, so that the fields assigned below are not overwritten.
  ResetSettingsOf(r);
  DefaultBestTimes(r.bestTimes);
  r.version = RACE_SETUP_VERSION;
  r.gameMode = 0;
  r.track = 1;
  r.carCount = 6;
  for (int i = 0; i < GRID_SLOTS; ++i) {
    r.gridModel[i] = i;
    r.gridOrder[i] = i;
    r.gridKind[i] = i == 0 ? 0 : 1;
  }
  // The load steps take no argument; the record reaches them through this file, so it must be
  // saved before LoadStep1.
  if (!SaveRaceSetupFile(r)) return l;
  LoadStep1();
  LoadStep2();
  LoadStep3();
  if (!CarRecords || carCount != 6 || !raceWorkBlock) return l;
  // All six cars are finished: places 1 to 6 with times 60 to 65. outCarCount below has to agree
  // with the number of cars marked out.
  for (int i = 0; i < 6; ++i) {
    CarRecords[i].out = 1;
    CarRecords[i].laps = 3;
    CarRecords[i].finishPlace = i + 1;
    CarRecords[i].raceTime = 60 + i;
  }
  outCarCount = 6;
  l.ok = true;
  return l;
}

void BM_ResultsFrameNetworkHeader(benchmark::State& state) {
  if (!loaded().ok) {
    state.SkipWithError("the demo race could not be loaded");
    return;
  }
  netSession.role = NET_ROLE_HOST;
  resultsState = 0;
  resultsRow = 5;
  resultsRevealCounter = 319;
  resultsAltView = 1;
  bestTimesDone[0] = 1;
  // One draw outside the loop keeps work done only by a first draw out of the timing.
  DrawRaceResults();
  for (auto _ : state) {
    DrawRaceResults();
    benchmark::DoNotOptimize(resultRowsDrawn);
  }
  // The session is global, so the role goes back to local for the benchmarks that follow.
  netSession.role = NET_ROLE_LOCAL;
}
BENCHMARK(BM_ResultsFrameNetworkHeader)->Unit(benchmark::kMicrosecond);

void BM_PauseMenuFrame(benchmark::State& state) {
  if (!loaded().ok) {
    state.SkipWithError("the demo race could not be loaded");
    return;
  }
  championshipRetries = 3;
  pauseMenuItem = 3;
  for (auto _ : state) DrawPauseMenu();
}
BENCHMARK(BM_PauseMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_ConfirmBoxFrame(benchmark::State& state) {
  if (!loaded().ok) {
    state.SkipWithError("the demo race could not be loaded");
    return;
  }
  confirmKind = 1;
  for (auto _ : state) DrawConfirmBox();
  confirmKind = 0;
}
BENCHMARK(BM_ConfirmBoxFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
