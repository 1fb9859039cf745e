// A race world with the effect pool's 200 objects and the 700 skid-mark objects made, player rows
// and wheel tables for the cars, and a recorder of the track-side per-tick steps.
#pragma once
#include "tests/game/sim/race_fixture.h"

#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "game/program/race_loader.h"
#include "game/sim/car_models.h"
#include "game/sim/convert.h"
#include "game/sim/effect_stats.h"
#include "game/sim/effects.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/game_state.h"
#include "game/view/race_view.h"
#include "platform/crt/crt.h"
#include "tests/support/guards.h"
#include "tests/support/log_guard.h"

// Gives effect tests a world in which spawning and updating work on real objects. SetUp resets the
// shared states, creates the pool and skid-mark objects and points the global tables at arrays
// owned by the test, and TearDown clears the states again. A test calls req to fill the one shared
// EffectRequest, changes words as needed, then spawns from it, so each req wipes the request
// before it.
class EffectWorld : public RaceWorld {
 protected:
  std::vector<ObjectHandle> fxHandles = std::vector<ObjectHandle>(EFFECT_SLOTS);
  std::vector<ObjectHandle> markHandles = std::vector<ObjectHandle>(SKID_MARKS);
  std::vector<PlayerRecord> players = std::vector<PlayerRecord>(PLAYER_ROWS);
  std::vector<CameraRecord> cameras = std::vector<CameraRecord>(MAX_CARS);
  WheelInfoRow wheels[CAR_MODELS][CAR_WHEELS] = {};

  void SetUp() override {
    RaceWorld::SetUp();
    effectPoolState = EffectPoolState{};
    effectsState = EffectsState{};
    viewState = ViewState{};
    carModelsState = CarModelsState{};
    gameState = GameState{};
    std::memset(EffectMeshBuffers, 0, sizeof EffectMeshBuffers);
    for (int i = 0; i < EFFECT_SLOTS; ++i)
      ASSERT_EQ(QU_CREATEOBJECT(&fxHandles[size_t(i)], EffectMeshBuffers[i], 1, 0, 0, -1, 0), 0);
    // The global keeps a bare pointer into the vector, so fxHandles must not be resized while a
    // test runs.
    EffectHandles = fxHandles.data();
    for (int i = 0; i < SKID_MARKS; ++i)
      ASSERT_EQ(QU_CREATEOBJECT(&markHandles[size_t(i)], SkidMarkEmptyMesh, 0, 0, 0, -1, 0), 0);
    SkidMarkHandles = markHandles.data();
    PlayerRecords = players.data();
    CameraRecords = cameras.data();
    for (auto& m : wheels)
      for (auto& w : m) w = WheelInfoRow{12, 8, 30};
    WheelInfo = wheels;
    effectStats = EffectStats{};
    SpriteScaleX = 131070, SpriteScaleY = 157286;
    raceSetup.skidMarks = 1;
    raceSetup.smoke = 1;
    // A fixed seed gives each test the same random sequence, whichever tests ran before it.
    crtSrand(1234);
  }
  void TearDown() override {
    effectPoolState = EffectPoolState{};
    effectsState = EffectsState{};
    viewState = ViewState{};
    carModelsState = CarModelsState{};
    gameState = GameState{};
    raceState = RaceState{};
    // The camera array dies with the test object, so the global must not go on pointing at it.
    CameraRecords = nullptr;
    RaceWorld::TearDown();
  }

  static int busy() { return EffectBusyCount(); }
  // Lists the types in slot order; a record whose word 0 is 0 is a free slot.
  static std::vector<int> typesInPool() {
    std::vector<int> t;
    for (const EffectRecord& e : EffectRecords)
      if (e.w[0]) t.push_back(e.w[0]);
    return t;
  }
  // A request of the type with every word 0 but the position (world units, x 1024 here) and life.
  static void req(int32_t type, int32_t x = 1000, int32_t y = 5, int32_t z = 1000) {
    std::memset(EffectRequest, 0, sizeof(int32_t) * EFFECT_WORDS);
    EffectRequest[0] = type;
    // The splash keeps its position in words 15 to 17 instead of 1 to 3, so it is filled apart and
    // returns early.
    if (type == EFFECT_WATER_SPLASH) {
      EffectRequest[15] = x * 1024, EffectRequest[16] = y * 1024, EffectRequest[17] = z * 1024;
      EffectRequest[14] = 3, EffectRequest[13] = SplashFrames, EffectRequest[21] = 31;
      return;
    }
    EffectRequest[1] = x * 1024, EffectRequest[2] = y * 1024, EffectRequest[3] = z * 1024;
    // Indexed by type, which must be 1 to 11: a handle plot (2) gets its life of 10 in word 13,
    // lightning (6) in word 6.
    const int lifeWord[12] = {0, 22, 13, 6, 16, 19, 6, 6, 19, 21, 6, 9};
    EffectRequest[lifeWord[type]] = 10;
    if (type == EFFECT_TRAN_SPRITE || type == EFFECT_PLAIN_SPRITE) EffectRequest[7] = 1024, EffectRequest[9] = 4;
  }
  // Captures the log lines written while fn runs.
  template <typename Fn>
  static std::string logOf(Fn fn) {
    qxtest::LogGuard keepLog;
    // Lines must go to the console, because the capture reads stdout.
    logEnabled = 1, logToConsole = 1, logToFile = 0;
    qxtest::Captured out(qxtest::Captured::Stdout);
    fn();
    return out.text();
  }
};
