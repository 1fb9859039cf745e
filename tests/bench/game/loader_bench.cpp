// The section walk on a full placement list (its nearest search is quadratic); goal: one 60 Hz
// frame. Each run reloads the list, since the walk moves placements and meshes in place.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "datakit/msh.h"
#include "datakit/plc.h"
#include "datakit/racetree.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "game/flow/level_files.h"
#include "game/flow/placements.h"
#include "game/flow/race_loader.h"
#include "platform/win32/files.h"
#include "tests/support/tempdir.h"

namespace {

void BM_BuildSectionTable1500(benchmark::State& state) {
  qxtest::TempDir dir;
  memInit();
  fsSetRoot(dir.path());
  // A ring of 1500 road pieces, kind 0, 1, then ordinary pieces.
  std::vector<datakit::MshMesh> meshes(MAX_PLACEMENTS);
  for (auto& m : meshes) {
    const uint32_t a = m.vertex(-100, 0, -100), b = m.vertex(100, 0, -100), c = m.vertex(0, 0, 200);
    m.coded(17, 0, a, b, c, 0, 0, 0, 0, 0, 0, 0);
  }
  std::vector<uint32_t> offsets;
  dir.write("LEVELS/CANADA/CANADA.MSH", datakit::mshFile(meshes, &offsets));
  std::vector<datakit::Placement> plc;
  for (int i = 0; i < MAX_PLACEMENTS; ++i) {
    const double a = 6.283185307 * i / MAX_PLACEMENTS;
    plc.push_back({offsets[size_t(i)], datakit::plcType(i == 0 ? 0 : i == 1 ? 1 : 2),
                   int32_t(20000 * std::cos(a)), 0, int32_t(20000 * std::sin(a))});
  }
  dir.write("LEVELS/CANADA/CANADA.PLC", datakit::plcFile(plc));
  dir.write("CARS/CARS.PLC", datakit::plcFile({}));
  dir.write("CARS/CARS.MSH", std::vector<uint8_t>(8, 0));
  raceTrack = 0;
  SetTrackNames();
  for (auto _ : state) {
    state.PauseTiming();
    raceGroup = memCreateGroup(nullptr);
    ReadPlacementFiles();
    LoadMeshes();
    DecodePlacementTypes();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildSectionTable());
    state.PauseTiming();
    FreeRaceFiles();
    state.ResumeTiming();
  }
  fsSetRoot(".");
}
BENCHMARK(BM_BuildSectionTable1500)->Unit(benchmark::kMillisecond);

}  // namespace
