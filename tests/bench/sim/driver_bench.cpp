// The computer drivers' costs on a 200-section test road: one decision (mean and worst), building
// the routes (file read included, and the read alone), and a whole restart on a road in the world.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "datakit/tri.h"
#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/sim/computer_driver.h"
#include "game/sim/restart.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"

namespace {

// Lays a straight road of n square pieces, points the level globals at it and writes the route
// file that InitComputerDrivers reads; the benchmarks then time decisions, route building, marker
// lookups and restarts on it. The globals point into the vectors of Road, so a Road must outlive
// each call that uses them. The default memory group is made before the Road, because its
// constructor already initialises the drivers.
struct Road {
  std::vector<uint32_t> image;
  std::vector<PlacementRecord> placements;
  std::vector<PlacementTypeRow> types;
  std::vector<PlacementSection> sections;
  std::vector<SectionRow> rows;
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;

  explicit Road(int n) {
    std::vector<datakit::RouteRecord> routes;
    for (int i = 0; i < n; ++i) {
      // The offset is taken before the piece is appended and counts 32-bit words. A piece is 2
      // words of counts, 12 of vertices and 2 x 11 of triangles, 36 in all, so piece 3 starts at
      // word 108.
      placements.push_back({uint32_t(image.size()), 2, 200 * i, 0, 0});
      // A square from -100 to 100 on both axes: with pieces 200 apart, each one ends where the
      // next begins.
      const int32_t v[12] = {-100, 0, -100, 100, 0, -100, 100, 0, 100, -100, 0, 100};
      image.push_back(4), image.push_back(2);
      for (int32_t w : v) image.push_back(uint32_t(w));
      // The two triangles, 0-1-2 and 0-2-3, share the diagonal and together cover the square.
      for (uint32_t t : {0u, 2u}) {
        image.push_back(17);
        image.push_back(0), image.push_back(t == 0 ? 1 : 2), image.push_back(t == 0 ? 2 : 3);
        for (int k = 0; k < 7; ++k) image.push_back(0);
      }
      types.push_back({0, 0, 0});
      rows.push_back({i, 0.0, -1, 0.0});
      routes.push_back({true, 0, 1, 2, 0});
    }
    // Entries past the road's own pieces keep section 10000, a number that no piece of these roads
    // has.
    sections.assign(MAX_PLACEMENTS, {10000, 0.0});
    for (int i = 0; i < n; ++i) sections[size_t(i)].section = i;
    // Pointers are taken only now that the vectors are complete, since a later push_back could
    // move their storage.
    levelMeshFile.data = reinterpret_cast<uint8_t*>(image.data());
    levelMeshFile.size = uint32_t(image.size() * 4);
    Placements = levelPlacements = placements.data();
    placementCount = levelPlacementCount = n;
    PlacementTypeFields = types.data();
    PlacementSections = sections.data();
    SectionTable = rows.data();
    SectionsPerLap = n;
    std::strcpy(trackDirectory, "B\\");
    std::strcpy(trackBaseName, "B");
    // The folder is relative to the working directory and has to exist before the route file is
    // saved into it.
    std::filesystem::create_directories("LEVELS/B");
    const std::vector<uint8_t> tri = datakit::triFile(routes);
    fileSave("LEVELS\\B\\B.TRI", tri.data(), uint32_t(tri.size()));
    cars.assign(6, CarRecord{});
    bodies.assign(6, BodyRecord{});
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = 6;
    for (int i = 0; i < 6; ++i) {
      CarRecord& c = cars[size_t(i)];
      // The cars stand three sections apart, at 10, 13 and so on up to 25. Car 1 is in section 13,
      // at x = 25600 + 2600 = 28200, and the z offsets of -50 to 50 keep all six on the road.
      c.section = 10 + 3 * i;
      c.x = 25600 + 200.0 * c.section;
      c.z = 25600 + 20 * i - 50;
      c.speedKmh = 120;
      c.gear = 1;
      c.frontAxleX = c.x + 40, c.rearAxleX = c.x - 40;
      c.frontAxleZ = c.rearAxleZ = c.z;
      bodies[size_t(i)].speed = 120 / 3.6;
    }
    raceTrack = 1;
    // Comes last, as it needs the route file and the globals set above.
    InitComputerDrivers();
  }
};

void BM_ComputerDecision(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(200);
  int car = 1;
  for (auto _ : state) {
    currentCar = car;
    UpdateComputerDriver(car);
    // Goes round cars 1 to 5; car 0 is never given a decision here.
    car = car == 5 ? 1 : car + 1;
  }
  FreeComputerDrivers();
}
BENCHMARK(BM_ComputerDecision);

// Each decision timed on its own: the median, the 99th percentile and the worst of the run (on a
// busy machine the worst holds the scheduler's pauses too).
void BM_ComputerDecisionSpread(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(200);
  int car = 1;
  std::vector<double> times;
  // Room for about four million times is taken up front, so that storing one never reallocates
  // during the run. Once it is full, further times are dropped and the counters describe the
  // earlier ones.
  times.reserve(size_t(1) << 22);
  for (auto _ : state) {
    currentCar = car;
    const auto t0 = std::chrono::steady_clock::now();
    UpdateComputerDriver(car);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (times.size() < times.capacity()) times.push_back(ns);
    // The benchmark is registered with manual time, so this value, in seconds, is what the
    // framework reports and uses to choose the iteration count.
    state.SetIterationTime(ns * 1e-9);
    car = car == 5 ? 1 : car + 1;
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["median_ns"] = times[times.size() / 2];
    // With 1000 times this picks index 990; the index stays below the size for any list that is
    // not empty.
    state.counters["p99_ns"] = times[times.size() * 99 / 100];
    state.counters["worst_ns"] = times.back();
  }
  FreeComputerDrivers();
}
BENCHMARK(BM_ComputerDecisionSpread)->UseManualTime();

// The read that InitComputerDrivers does first: the difference to it is the building alone.
void BM_RouteFileRead(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(1000);
  std::vector<uint8_t> buffer(4 + 500 * 1000);
  for (auto _ : state)
    benchmark::DoNotOptimize(fileReadAt("LEVELS\\B\\B.TRI", buffer.data(), uint32_t(buffer.size()), 0));
  FreeComputerDrivers();
}
BENCHMARK(BM_RouteFileRead)->Unit(benchmark::kMicrosecond);

void BM_InitComputerDrivers(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(1000);
  // The constructor of Road has initialised the drivers once already, so each timed call is a
  // repeat on the same road.
  for (auto _ : state) InitComputerDrivers();
  FreeComputerDrivers();
}
BENCHMARK(BM_InitComputerDrivers)->Unit(benchmark::kMicrosecond);

void BM_RoadCentreAndTarget(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(200);
  int s = 0;
  for (auto _ : state) {
    RestartTarget t = RestartTargetRow(s);
    benchmark::DoNotOptimize(MarkerRoadCentre(t.marker));
    // 7 and 200 have no common factor, so all 200 sections come up before one repeats, and
    // neighbouring calls look at distant places.
    s = (s + 7) % 200;
  }
  FreeComputerDrivers();
}
BENCHMARK(BM_RoadCentreAndTarget);

// A whole restart: camera, gather and road walk over the pieces as world objects.
void BM_RestartCar(benchmark::State& state) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  Road road(200);
  WorldCamera* cam = worldInit();
  if (!cam || worldCreateGrid(51200, 51200, 1500) != 0) {
    state.SkipWithError("no world");
    return;
  }
  cam->aimFlag = 0;
  worldGroupFilter = 0;
  std::vector<ObjectHandle> handles(200);
  for (int i = 0; i < 200; ++i) {
    ObjectHandle& h = handles[size_t(i)];
    h.x = 25600 + 200 * i, h.y = 0, h.z = 25600;
    // The objects use the mesh words inside road.image directly, so the road must stay alive until
    // worldFree.
    const Mesh* mesh = reinterpret_cast<const Mesh*>(road.image.data()) + road.placements[size_t(i)].meshOffset;
    QU_CREATEOBJECT(&h, mesh, 0, 0, i, 100, 0);
    QU_PLACEOBJECT(&h);
  }
  int s = 0, noRoad = 0;
  for (auto _ : state) {
    currentCar = 1;
    CarRecords[1].section = s;
    RestartCar();
    // Counts the restarts that left the first wheel without road under it. The counter is the
    // total of the run, not a mean per iteration.
    noRoad += CarRecords[1].wheelProbe[0].code == -1;
    // The last section used, 119, lies at 25600 + 23800 = 49400; section 128 would already be on
    // the edge at 51200.
    s = (s + 7) % 120;  // pieces inside the 51200-unit world
  }
  state.counters["no_road"] = noRoad;
  worldFree();
  FreeComputerDrivers();
}
BENCHMARK(BM_RestartCar)->Unit(benchmark::kMicrosecond);

}  // namespace
