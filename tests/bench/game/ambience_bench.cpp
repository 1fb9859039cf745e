// The world's ticks on the first demo track, loaded through the real load steps with 8 cars (the
// grid's most): a frame of 10 whole ticks (world tick with the weather, the four track-side steps,
// the surface step every second tick) and 10 scenery ticks, in split-screen rain at full strength
// with lightning on, every obstacle kept moving, emitters and zones on; the same as one tick; the
// scene-object moves of such a frame alone; building every surface animation of the track.
// Spawns go into the real pool, whose handlers do not run here (they have their own benchmark);
// the frame reports how many effect objects it asked for.
// Goals: the 10-tick frame under 0.5 ms; the surface build within a 60 Hz frame.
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
#include "game/sim/effect_pool.h"
#include "game/sim/effect_stats.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"
#include "game/sim/surface_anim.h"
#include "game/sim/trackside.h"
#include "game/sim/trackside_tick.h"
#include "game/sim/weather.h"
#include "game/sim/world_build.h"
#include "game/sim/world_tick.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/bench/game/bench_race.h"
#include "tests/support/tempdir.h"

namespace {

// The spawn requests that reached the pool: placed, or dropped for distance or a full pool.
int64_t spawnRequests() { return effectStats.spawns + effectStats.droppedDistance + effectStats.droppedFull; }

bool g_ready = false;

bool startRace() {
  if (g_ready) return true;
  g_ready = qxbench::startBenchRace("bench_ambience", true);
  if (!g_ready) return false;
  // Split-screen rain at full strength, lightning and smoke on.
  startCountdown = -1.0;
  raceSplitScreen = 1;
  viewportCount = 2;
  // The race loaded with one viewport: the second viewport's nine weather objects are made here.
  static ObjectHandle weather[2 * WEATHER_OBJECTS] = {};
  for (int k = 0; k < 2 * WEATHER_OBJECTS; ++k) {
    ObjectHandle& h = weather[k];
    h.x = int32_t(CarRecords[0].x), h.y = int32_t(CarRecords[0].y), h.z = int32_t(CarRecords[0].z);
    if (!WeatherDropMesh[k / WEATHER_OBJECTS] ||
        QU_CREATEOBJECT(&h, WeatherDropMesh[k / WEATHER_OBJECTS], 2, 200, 0, 1000, 0) != 0)
      return false;
    QU_PLACEOBJECT(&h);
  }
  WeatherHandles = weather;
  raceObstacles = 1;
  raceSmoke = 1;
  for (int i = 0; i < carCount; ++i) CarRecords[i].section = 60;
  RainZoneFlags[0] = RainZoneFlags[1] = 1;
  for (int t = 0; t < 400; ++t) {
    raceClockTicks += 1;
    UpdateWeather();
  }
  return RainStrength() == 100;
}

void kickObstacles() {
  for (int32_t i = 0; i < CollisionObjectCount; ++i) {
    CollisionObject& o = CollisionObjects[i];
    o.moving = 1;
    o.velX = 3, o.velY = 6, o.velZ = -2;
  }
}

void worldTicks(int ticks) {
  kickObstacles();
  for (int t = 0; t < ticks; ++t) {
    raceClockTicks += 1;
    TickCarsAndWorld();
    if (t % 2 == 1) StepSurfaceAnimations();
    if (CollisionObjectCount > 0) MoveCollisionObjects();
    if (AmbientSoundCount > 0) UpdateAmbientSounds();
    if (EffectEmitterCount > 0) UpdateEffectEmitters();
    if (ZoneObjectCount > 0) UpdateZoneObjects();
  }
  for (int t = 0; t < ticks; ++t) AnimateSceneryObjects();
}

void BM_WorldFrame(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load in rain");
  const int ticks = int(state.range(0));
  const int64_t before = spawnRequests();
  for (auto _ : state) worldTicks(ticks);
  state.counters["spawns/frame"] =
      state.iterations() ? double(spawnRequests() - before) / double(state.iterations()) : 0.0;
  state.counters["obstacles"] = CollisionObjectCount;
  state.counters["emitters"] = EffectEmitterCount;
  state.counters["zones"] = ZoneObjectCount;
  state.counters["sounds"] = AmbientSoundCount;
}
BENCHMARK(BM_WorldFrame)->Arg(10)->Arg(1)->Unit(benchmark::kMicrosecond);

// The object moves of a 10-tick frame alone: 18 weather objects, every obstacle and every path
// object, ten times.
void BM_FrameMoves(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load in rain");
  std::vector<ObjectHandle*> moved;
  for (int k = 0; k < 2 * WEATHER_OBJECTS; ++k) moved.push_back(&WeatherHandles[k]);
  for (int32_t i = 0; i < CollisionObjectCount; ++i) moved.push_back(&PlacementHandles[CollisionObjects[i].placement]);
  const auto* w = reinterpret_cast<const int32_t*>(levelPosFile.data);
  for (int32_t i = 0; w && i < levelPlacementCount; ++i)
    if (w[i] != -1 && PlacementHandles[i].placed) moved.push_back(&PlacementHandles[i]);
  for (auto _ : state)
    for (int t = 0; t < 10; ++t)
      for (ObjectHandle* h : moved) {
        h->x += (t & 1) ? 3 : -3;
        benchmark::DoNotOptimize(QU_MOVEOBJECT(h));
      }
  state.counters["moves"] = double(moved.size() * 10);
}
BENCHMARK(BM_FrameMoves)->Unit(benchmark::kMicrosecond);

void BM_BuildSurfaceAnimations(benchmark::State& state) {
  if (!startRace()) return state.SkipWithError("the race did not load in rain");
  const Mesh* meshes = reinterpret_cast<const Mesh*>(levelMeshFile.data);
  for (auto _ : state) {
    FreeSurfaceAnimations();
    for (int32_t i = 0; i < levelPlacementCount; ++i)
      if (levelPlacements[i].type == 250) AddSurfaceAnimation(meshes + levelPlacements[i].meshOffset, 0);
  }
  state.counters["animations"] = SurfaceAnimationCount;
  state.counters["triangles"] = SurfaceAnimationCount ? double(SurfaceAnimations[0]->frameGroups[0].size()) : 0;
}
BENCHMARK(BM_BuildSurfaceAnimations)->Unit(benchmark::kMicrosecond);

}  // namespace
