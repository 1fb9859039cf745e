// Ground queries, wall gathering and the race step on the ring demo track.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>

#include "engine/core/mem.h"
#include "game/sim/ground.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/track.h"
#include "game/state/race_state.h"
#include "tools/lapdemo/ring_track.h"

namespace {

// Times ground queries, wall gathering and race steps on a generated ring track. One lap is driven
// once and recorded, and two benchmarks replay its probe points and positions; the others build
// their own world or drive eleven cars live. The surface grid and the world are global, so each
// set-up frees the former ones. The recorded lap does not rebuild them when it is asked for again,
// so its users have to run before the benchmarks that replace the world.
struct Lap {
  RingTrack track;
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  std::vector<std::array<int32_t, 3>> probes;     // every probe point of a driven lap
  std::vector<std::array<double, 3>> positions;   // car positions, one per half step
  HudMessage hud[HUD_MESSAGES] = {};
};

void reset(Lap& l, int cars, int32_t roadCode, int32_t bandCode) {
  SurfaceGridFree();
  worldFree();
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  // The surface codes have to be in the track before RingTrackBuild is given it.
  l.track.roadCode = roadCode;
  l.track.bandCode = bandCode;
  RingTrackBuild(l.track, "bench.srf");
  RingTrackCars(l.track, cars, l.cars, l.bodies);
  // The global points into the lap itself, so a Lap passed here must outlive the race; the callers
  // keep theirs static.
  HudMessages = l.hud;
  startCountdown = -1.0;
  halfStepAccumulator = 0;
  afterFinishTimer = -1;
  raceClockTicks = 1000;
}

// One lap of car 0 recorded half step by half step.
Lap& recordedLap() {
  static Lap lap;
  static bool done = false;
  if (done) return lap;
  reset(lap, 1, 0, 90);
  // The limit of 3000 steps ends the recording even if the car never completes its lap.
  for (int step = 0; step < 3000 && lap.cars[0].laps < 1; ++step) {
    RingTrackDrive(lap.track, 0, 28.0);
    const CarRecord& c = lap.cars[0];
    // Four wheels at full and at half stretch give eight probe points per step.
    for (double s : {c.stretch, c.stretch / 2})
      for (int i = 0; i < 4; ++i) {
        double ch = std::cos(c.heading), sh = std::sin(c.heading);
        // Turns the wheel's offset by the car's heading. At heading 0 a long offset of 40 and a
        // side offset of 10, at scale 1, land at x + 40 and z + 10.
        lap.probes.push_back({int32_t(c.x + (ch * c.probeLong[i] - sh * c.probeLat[i]) * s), int32_t(c.y + 50),
                              int32_t(c.z + (sh * c.probeLong[i] + ch * c.probeLat[i]) * s)});
      }
    lap.positions.push_back({c.x, c.y, c.z});
    RaceStep(0.51);
  }
  done = true;
  return lap;
}

void BM_SurfaceHeightAt(benchmark::State& state) {
  Lap& lap = recordedLap();
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = lap.probes[i];
    benchmark::DoNotOptimize(SurfaceHeightAt(p[0], p[1], p[2])->code);
    if (++i == lap.probes.size()) i = 0;
  }
  state.counters["probes"] = double(lap.probes.size());
}
BENCHMARK(BM_SurfaceHeightAt);

void BM_GatherWallEdgesAlongLap(benchmark::State& state) {
  Lap& lap = recordedLap();
  static double edges[CAR_WALL_EDGES][4];
  size_t i = 0;
  double worst = 0;
  for (auto _ : state) {
    // Moving the car and the camera is set-up for the query, so it is kept out of the framework's
    // time.
    state.PauseTiming();
    const auto& p = lap.positions[i];
    lap.cars[0].x = p[0], lap.cars[0].y = p[1], lap.cars[0].z = p[2];
    PlaceCameraOverCar(0);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(GatherWallEdges(edges, int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), 0));
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (us > worst) worst = us;
    i = (i + 37) % lap.positions.size();
  }
  state.counters["worst_us"] = worst;
}
BENCHMARK(BM_GatherWallEdgesAlongLap);

// 267 counted triangles within reach: the 800-record scratch full.
void BM_GatherWallEdgesFullScratch(benchmark::State& state) {
  SurfaceGridFree();
  worldFree();
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  worldInit();
  worldCreateGrid(51200, 51200, 10);
  // Static because the placed object still refers to these words after the function returns.
  static std::vector<uint32_t> words;
  // Room for the vertex and triangle counts, which are filled in once the loop has found them.
  words = {0, 0};
  std::vector<uint32_t> verts, prims;
  uint32_t v = 0;
  // 300 triangles are more than the 267 that fill the scratch. They stand in 15 rows of 20, 40
  // units apart: number 45 is at x = -200, z = -220.
  for (int i = 0; i < 300; ++i) {
    int32_t x = (i % 20) * 40 - 400, z = (i / 20) * 40 - 300;
    for (int32_t p : {x, 0, z, x + 30, 0, z, x, 0, z + 30}) verts.push_back(uint32_t(p));
    prims.insert(prims.end(), {17u, v, v + 1, v + 2, 0, 0, 0, 0, 0, 0, 0});
    v += 3;
  }
  words[0] = v;
  words[1] = 300;
  words.insert(words.end(), verts.begin(), verts.end());
  words.insert(words.end(), prims.begin(), prims.end());
  static ObjectHandle h;
  h = ObjectHandle{};
  h.x = 20000, h.z = 20000;
  QU_CREATEOBJECT(&h, words.data(), 0, 0, 0, 100, 0);
  QU_PLACEOBJECT(&h);
  // Enters the object in the visible list by hand, so no camera pass is needed before the
  // gathering.
  worldVisible[0] = h.object;
  worldCamera->gatheredCount = 1;
  static double edges[CAR_WALL_EDGES][4];
  for (auto _ : state) benchmark::DoNotOptimize(GatherWallEdges(edges, 20000, 0, 20000, 0));
}
BENCHMARK(BM_GatherWallEdgesFullScratch);

// Eleven cars driving; road code 80 keeps every car in the wall phase every half step.
void raceStep(benchmark::State& state, double ticks) {
  static Lap lap;
  // Each run starts again from a fresh track, so results don't depend on where an earlier run left
  // the cars.
  reset(lap, 11, 80, 0);
  for (auto _ : state) {
    for (int i = 0; i < carCount; ++i) RingTrackDrive(lap.track, i, 20.0 + i);
    RaceStep(ticks);
  }
  int32_t edges = 0;
  // Adds up the edges the cars hold after the last step, not those of the whole run.
  for (const CarRecord& c : lap.cars) edges += c.wallEdgeCount;
  state.counters["wall_edges"] = edges;
}
void BM_RaceStep108(benchmark::State& state) { raceStep(state, 10.8); }
void BM_RaceStep167(benchmark::State& state) { raceStep(state, 1.67); }
BENCHMARK(BM_RaceStep108)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaceStep167)->Unit(benchmark::kMicrosecond);

}  // namespace
