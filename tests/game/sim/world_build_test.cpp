/*
 * Builds small worlds from hand-made meshes, placements and cars, then checks the global tables
 * CreateWorld fills. A test describes its level with add and useCars, and build points the level
 * globals at the fixture's vectors before calling CreateWorld. SetUp clears the state records and
 * opens a Glide window first; TearDown frees the world, then the memory groups, then clears the
 * records again. Fatal paths run in a child process whose log the parent reads back. The
 * PrepareObjectMesh and cell table tests need no world and work on bare objects or tables.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/msh.h"
#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/program/race_loader.h"
#include "game/sim/car_models.h"
#include "game/sim/cell_attributes.h"
#include "game/sim/trackside.h"
#include "game/sim/world_build.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

using datakit::MshMesh;

// Copies instead of casting, so the words are aligned whatever the byte buffer's address. Bytes
// beyond the last full word are dropped.
std::vector<uint32_t> words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

// A mesh of one textured triangle whose first texture coordinate is (u, v) texels on `page`.
MshMesh triangleAt(int type, int u, int v, int page) {
  MshMesh m;
  uint32_t a = m.vertex(-50, 0, -50), b = m.vertex(50, 0, -50), c = m.vertex(0, 0, 50);
  // Texture coordinates are stored with 8 fraction bits, so texel 10 is written as 2560.
  m.textured(type, a, b, c, u << 8, v << 8, 0, 0, 0, 0, page);
  return m;
}

// The world tables are reached through raw pointers into these vectors, so they must keep their
// storage from build until TearDown. CreateWorld also writes into them: the palette inside col
// changes in place.
class WorldBuild : public ::testing::Test {
 protected:
  // Declared before dataRoot, which is constructed from its path and is destroyed before it.
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  std::vector<uint32_t> meshWords;
  std::vector<PlacementRecord> placements;
  std::vector<int32_t> posWords;
  std::vector<uint8_t> col = std::vector<uint8_t>(COL_BYTES, 0);
  // Cars.
  std::vector<CarRecord> cars;
  std::vector<uint32_t> body = words(triangleAt(17, 0, 0, 0).bytes());
  std::vector<Mesh> wheels;  // car i's four wheel meshes of WHEEL_MESH_WORDS words
  // One array per car, stored back to back, so the vector's data can be read as a table of
  // fixed-size rows.
  std::vector<std::array<Mesh, ANTENNA_MESH_WORDS>> antennas;
  std::vector<std::array<Mesh, SHADOW_MESH_WORDS>> shadows;
  // A fixed number of rows, so useCars must not be given more than PLAYER_ROWS cars.
  PlayerRecord players[PLAYER_ROWS] = {};

  // The state records are process-wide, so each case starts from fresh ones. The race group is
  // created after memInit, which starts the groups afresh.
  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    levelFilesState = LevelFilesState{};
    gameState = GameState{};
    carModelsState = CarModelsState{};
    worldBuildState = WorldBuildState{};
    memInit();
    logEnabled = 1;
    logToConsole = 0;
    logToFile = 0;
    GlideConfig cfg;
    glideConfigure(cfg);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0));
    raceGroup = memCreateGroup("race");
    // The defaults are a local race with obstacles; cases that need otherwise change these before
    // building.
    raceObstacles = 1;
    netSession.role = NET_ROLE_LOCAL;
    // Mesh 0: a plain triangle every placement uses unless told otherwise.
    meshWords = words(triangleAt(17, 0, 0, 0).bytes());
  }
  void TearDown() override {
    // Runs while the memory groups still exist. The records are cleared after the groups are
    // freed, so no pointer into freed memory carries over to the next case.
    worldFree();
    // Every group, the default one too: the next case's memInit starts the groups afresh.
    memFreeAll();
    raceState = RaceState{};
    recordsState = RecordsState{};
    levelFilesState = LevelFilesState{};
    gameState = GameState{};
    carModelsState = CarModelsState{};
    worldBuildState = WorldBuildState{};
    tracksideState = TracksideState{};  // its lists lived in the race group freed above
    grSstWinClose();
  }

  // A placement of `kind` at (x, y, z) with mesh offset 0; path entry -1 unless given.
  void add(int kind, int x = 1000, int y = 0, int z = 1000, int32_t path = -1) {
    // Both lists grow together: entry i of the position file belongs to placement i.
    placements.push_back({0, uint32_t(kind), x, y, z});
    posWords.push_back(path);
  }
  void addMany(int kind, int n) {
    for (int i = 0; i < n; ++i) add(kind);
  }
  // Call before build. Short lists are filled up: a missing model is 0, and a missing kind is 0
  // for car 0 and 1 for the others.
  void useCars(int n, std::vector<int> models = {}, std::vector<int> kinds = {}) {
    cars.assign(size_t(n), CarRecord{});
    wheels.assign(size_t(n) * CAR_WHEELS * WHEEL_MESH_WORDS, 0);
    antennas.assign(size_t(n), {});
    shadows.assign(size_t(n), {});
    const std::vector<uint32_t> small = words(triangleAt(17, 0, 0, 0).bytes());
    for (int i = 0; i < n; ++i) {
      // The fractions show that positions are cut, not rounded: car 1 starts at 2100.7 and 3000.9
      // and is expected at 2100 and 3000.
      cars[size_t(i)].x = 2000 + 100 * i + 0.7;
      cars[size_t(i)].y = 30;
      cars[size_t(i)].z = 3000.9;
      // A quarter turn, which the body handle holds as 900, in tenths of a degree.
      cars[size_t(i)].heading = kPi / 2;
      // Each wheel has a slot of WHEEL_MESH_WORDS and the small mesh fills just its front. Slots
      // run car by car, so wheel w of car i is slot i * CAR_WHEELS + w.
      for (int w = 0; w < CAR_WHEELS; ++w)
        std::copy(small.begin(), small.end(), wheels.begin() + (i * CAR_WHEELS + w) * WHEEL_MESH_WORDS);
      players[i].model = i < int(models.size()) ? models[size_t(i)] : 0;
      players[i].kind = i < int(kinds.size()) ? kinds[size_t(i)] : (i == 0 ? 0 : 1);
      std::snprintf(players[i].name, sizeof players[i].name, "P%d", i);
    }
    // All models share one body mesh, so a case can pick any model number for its other effects,
    // such as the antenna.
    for (int m = 0; m < CAR_MODELS; ++m) CarBodyMesh[m] = body.data();
    carCount = n;
    CarRecords = cars.data();
    // These pointers go stale when the vectors are assigned again, so a later useCars has to set
    // them anew, as it does here.
    CarWheelMeshes = reinterpret_cast<WheelMeshSet*>(wheels.data());
    CarAntennaMeshes = reinterpret_cast<Mesh(*)[ANTENNA_MESH_WORDS]>(antennas.data());
    CarShadowMeshes = reinterpret_cast<Mesh(*)[SHADOW_MESH_WORDS]>(shadows.data());
    PlayerRecords = players;
  }
  // Sizes are passed in bytes but the vectors hold words, hence the factor 4. Placements added
  // after this call are not seen until build runs again, since the count is taken here.
  void build() {
    levelMeshFile = {reinterpret_cast<uint8_t*>(meshWords.data()), uint32_t(meshWords.size() * 4)};
    levelPlacements = placements.data();
    levelPlacementCount = int32_t(placements.size());
    levelPosFile = {reinterpret_cast<uint8_t*>(posWords.data()), uint32_t(posWords.size() * 4)};
    levelColFile = {col.data(), uint32_t(col.size())};
    CreateWorld();
  }
  std::string log() const { return dir.read(LOG_FILE_NAME); }
  // Runs CreateWorld in a child that logs to the data root; its exit code.
  void expectFatal(int code, const std::string& text) {
    // File logging is switched on inside the statement, which runs in the child alone. Exit code
    // 99 means CreateWorld returned, so a missing fatal exit shows up as a wrong code. The log
    // must then equal the text exactly, with no other line before it.
    EXPECT_EXIT(
        {
          logOpen();
          logToFile = 1;
          build();
          std::exit(99);
        },
        ::testing::ExitedWithCode(code), "");
    EXPECT_EQ(log(), text);
  }
};

TEST_F(WorldBuild, TheMirrorCupMirrorsAndTheIslandGathersASquare) {
  raceCup = 3;
  raceTrack = 2;
  build();
  EXPECT_EQ(worldCamera->horizontalFactor, -1.0);
  EXPECT_EQ(worldCamera->gatherSquare, 25);
  worldFree();
  raceCup = 2;
  raceTrack = 0;
  // The level globals still point at the fixture's vectors from the first build, so CreateWorld
  // can be called directly. The second world must not inherit the mirror factor or the square.
  CreateWorld();
  EXPECT_EQ(worldCamera->horizontalFactor, 1.0);
  EXPECT_EQ(worldCamera->gatherSquare, 0);
}

TEST_F(WorldBuild, OnlyEntryZeroOfThePaletteStaysTransparent) {
  // The palette starts 8 bytes into the colour file, with 3 bytes per entry.
  uint8_t* pal = col.data() + 8;
  pal[0] = 10, pal[1] = 20, pal[2] = 30;
  // Entry 17 becomes an exact copy of entry 0 and must be moved off that colour, or it would turn
  // transparent too.
  std::memcpy(pal + 3 * 17, pal, 3);
  pal[3 * 18] = 10, pal[3 * 18 + 1] = 20, pal[3 * 18 + 2] = 31;  // differs in blue only
  build();
  // The duplicate (10, 20, 30) moves by one in each component to (11, 21, 31). Entry 18 already
  // differs and entry 0 is the reference, so both stay.
  EXPECT_EQ(pal[3 * 17], 11);
  EXPECT_EQ(pal[3 * 17 + 1], 21);
  EXPECT_EQ(pal[3 * 17 + 2], 31);
  EXPECT_EQ(pal[3 * 18 + 2], 31);
  EXPECT_EQ(pal[0], 10);
  // A full component steps down instead of wrapping round to 0.
  worldFree();
  // Tests both directions in one colour: 255 goes down to 254 while 0 goes up to 1.
  pal[0] = 255, pal[1] = 0, pal[2] = 255;
  std::memcpy(pal + 3 * 40, pal, 3);
  CreateWorld();
  EXPECT_EQ(pal[3 * 40], 254);
  EXPECT_EQ(pal[3 * 40 + 1], 1);
  EXPECT_EQ(pal[3 * 40 + 2], 254);
}

TEST_F(WorldBuild, TexturePagesAreWholePagesOfEachSetsBlockInItsIdRow) {
  std::vector<uint8_t> block(40 * TEXTURE_PAGE_BYTES, 3);
  TextureSlots[2] = block.data();
  // Enough for three whole pages with some bytes left over; the part page gets no id.
  TextureSizes[2] = 200000;
  TextureSlots[4] = block.data();
  TextureSizes[4] = 40 * TEXTURE_PAGE_BYTES;  // more than one row of ids: cut to 32
  build();
  // Each set owns a row of 32 ids, so set 2 starts at 64 and set 4 at 128.
  for (int j = 0; j < 32; ++j) {
    EXPECT_EQ(TextureIdTable[64 + j] != -1, j < 3) << j;
    EXPECT_NE(TextureIdTable[128 + j], -1) << j;
  }
  // The first id of set 5's row. It would be filled if the 40 pages of set 4 ran past their own
  // row.
  EXPECT_EQ(TextureIdTable[160], -1);
  EXPECT_EQ(TexturePagesOf(65535), 0);
}

TEST_F(WorldBuild, GroundPiecesComeFirstInTheObjectPool) {
  add(120);
  add(0, 10, 20, 30);
  add(2);
  build();
  // Kinds 0 and 2 are the ground pieces and take the first two pool slots in file order, although
  // kind 120 comes before them in the file. Handles keep the file's index, so handle and pool
  // order differ.
  EXPECT_EQ(PlacementHandles[1].object, &worldObjectPool[0]);
  EXPECT_EQ(PlacementHandles[2].object, &worldObjectPool[1]);
  EXPECT_EQ(PlacementHandles[0].object, &worldObjectPool[2]);
  const WorldObject& o = worldObjectPool[0];
  // World x and z are shifted by 25600 from the placement's coordinates; y is taken as it is.
  EXPECT_EQ(o.x, 10 + 25600);
  EXPECT_EQ(o.y, 20);
  EXPECT_EQ(o.z, 30 + 25600);
  EXPECT_EQ(o.param1, 0);
  EXPECT_EQ(o.param2, 10000);  // no section table: no section
  EXPECT_EQ(PlacementHandles[0].placed, 1);
}

// What the obstacles option lets through.
TEST_F(WorldBuild, WithoutObstaclesNoObstaclesZonesOrFountainAndNoTrainSound) {
  raceTrack = 1;
  raceObstacles = 0;
  add(150);              // 0 obstacle
  add(301);              // 1 zone
  add(357);              // 2 fountain
  add(350, 0, 0, 0, 5);  // 3 emitter on a path
  add(351);              // 4 emitter without a path
  add(406);              // 5 train sound: object but no sound
  add(304);              // 6 zone and emitter
  add(402);              // 7 sound
  build();
  // Losing the object differs from losing the extra: 406 keeps its object but gets no sound entry,
  // whereas the path decides for emitters, so 350 on path 5 goes and 351 with path -1 stays.
  for (int i : {0, 1, 2, 3, 6}) EXPECT_EQ(PlacementHandles[i].object, nullptr) << i;
  for (int i : {4, 5, 7}) EXPECT_NE(PlacementHandles[i].object, nullptr) << i;
  EXPECT_EQ(CollisionObjectCount, 0);
  EXPECT_EQ(ZoneObjectCount, 0);
  ASSERT_EQ(EffectEmitterCount, 1);
  EXPECT_EQ(EffectEmitters[0].placement, 4);
  EXPECT_EQ(EffectEmitters[0].kind, 1);
  ASSERT_EQ(AmbientSoundCount, 1);
  EXPECT_EQ(AmbientSounds[0].placement, 7);
}

TEST_F(WorldBuild, WithObstaclesEveryListIsBuiltInFileOrder) {
  raceTrack = 1;
  add(357);  // 0: emitter 7 and, as the first fountain, sound sample 0
  add(304);  // 1: zone and emitter -46
  add(354);  // 2: emitter 4 and a lens flare
  add(357);  // 3: emitter only
  add(406);  // 4: sound 6
  add(153);  // 5: obstacle of type 3
  add(350, 0, 0, 0, 7);  // 6: emitter despite its path
  build();
  ASSERT_EQ(EffectEmitterCount, 5);
  // Rows are placement index and emitter kind. The kind is the placement's kind less 350: 357
  // gives 7, 354 gives 4, and 304 gives -46.
  const int32_t rows[5][2] = {{0, 7}, {1, -46}, {2, 4}, {3, 7}, {6, 0}};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(EffectEmitters[r].placement, rows[r][0]);
    EXPECT_EQ(EffectEmitters[r].kind, rows[r][1]);
    EXPECT_EQ(EffectEmitters[r].timer, 0);
  }
  // Two fountains but one fountain sound: the second 357, placement 3, adds no entry.
  ASSERT_EQ(AmbientSoundCount, 2);
  EXPECT_EQ(AmbientSounds[0].placement, 0);
  EXPECT_EQ(AmbientSounds[1].placement, 4);
  ASSERT_EQ(ZoneObjectCount, 1);
  EXPECT_EQ(ZoneObjects[0].code, 304);
  ASSERT_EQ(CollisionObjectCount, 1);
  const CollisionObject& c = CollisionObjects[0];
  EXPECT_EQ(c.type, 3);
  EXPECT_EQ(c.placement, 5);
  EXPECT_EQ(c.mass, 2.0f);
  EXPECT_EQ(c.inertia, 1500.0f);
  EXPECT_EQ(c.puffPeriod, 0);
  ASSERT_EQ(LensFlareCount, 1);
  const ObjectHandle& f = LensFlareHandles[0];
  // The placement lies at y 0, so the flare hangs 80 above it. It has an object of its own beside
  // the one of the placement.
  EXPECT_EQ(f.y, 80);
  EXPECT_EQ(f.object->kind, 3);
  EXPECT_EQ(f.object->mesh, LensFlareMesh);
  EXPECT_EQ(f.object->param1, 200);
  EXPECT_EQ(f.placed, 1);
}

TEST_F(WorldBuild, PuffPhasesAndZoneTimersAreStaggered) {
  add(150, 5, 6, 7);
  add(150);
  add(152);
  add(150);
  add(154);
  add(154);
  for (int i = 0; i < 6; ++i) add(305);
  add(302);
  build();
  ASSERT_EQ(CollisionObjectCount, 6);
  // Puffing obstacles step by 4 in file order. The 152 at index 2 gets 0 and does not advance the
  // count, so the next 150 continues with 8.
  const float phases[6] = {0, 4, 0, 8, 12, 16};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CollisionObjects[i].puffPhase, phases[i]) << i;
  EXPECT_EQ(CollisionObjects[2].mass, 25.0f);
  EXPECT_EQ(CollisionObjects[0].x, 25605.0);
  EXPECT_EQ(CollisionObjects[0].y, 6.0);
  EXPECT_EQ(CollisionObjects[0].z, 25607.0);
  EXPECT_EQ(CollisionObjects[4].puffPeriod, 30);
  EXPECT_EQ(CollisionObjects[4].inertia, 100.0f);
  ASSERT_EQ(ZoneObjectCount, 7);
  // Zones of kind 305 step by 8 and restart after 32, so the sixth is back at 0. The 302 behind it
  // gets 0 where another 305 would get 8.
  const int32_t timers[7] = {0, 8, 16, 24, 32, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ZoneObjects[i].timer, timers[i]) << i;
  EXPECT_EQ(ZoneObjects[6].code, 302);
}

TEST_F(WorldBuild, EightPuffingObstaclesWrapTheirPhase) {
  addMany(150, 9);
  build();
  // The step of 4 wraps at 32, so the ninth obstacle shares the first one's phase.
  const float phases[9] = {0, 4, 8, 12, 16, 20, 24, 28, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(CollisionObjects[i].puffPhase, phases[i]) << i;
}

TEST_F(WorldBuild, CarObjectsOfALocalRace) {
  add(0);
  useCars(3, {0, 7, 2});
  build();
  const ObjectHandle& b = CarBodyHandles[1];
  EXPECT_EQ(b.x, 2100);
  EXPECT_EQ(b.z, 3000);
  EXPECT_EQ(b.angle2, 900);
  EXPECT_EQ(b.object->param1, 101);
  EXPECT_EQ(b.object->kind, 1);
  EXPECT_EQ(b.placed, 1);
  // Wheel handles are numbered four per car, so index 11 is wheel 3 of car 2 and must use that
  // wheel's own mesh.
  EXPECT_EQ(CarWheelHandles[4 * 2 + 3].object->mesh, &CarWheelMeshes[2][3][0]);
  EXPECT_EQ(CarWheelHandles[5].object->param1, 210);
  EXPECT_EQ(CarWheelHandles[5].placed, 1);
  EXPECT_EQ(CarExtraHandles[0].object, nullptr);
  ASSERT_NE(CarExtraHandles[1].object, nullptr);  // model 7's antenna
  EXPECT_EQ(CarExtraHandles[1].object->kind, 2);
  EXPECT_EQ(CarShadowHandles[2].object->kind, 0);
  EXPECT_EQ(CarShadowHandles[2].placed, 1);
  // No name tags in a local race; one arrow, not placed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CarNameHandles[i].object, nullptr);
  // The name handles continue past the cars: with three cars, index 3 is the first arrow and index
  // 4 the second, which stays empty here.
  ASSERT_NE(CarNameHandles[3].object, nullptr);
  EXPECT_EQ(CarNameHandles[3].placed, 0);
  EXPECT_EQ(CarNameHandles[3].object->kind, 2);
  EXPECT_EQ(CarNameHandles[3].x, 2000);
  EXPECT_EQ(CarNameHandles[4].object, nullptr);
  // 1 placement, 3 bodies, 12 wheels, 1 antenna, 3 shadows, 1 arrow.
  EXPECT_EQ(worldFreeTop, 21);
}

TEST_F(WorldBuild, CheatFlagFourHidesBodiesAndShadowsAndDropsTheAntenna) {
  // Must be set before build, since the flag is applied while the car objects are made.
  CheatFlags[4] = 1;
  useCars(2, {7, 1});
  build();
  for (int i = 0; i < 2; ++i) {
    // The body still has an object and is merely not placed, unlike the antenna, which gets no
    // object although model 7 normally has one.
    EXPECT_NE(CarBodyHandles[i].object, nullptr);
    EXPECT_EQ(CarBodyHandles[i].placed, 0);
    EXPECT_EQ(CarShadowHandles[i].placed, 0);
    EXPECT_EQ(CarWheelHandles[4 * i].placed, 1);
  }
  EXPECT_EQ(CarExtraHandles[0].object, nullptr);
}

TEST_F(WorldBuild, NameTagsOnlyForRemoteCarsOtherThanCarZero) {
  netSession.role = NET_ROLE_HOST;
  raceSplitScreen = 1;
  // Kind 2 marks a remote car. Car 0 is given it too, to show that it gets no tag even then; car 2
  // is not remote.
  useCars(4, {0, 1, 2, 3}, {2, 2, 1, 2});
  build();
  EXPECT_EQ(CarNameHandles[0].object, nullptr);
  EXPECT_EQ(CarNameHandles[2].object, nullptr);
  for (int i : {1, 3}) {
    ASSERT_NE(CarNameHandles[i].object, nullptr);
    EXPECT_EQ(CarNameHandles[i].object->kind, 8);
    EXPECT_EQ(int16_t(CarNameHandles[i].object->radius), 100);
    EXPECT_EQ(CarNameHandles[i].placed, 1);
    EXPECT_EQ(carNameTags[i], &CarNameHandles[i]);
    const Mesh* m = CarNameHandles[i].object->mesh;
    EXPECT_EQ(int32_t(m[3]), -100);
    EXPECT_EQ(m[5], 8u);
    // Each car has its own band of 0x1800 in the tag texture. Car 3's runs from 0x4800 to 0x5F00,
    // 0x100 short of the next band at 0x6000.
    EXPECT_EQ(m[7], uint32_t(i) * 0x1800);
    EXPECT_EQ(m[9], uint32_t(i) * 0x1800 + 0x1700);
    EXPECT_EQ(m[12], 0x18000u);
  }
  EXPECT_EQ(carNameTags[2], nullptr);
  // Split screen: both arrows.
  EXPECT_NE(CarNameHandles[4].object, nullptr);
  EXPECT_NE(CarNameHandles[5].object, nullptr);
  EXPECT_EQ(CarNameHandles[5].object->mesh, ArrowMesh);
}

// The draw type a textured triangle gets, by texture set, type and cell.
struct PrepareCase {
  // The set is passed as the object's kind; u and v are in texels, and expected is the type byte
  // after the pass.
  int set, type, u, v, page, track, expected;
};
class PrepareObjectMeshTable : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareObjectMeshTable, SetsTheTypeFromTheCellsDrawKind) {
  const PrepareCase& c = GetParam();
  raceTrack = c.track;
  std::vector<uint32_t> w = words(triangleAt(c.type, c.u, c.v, c.page).bytes());
  // Two header words and three vertices of three words come first, so the triangle's command
  // begins at word 11. Its low byte is the type and its upper half the surface code.
  w[2 + 9] |= 0x12340000u;  // a surface code the pass keeps
  WorldObject o{};
  o.self = &o;
  o.mesh = w.data();
  o.kind = c.set;
  PrepareObjectMesh(&o);
  EXPECT_EQ(w[2 + 9] & 0xff, uint32_t(c.expected));
  EXPECT_EQ(w[2 + 9] >> 16, 0x1234u);
  // No fixture resets the track here, so it is put back by hand for the tests that follow.
  raceTrack = 0;
}

// A page has 4 by 4 cells of 64 texels, so the cell is page * 16 + (v / 64) * 4 + u / 64: page 14
// with u 70 and v 128 gives 224 + 8 + 1 = 233. The cell's draw kind then picks the new type within
// the triangle's family: 17 and 18 become 17, 18 or 24, while 21 to 23 become 22 or 25. Pages
// outside 0 to 15 have no cell to look up.
INSTANTIATE_TEST_SUITE_P(
    Cells, PrepareObjectMeshTable,
    ::testing::Values(PrepareCase{0, 18, 10, 10, 0, 0, 17},       // plain cell
                      PrepareCase{0, 17, 0, 128, 14, 0, 24},      // cell 232: additive
                      PrepareCase{0, 21, 70, 128, 14, 0, 25},     // cell 233
                      PrepareCase{0, 17, 0, 192, 14, 0, 18},      // cell 236: keyed
                      PrepareCase{0, 23, 255, 255, 15, 0, 22},    // cell 255
                      PrepareCase{0, 17, 0, 192, 14, 6, 17},      // the city track: all plain
                      PrepareCase{0, 19, 0, 0, 16, 5, 19},        // page 16: left as loaded
                      PrepareCase{0, 19, 0, 0, -1, 5, 19},        // negative page
                      PrepareCase{3, 17, 0, 0, 7, 0, 24},         // set 3 reads page 0, cell 0: 7f04
                      PrepareCase{3, 22, 0, 64, 0, 0, 25},        // cell 4
                      PrepareCase{3, 18, 64, 64, 0, 0, 17},       // cell 5: 0001
                      PrepareCase{1, 17, 0, 128, 14, 0, 17},      // cars' set is not touched
                      PrepareCase{2, 17, 0, 0, 0, 0, 17}));

TEST(PrepareObjectMesh, StepsOverEveryListedTypeAndStopsAtAnyOther) {
  MshMesh m;
  uint32_t a = m.vertex(0, 0, 0), b = m.vertex(1, 0, 0), c = m.vertex(0, 0, 1);
  // Each command has its own length, so one wrong step would make the walk read operands as a type
  // and miss the triangle behind.
  m.point(a, 1).shadedPoint(a, 2).sprite(7, a, 0, 0, 1, 1, 0, 1, 1).line(a, b, 3).brightLine(a, b, 0, 0, 0);
  m.triangle(15, a, b, c, 4).triangle(20, a, b, c, 5);
  m.textured(17, a, b, c, 0, 128 << 8, 0, 0, 0, 0, 14);  // becomes 24
  m.raw(26, 8);
  m.textured(17, a, b, c, 0, 128 << 8, 0, 0, 0, 0, 14);  // behind an unknown type: kept
  std::vector<uint32_t> w = words(m.bytes());
  WorldObject o{};
  o.mesh = w.data();
  o.kind = 0;
  PrepareObjectMesh(&o);
  // The header, the vertices and the seven commands before the triangle add up to word 46.
  const size_t first = 2 + 9 + 3 + 3 + 9 + 4 + 6 + 5 + 5;
  EXPECT_EQ(w[first] & 0xff, 24u);
  // The textured triangle takes 11 words and the raw command 9, its type word and 8 more, so this
  // is word 66.
  EXPECT_EQ(w[first + 11 + 9] & 0xff, 17u);
  // A second pass over the shared mesh stops at the 24 and changes nothing.
  const std::vector<uint32_t> once = w;
  PrepareObjectMesh(&o);
  EXPECT_EQ(w, once);
}

TEST(PrepareObjectMesh, AMeshOfSeveralTypesIsTheSameAfterASecondPass) {
  MshMesh m;
  uint32_t a = m.vertex(0, 0, 0), b = m.vertex(1, 0, 0), c = m.vertex(0, 0, 1);
  m.textured(18, a, b, c, 0, 0, 0, 0, 0, 0, 0);          // -> 17
  m.textured(21, a, b, c, 0, 192 << 8, 0, 0, 0, 0, 14);  // -> 22
  // Placed last because 24 ends the walk: on the second pass the first two triangles are still
  // reached and must keep their types.
  m.textured(17, a, b, c, 0, 128 << 8, 0, 0, 0, 0, 14);  // -> 24
  std::vector<uint32_t> w = words(m.bytes());
  WorldObject o{};
  o.mesh = w.data();
  PrepareObjectMesh(&o);
  const std::vector<uint32_t> once = w;
  PrepareObjectMesh(&o);
  EXPECT_EQ(w, once);
  // Textured triangles are 11 words long, so the three commands start at words 11, 22 and 33.
  EXPECT_EQ(w[11] & 0xff, 17u);
  EXPECT_EQ(w[22] & 0xff, 22u);
  EXPECT_EQ(w[33] & 0xff, 24u);
}

TEST(CellTables, RowsHoldTheirDrawKinds) {
  // Counts per track and draw kind, taken from the low byte of each cell. The rows have room for
  // kinds 0 to 7.
  int kinds[7][8] = {};
  for (int t = 0; t < 7; ++t)
    for (int c = 0; c < TRACK_CELLS; ++c) ++kinds[t][TrackCellAttributes[t * TRACK_CELLS + c] & 0xff];
  EXPECT_EQ(kinds[0][1], 232);
  EXPECT_EQ(kinds[0][2], 20);
  EXPECT_EQ(kinds[0][4], 4);
  // All 256 cells of track 6 are plain, which is why the table cases above expect 17 there even
  // for a cell that is keyed on track 0.
  EXPECT_EQ(kinds[6][1], 256);
  // The other sets have 16 cells each, so set 3, cell 4 is entry 52. Its low byte 4 is the
  // additive kind.
  EXPECT_EQ(CellAttributeTable[3 * 16 + 4], 0x7f04);
  EXPECT_EQ(CellAttributeTable[3 * 16 + 5], 0x0001);
  EXPECT_EQ(CellAttributeTable[2 * 16 + 12], 0x7f03);
  EXPECT_EQ(CellAttributeTable[7 * 16 + 8], 0x5f05);
  EXPECT_EQ(CellAttributeTable[9 * 16 + 15], 0x0002);
  EXPECT_EQ(CellAttributeTable[13 * 16 + 11], 0x0002);
  EXPECT_EQ(CellAttributeTable[14 * 16 + 9], 0x0002);
  EXPECT_EQ(CellAttributeTable[14 * 16 + 10], 0x0001);
  EXPECT_EQ(CellAttributeTable[15 * 16 + 15], 0x0001);
}

// Every fatal path: its text and code.
TEST_F(WorldBuild, APlacementBeyondTheObjectBudgetEndsTheProgram) {
  // One more than the pool's 1500 objects.
  addMany(0, 1501);
  expectFatal(1, "Error while creating the world");
}

TEST_F(WorldBuild, AnObstacleWithoutContactValuesEndsWithOne) {
  // The neighbouring kinds 150, 152, 153 and 154 do have contact values, so the lookup has to fail
  // for this one instead of taking the next.
  add(151);
  expectFatal(1, "Ingen info om kollisions objektet!!\n");
}

TEST_F(WorldBuild, ALensFlareBeyondTheBudgetEndsTheProgram) {
  // The last placement takes object 1500 and succeeds; its flare needs one more, so the flare's
  // own message appears.
  addMany(0, 1499);
  add(354);
  expectFatal(1, "Error while creating lens flaires");
}

// The placement count leaves just enough free objects to reach one chosen step. With 1500 - 7, car
// 0 takes 6 and car 1's body the last, so the first wheel of car 1 fails.
struct CarFailure {
  int placements, model;
  bool remote;
  const char* text;
};
class CarObjectFailure : public WorldBuild, public ::testing::WithParamInterface<CarFailure> {};

TEST_P(CarObjectFailure, LogsAndEndsWithOne) {
  const CarFailure& f = GetParam();
  addMany(0, f.placements);
  if (f.remote) netSession.role = NET_ROLE_CLIENT;
  // A remote car 1 needs a name tag after its shadow. In the local race that step is skipped, so
  // with the same 12 free objects the arrow is the first to fail.
  useCars(2, {0, f.model}, {0, f.remote ? 2 : 1});
  expectFatal(1, f.text);
}

// Car 0 takes 1 + 4 + 1 objects; car 1 then its body, wheels, antenna, shadow and tag.
INSTANTIATE_TEST_SUITE_P(Objects, CarObjectFailure,
                         ::testing::Values(CarFailure{1500 - 6, 0, false, "Error while creating car\n"},
                                           CarFailure{1500 - 7, 0, false, "Error while creating wheel\n"},
                                           CarFailure{1500 - 11, 7, false, "Error while creating car\n"},
                                           CarFailure{1500 - 11, 0, false, "Error while creating shadow\n"},
                                           CarFailure{1500 - 12, 0, true, "Error while creating car name obj\n"},
                                           CarFailure{1500 - 12, 0, false, "Error while creating car arrow obj\n"}));

}  // namespace
