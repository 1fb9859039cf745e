// World construction on the largest demo track with eight cars, file reading excluded: the level
// and car files are loaded once; each iteration starts from fresh copies of the mesh images
// (preparation and car creation change them in place) and a released world.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_steps.h"
#include "game/sim/cars.h"
#include "game/sim/placements.h"
#include "game/sim/world_build.h"
#include "game/state/level_files.h"
#include "game/state/race_setup.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/common/demo_host.h"

namespace {

// Times the building of the race world, alone and together with the cars and the effect pool.
// loaded() reads the level and car files once and keeps untouched copies of both mesh images.
// Before each timed build fresh() frees the previous world and writes those copies back, with the
// clock stopped. The builds work on global state, so one may not start before fresh() has run.
struct Loaded {
  qxtest::TempDir data;
  std::vector<uint8_t> levelMesh, carMesh;
  bool ok = false;
};

Loaded& loaded() {
  static Loaded l;
  static bool once = false;
  if (once) return l;
  once = true;
  const std::string cmd = std::string("'") + QX_BIN_DIR_BUILT + "/mkdata' '" + l.data.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return l;
  fsSetRoot(l.data.path());
  DemoHostConfig host;
  host.program = "bench_flow_world";
  host.headless = true;
  host.board = GlideConfig{};
  host.engine = DemoEngine::Quiet;
  if (!demoHostStart(host).ok()) {
    std::fprintf(stderr, "no display\n");
    return l;
  }
  GameStartup();
  logToFile = 0;
  RaceSetupRecord r{};
  ResetSettingsOf(r);
  DefaultBestTimes(r.bestTimes);
  r.version = RACE_SETUP_VERSION;
  r.gameMode = 1;
  r.track = 6;  // the most placements
  r.carCount = 8;
  r.obstacles = 1;
  for (int i = 0; i < GRID_SLOTS; ++i) {
    // Steps through the models by 3 modulo 11, so the eight cars get eight different ones: 0, 3,
    // 6, 9, 1, 4, 7, 10.
    r.gridModel[i] = (i * 3) % 11;
    r.gridOrder[i] = i;
    r.gridKind[i] = i == 0 ? 0 : 1;
  }
  if (!SaveRaceSetupFile(r)) return l;
  LoadStep1();
  DecodePlacementTypes();
  // A nonzero result means failure.
  if (BuildSectionTable()) {
    std::fprintf(stderr, "no section table\n");
    return l;
  }
  // The copies must be taken before CreateCars below, which changes the car mesh in place.
  l.levelMesh.assign(levelMeshFile.data, levelMeshFile.data + levelMeshFile.size);
  l.carMesh.assign(carMeshFile.data, carMeshFile.data + carMeshFile.size);
  CreateCars();
  l.ok = true;
  return l;
}

void fresh(const Loaded& l) {
  // worldCamera tells whether a world exists; on the first pass there may be none to free.
  if (worldCamera) worldFree();
  // Overwrites the loaded buffers where they are, so their addresses stay the same. The copies
  // were made with the files' own sizes, so the lengths match.
  std::memcpy(levelMeshFile.data, l.levelMesh.data(), l.levelMesh.size());
  std::memcpy(carMeshFile.data, l.carMesh.data(), l.carMesh.size());
}

void BM_CreateWorld(benchmark::State& state) {
  Loaded& l = loaded();
  if (!l.ok) {
    state.SkipWithError("the demo track could not be loaded");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fresh(l);
    state.ResumeTiming();
    CreateWorld();
    benchmark::DoNotOptimize(worldFreeTop);
  }
  // Taken from the last build, not averaged over the passes.
  state.counters["objects"] = double(worldFreeTop);
}
// With a fixed count the untimed restoring is bounded too, as the library does not pick the count
// from the timed part alone.
BENCHMARK(BM_CreateWorld)->Unit(benchmark::kMillisecond)->Iterations(200);

// The load's share of world building as one piece: cars, world and the pools after it.
void BM_CarsWorldAndPools(benchmark::State& state) {
  Loaded& l = loaded();
  if (!l.ok) {
    state.SkipWithError("the demo track could not be loaded");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fresh(l);
    state.ResumeTiming();
    CreateCars();
    CreateWorld();
    CreateEffectPool();
    benchmark::DoNotOptimize(worldFreeTop);
  }
  state.counters["objects"] = double(worldFreeTop);
}
BENCHMARK(BM_CarsWorldAndPools)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
