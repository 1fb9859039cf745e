// The race picture on the first demo track at the start grid with 8 cars, loaded through the real
// load steps (headless 3D card): one race frame (DrawRaceFrame + PresentFrame) full screen and
// split, on one thread and with the 3D board's drawing threads, full screen with each of the
// board's two texel fetches for its bilinear filter, and its world pass and rasterizing apart; one viewport's HUD; the iris at 25; the car objects and chase cameras of 11
// cars. Goals: a frame on one core at most 2.5 ms (split 3.5 ms), the board filtering bilinear as
// the game asks; HUD and iris each under 0.5 ms; the 11 cars under 50 us.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/keyboard.h"
#include "engine/world/world.h"
#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/bench/game/bench_race.h"
#include "tests/support/tempdir.h"

namespace {

bool g_ready = false;

// Generates the demo tree and runs the game until the race's first racing frame. The 3D board
// draws on the calling thread unless a benchmark says otherwise.
bool startRace() {
  if (!g_ready) g_ready = qxbench::startBenchRace("bench_race_view", false);
  glideSetThreads(1);
  return g_ready;
}

void racing(bool split) {
  startCountdown = -1.0;  // racing: no iris, no arrows
  raceClockTicks = 400;
  if (raceSplitScreen != int32_t(split)) {
    raceSplitScreen = split;
    viewportCount = split ? 2 : 1;
    SetRaceGraphicsMode();
  }
}

void BM_RaceFrame(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(state.range(0) != 0);
  for (auto _ : state) {
    DrawRaceFrame(1.0);
    PresentFrame();
  }
  state.SetLabel(glideFetch() == GlideFetch::Gather ? "gather" : "loads");
  racing(false);
}
BENCHMARK(BM_RaceFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Full screen with the filter's fetch forced (0: four loads, 1: one gather), beside BM_RaceFrame/0,
// which has the one the board chose on this processor. Goal: that one within 5% of the faster.
void BM_RaceFrameFetch(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(false);
  glideSetFetch(state.range(0) ? GlideFetch::Gather : GlideFetch::Loads);
  for (auto _ : state) {
    DrawRaceFrame(1.0);
    PresentFrame();
  }
  glideSetFetch(GlideFetch::Auto);
}
BENCHMARK(BM_RaceFrameFetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the board's drawing threads (full screen or split, thread count): real time, and
// the CPU time of the whole process.
void BM_RaceFrameThreads(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(state.range(0) != 0);
  glideSetThreads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    DrawRaceFrame(1.0);
    PresentFrame();
  }
  glideSetThreads(1);
  racing(false);
}
BENCHMARK(BM_RaceFrameThreads)
    ->ArgsProduct({{0, 1}, {2, 4, 8}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One full-screen view's world pass and the rasterizing of its draw list, apart.
void BM_WorldPass(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(false);
  DrawRaceFrame(1.0);  // leaves the camera and the view of viewport 0
  for (auto _ : state) benchmark::DoNotOptimize(worldRenderScene());
}
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond);

void BM_Rasterize(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(false);
  DrawRaceFrame(1.0);
  worldMainView.drawList = worldRenderScene();
  worldMainView.clipX0 = worldMainView.clipY0 = 0;
  worldMainView.clipX1 = 639, worldMainView.clipY1 = 479;
  for (auto _ : state) drawListExecute(&worldMainView);
}
BENCHMARK(BM_Rasterize)->Unit(benchmark::kMillisecond);

void BM_DrawHud(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(false);
  for (auto _ : state) DrawHud(0, 0);
}
BENCHMARK(BM_DrawHud)->Unit(benchmark::kMicrosecond);

void BM_DrawIrisWipe25(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  for (auto _ : state) DrawIrisWipe(25);
}
BENCHMARK(BM_DrawIrisWipe25)->Unit(benchmark::kMicrosecond);

// Eleven car steps (the race holds 8: cars 0..2 come twice).
void BM_PlaceAndChase11(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load");
  racing(false);
  for (auto _ : state)
    for (int32_t i = 0; i < 11; ++i) {
      currentCar = i % carCount;
      PlaceCarObjects(currentCar);
      UpdateChaseCamera();
    }
}
BENCHMARK(BM_PlaceAndChase11)->Unit(benchmark::kMicrosecond);

}  // namespace
