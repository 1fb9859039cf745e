// Ticks of the effect pool with 200 busy slots in a race mix, and one emission pass of 11 sliding,
// spraying cars into the full pool, marks included.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/flow/race_state.h"
#include "game/flow/race_view.h"
#include "game/sim/car_models.h"
#include "game/sim/effect_stats.h"
#include "game/sim/effects.h"
#include "game/sim/records.h"
#include "platform/crt/crt.h"

namespace {

std::vector<ObjectHandle> g_fx(EFFECT_SLOTS), g_marks(SKID_MARKS);
std::vector<CarRecord> g_cars(MAX_CARS);
std::vector<PlayerRecord> g_players(PLAYER_ROWS);
WheelInfoRow g_wheels[CAR_MODELS][CAR_WHEELS];

void setUpWorld() {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  worldInit();
  worldCreateGrid(51200, 51200, 1500);
  for (int i = 0; i < EFFECT_SLOTS; ++i) QU_CREATEOBJECT(&g_fx[size_t(i)], EffectMeshBuffers[i], 1, 0, 0, -1, 0);
  for (int i = 0; i < SKID_MARKS; ++i) QU_CREATEOBJECT(&g_marks[size_t(i)], SkidMarkEmptyMesh, 0, 0, 0, -1, 0);
  EffectHandles = g_fx.data();
  SkidMarkHandles = g_marks.data();
  for (auto& m : g_wheels)
    for (auto& w : m) w = WheelInfoRow{12, 8, 30};
  WheelInfo = g_wheels;
  CarRecords = g_cars.data();
  PlayerRecords = g_players.data();
  carCount = MAX_CARS;
  raceSetup.skidMarks = raceSetup.smoke = 1;
  SpriteScaleX = 131070, SpriteScaleY = 157286;
  raceTrack = 0;
  crtSrand(5);
}

// A race mix: mostly sprites, plots and droplets, some plain sprites, debris, bolts, splashes,
// sparkles and controllers, spread over cells round the viewed car.
void fillPool() {
  static const int32_t mix[20] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 8, 8, 8, 8, 4, 5, 6, 9, 11, 10};
  std::memset(EffectRecords, 0, sizeof EffectRecords);
  for (int i = 0; i < EFFECT_SLOTS; ++i) {
    int32_t* w = EffectRecords[i].w;
    const int32_t type = mix[i % 20];
    w[0] = type;
    const int32_t x = (20000 + (i * 97) % 2000) * 1024, y = 5 * 1024, z = (20000 + (i * 53) % 2000) * 1024;
    if (type == 9) {
      for (int k = 0; k < 12; ++k) w[1 + k] = (k % 3 == 1) ? -300 : (k * 37) % 120 - 60;
      w[13] = SplashFrames, w[14] = 3, w[15] = x, w[16] = y, w[17] = z, w[19] = 358, w[21] = 1000000;
    } else if (type == 10) {
      w[1] = x, w[2] = y, w[3] = z, w[4] = i % MAX_CARS, w[6] = 1000000;
    } else if (type == 11) {
      w[1] = i % MAX_CARS, w[7] = 10240, w[9] = 1000000;
    } else {
      w[1] = x, w[2] = y, w[3] = z, w[4] = 300, w[6] = 200, w[7] = 1000;
      if (type == 1 || type == 4) w[9] = 4, w[11] = 1, w[12] = 51200, w[14] = UpperCellFrames;
      if (type == 5) w[12] = w[13] = w[14] = 4000, w[17] = 2;
      const int lifeWord = type == 1 ? 22 : type == 4 ? 16 : type == 2 ? 13 : type == 6 ? 6 : 19;
      w[lifeWord] = 1000000;
      if (type == 6) w[5] = 10;
    }
  }
}

// state.range(0) ticks of the pool, then one emission pass (11 ticks: a 10.8-tick worst frame).
void BM_EffectTickAndEmission(benchmark::State& state) {
  const int64_t ticks = state.range(0);
  setUpWorld();
  for (int i = 0; i < MAX_CARS; ++i) {
    CarRecord& c = g_cars[size_t(i)];
    c.x = 20000 + 100 * i, c.y = 5, c.z = 20000;
    c.speedKmh = 120;
    for (int k = 0; k < 4; ++k) c.wheelSurface[k] = k < 2 ? 6 : 0;
  }
  fillPool();
  UpdateEffectObjects();  // builds the meshes and places the objects once
  int64_t n = 0;
  for (auto _ : state) {
    for (int64_t t = 0; t < ticks; ++t) UpdateEffectObjects();
    for (int i = 0; i < MAX_CARS; ++i) {
      CarRecord& c = g_cars[size_t(i)];
      c.rearSlip = c.frontSlip = 1.5;
      c.rearAxleX = c.x - 30 + double(n % 7) * 35, c.rearAxleZ = c.z;
      c.frontAxleX = c.x + 30 + double(n % 7) * 35, c.frontAxleZ = c.z;
      currentCar = i;
      EmitCarEffects();
    }
    ++n;
  }
  state.counters["busy"] = EffectBusyCount();
  state.counters["marks"] = SkidMarkNextFree;
}
BENCHMARK(BM_EffectTickAndEmission)->Arg(1)->Arg(11)->Unit(benchmark::kMicrosecond);

}  // namespace

