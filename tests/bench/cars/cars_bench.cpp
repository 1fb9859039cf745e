// The car and pool share of a race load on the demo car set with 8 cars on a rain track in split
// screen (the most objects), with a ghost: CreateCars + CreateEffectPool + LoadGhost. The world
// itself, the car-set copy and the group set-up are outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/gst.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/program/race_loader.h"
#include "game/sim/cars.h"
#include "game/sim/ghost.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"
#include "platform/host/files.h"

namespace {

void BM_CarsPoolsGhost(benchmark::State& state) {
  memInit();
  const std::string root = (std::filesystem::temp_directory_path() / "qx-cars-bench").string();
  fsSetRoot(root);
  datakit::CarSet set = datakit::buildCarSet();
  raceTrack = 0;
  SetTrackNames();
  datakit::GhostRun run;
  run.model = 3;
  run.track = 0;
  run.bestTime = 6000;  // a file without a best time holds no run: no ghost car would be built
  run.name = "GEN";
  run.samples.resize(datakit::kGhostSamples);
  datakit::writeFile(root + "/GHOSTS/" + trackShortName + ".GST", datakit::gstFile(run));

  PlacementRecord track[1] = {{0, 0, 1000, -50, 2000}};
  SectionRow sections[1] = {{0, 0.5, -1, 0}};
  std::vector<GhostSample> samples(GHOST_SAMPLES);
  levelPlacements = Placements = track;
  levelPlacementCount = placementCount = 1;
  SectionTable = sections;
  SectionsPerLap = 20;
  raceMode = 2;
  viewportCount = 2;
  const std::vector<uint8_t>& msh = set.files.at("MSH");
  const std::vector<uint8_t>& plc = set.files.at("PLC");
  for (auto _ : state) {
    state.PauseTiming();
    raceGroup = memCreateGroup("race");
    PlayerRecords = static_cast<PlayerRecord*>(memCalloc(raceGroup, sizeof(PlayerRecord) * PLAYER_ROWS));
    raceCarCount = CarsInRace = 8;
    for (int i = 0; i < 8; ++i) {
      startGridOrder[i] = i;
      PlayerRecords[i].model = i;
      PlayerRecords[i].kind = i < 2 ? 0 : 1;
    }
    raceGhost = 1;
    carMeshFile.data = static_cast<uint8_t*>(memAlloc(raceGroup, uint32_t(msh.size())));
    std::memcpy(carMeshFile.data, msh.data(), msh.size());
    carMeshFile.size = uint32_t(msh.size());
    RaceFileBlock plcBlock{static_cast<uint8_t*>(memAlloc(raceGroup, uint32_t(plc.size()))), uint32_t(plc.size())};
    std::memcpy(plcBlock.data, plc.data(), plc.size());
    ParsePlacementFile("CARS\\CARS.PLC", plcBlock, &carPlacements, &carPlacementCount);
    worldFree();
    worldInit();
    worldCreateGrid(51200, 51200, 1500);
    GhostSamples = samples.data();
    state.ResumeTiming();

    CreateCars();
    CreateChaseCameras();
    CreateEffectPool();
    LoadGhost();

    state.PauseTiming();
    benchmark::DoNotOptimize(GhostHandles);
    memFreeGroup(raceGroup);
    state.ResumeTiming();
  }
  worldFree();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_CarsPoolsGhost)->Unit(benchmark::kMillisecond);

}  // namespace
