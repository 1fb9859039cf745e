// A race as far as load step 2 leaves it, built straight into the loader's globals: a start piece
// and its section, the car set of eleven models (body at x = 1000 m, wheels 0/1 at +50, 2/3 at
// -45, z +-35), player rows, an empty world, and the log written to a scratch folder.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "datakit/msh.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/program/race_loader.h"
#include "game/sim/cars.h"
#include "game/sim/effect_pool.h"
#include "game/sim/ghost.h"
#include "game/sim/ghost_play.h"
#include "game/sim/view_state.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

class CarsFixture : public ::testing::Test {
 protected:
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  PlacementRecord track[1] = {{0, 0, 1000, -50, 2000}};
  SectionRow sections[2] = {{0, 0.5, -1, 0}, {0, 0.5, -1, 0}};
  // Hooks on the car set: change a model's meshes, leave placements out.
  std::function<void(int model, int part, datakit::MshMesh& mesh)> tweak;
  std::set<uint32_t> missingKinds;
  int32_t worldObjects = 1500;

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    levelFilesState = LevelFilesState{};
    gameState = GameState{};
    viewState = ViewState{};
    carModelsState = CarModelsState{};
    ghostState = GhostState{};
    effectPoolState = EffectPoolState{};
    memInit();
    logEnabled = 1;
    logToConsole = 0;
    logToFile = 0;
    raceGroup = memCreateGroup("race");
    PlayerRecords = static_cast<PlayerRecord*>(memCalloc(raceGroup, sizeof(PlayerRecord) * PLAYER_ROWS));
    for (int i = 0; i < PLAYER_ROWS; ++i) PlayerRecords[i].kind = 0;
    levelPlacements = Placements = track;
    levelPlacementCount = placementCount = 1;
    SectionTable = sections;
    SectionsPerLap = 8;
    raceTrack = 2;
    GhostRecordingFull = 0;
    setCars(1);
  }
  void TearDown() override {
    worldFree();
    memFreeAll();
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    levelFilesState = LevelFilesState{};
    gameState = GameState{};
    carModelsState = CarModelsState{};
    ghostState = GhostState{};
    effectPoolState = EffectPoolState{};
    CameraRecords = nullptr;
  }

  // n cars in grid slots 0..n-1, models 0..n-1, every row local (kind 0) unless changed.
  void setCars(int n) {
    raceCarCount = CarsInRace = n;
    for (int i = 0; i < n; ++i) {
      startGridOrder[i] = i;
      PlayerRecords[i].model = i;
    }
  }

  static datakit::MshMesh bodyMesh() {
    datakit::MshMesh m;
    uint32_t a = m.vertex(-80, -5, -40), b = m.vertex(90, -45, 40), c = m.vertex(10, -60, 0);
    m.textured(17, a, b, c, 0, 0, 0, 0, 0, 0, 0);
    return m;
  }
  static datakit::MshMesh wheelMesh() {
    datakit::MshMesh m;
    uint32_t a = m.vertex(0, -20, -8), b = m.vertex(0, -20, 8), c = m.vertex(5, 0, 0);
    m.textured(17, a, b, c, 0, 0, 0, 0, 0, 0, 0);
    return m;
  }
  static constexpr int32_t kWheelX[4] = {50, 50, -45, -45};
  static constexpr int32_t kWheelZ[4] = {35, -35, 35, -35};

  // The car set into the race group (writable: the bodies are changed in place) and the world.
  void loadCarSet() {
    std::vector<datakit::MshMesh> meshes;
    std::vector<std::pair<uint32_t, std::array<int32_t, 3>>> rows;
    for (int m = 0; m < CAR_MODELS; ++m)
      for (int part = 0; part < 5; ++part) {
        datakit::MshMesh mesh = part == 0 ? bodyMesh() : wheelMesh();
        if (tweak) tweak(m, part, mesh);
        meshes.push_back(mesh);
        const int32_t x = 1000 * m + (part ? kWheelX[part - 1] : 0);
        const int32_t z = part ? kWheelZ[part - 1] : 0;
        rows.push_back({uint32_t(10 * m + part), {x, -7, z}});
      }
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> image = datakit::mshFile(meshes, &offsets);
    carMeshFile.data = static_cast<uint8_t*>(memAlloc(raceGroup, uint32_t(image.size())));
    std::memcpy(carMeshFile.data, image.data(), image.size());
    carMeshFile.size = uint32_t(image.size());
    carPlacements = static_cast<PlacementRecord*>(memCalloc(raceGroup, sizeof(PlacementRecord) * rows.size()));
    carPlacementCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (missingKinds.count(rows[i].first)) continue;
      carPlacements[carPlacementCount++] = {offsets[i], rows[i].first, rows[i].second[0], rows[i].second[1],
                                            rows[i].second[2]};
    }
    worldFree();
    ASSERT_NE(worldInit(), nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, worldObjects), 0);
  }

  // Runs `body` in a child that must end with exit code 1 after writing exactly `text` to the log.
  void expectFatal(const std::function<void()>& body, const std::string& text) {
    EXPECT_EXIT(
        {
          logOpen();
          logToFile = 1;
          body();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir.read("Default.fil"), text);
  }
};
