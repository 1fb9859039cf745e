// Weather, rain zones and the world tick: zone edges, drops, tint, race-over clearing, lightning,
// display angles, the results reveal and the scenery paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "game/program/race_loader.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effect_stats.h"
#include "game/sim/effects.h"
#include "game/sim/ghost.h"
#include "game/sim/weather.h"
#include "game/sim/world_build.h"
#include "game/sim/world_tick.h"
#include "game/state/level_files.h"
#include "game/state/utils.h"
#include "game/view/race_view.h"
#include "platform/crt/crt.h"
#include "platform/dsound/dsound.h"
#include "tests/game/sim/race_fixture.h"

namespace {

// The palette the weather installed last (the display's palette slot records it).
uint8_t shownPalette[768];
int recordPalette(const uint8_t* p) {
  std::memcpy(shownPalette, p, 768);
  return 1;
}

// The state of the shared random source after n draws from `seed`.
uint32_t stateAfter(uint32_t seed, int n) {
  crtSrand(seed);
  for (int i = 0; i < n; ++i) crtRand();
  return crtRandState();
}

class Weather : public RaceWorld {
 protected:
  std::vector<uint32_t> mesh[2];
  std::vector<uint8_t> palette;
  ObjectHandle handles[18] = {};

  void SetUp() override {
    RaceWorld::SetUp();
    effectPoolState = EffectPoolState{};
    viewState = ViewState{};
    makeCars(2, 5000, 5000);
    for (auto& m : mesh) m.assign(WEATHER_MESH_BYTES / 4, 0);
    WeatherDropMesh[0] = mesh[0].data();
    WeatherDropMesh[1] = mesh[1].data();
    for (ObjectHandle& h : handles) {
      h = ObjectHandle{};
      h.x = h.z = 5000;
      ASSERT_EQ(QU_CREATEOBJECT(&h, WeatherDropMesh[0], 2, 200, 0, 1000, 0), 0);
      QU_PLACEOBJECT(&h);
    }
    WeatherHandles = handles;
    palette.assign(776, 0);
    for (int i = 0; i < 768; ++i) palette[8 + i] = uint8_t(i * 7);
    trackPaletteFile = palette.data();
    WeatherKind = 1;
    raceClockTicks = 100;
    SpriteScaleX = SpriteScaleY = 65535;
    savedSlot = gfxDriverTable.setPalette;
    gfxDriverTable.setPalette = &recordPalette;
    std::memset(shownPalette, 0, sizeof shownPalette);
  }
  int (*savedSlot)(const uint8_t*) = nullptr;
  void TearDown() override {
    effectPoolState = EffectPoolState{};
    raceState = RaceState{};
    gfxDriverTable.setPalette = savedSlot;
    RaceWorld::TearDown();
  }
  // One tick of the clock and the weather.
  // Car 0 in a rain zone over a four-marker track of four placements.
  std::vector<PlacementRecord> stormPlaces;
  std::vector<SectionRow> stormRows;
  void inStormOverFourPlacements() {
    stormPlaces.assign(4, PlacementRecord{0, 0, 100, 300, 200});
    stormRows.assign(MAX_SECTIONS, SectionRow{0, 0, -1, 0});
    for (int s = 0; s < 32; ++s) stormRows[size_t(s)].marker = s % 4;
    Placements = stormPlaces.data();
    placementCount = 4;
    SectionTable = stormRows.data();
    cars[0].section = 50;
    RainZoneFlags[0] = 1;
  }
  void tick() {
    raceClockTicks += 1;
    UpdateWeather();
  }
};

TEST_F(Weather, ZoneEdges) {
  struct Case {
    int32_t kind, track, section;
    bool inside;
  } cases[] = {{1, 0, 45, false}, {1, 0, 46, true},  {1, 0, 119, true}, {1, 0, 120, false},
               {1, 0, -50, false}, {2, 4, -29, true}, {2, 4, 28, false}, {2, 4, 99, true},
               {3, 1, 0, false},   {3, 1, -1, true},  {3, 1, 29, true},  {1, 4, 50, false}};
  for (const Case& c : cases) EXPECT_EQ(InWeatherZone(c.kind, c.track, c.section), c.inside) << c.section;
}

TEST_F(Weather, FlagsFollowCarsAndSplitScreen) {
  cars[0].section = 50;
  cars[1].section = 60;
  currentCar = 1;
  UpdateRainZoneFlags();
  EXPECT_EQ(RainZoneFlags[1], 0);  // one viewport: car 1 changes nothing
  currentCar = 0;
  UpdateRainZoneFlags();
  EXPECT_EQ(RainZoneFlags[0], 1);
  raceSplitScreen = 1;
  currentCar = 1;
  UpdateRainZoneFlags();
  EXPECT_EQ(RainZoneFlags[1], 1);
  cars[0].section = 120;
  currentCar = 0;
  UpdateRainZoneFlags();
  EXPECT_EQ(RainZoneFlags[0], 0);
  WeatherKind = 0;
  cars[0].section = 50;
  UpdateRainZoneFlags();
  EXPECT_EQ(RainZoneFlags[0], 0);  // no weather: nothing changes
}

TEST_F(Weather, DropsComeAtMostOnceInThreeTicksAndTint) {
  RainZoneFlags[0] = 1;
  std::vector<uint32_t> growth;
  for (int t = 0; t < 30; ++t) {
    tick();
    growth.push_back(WeatherDropMesh[0][1]);
  }
  // Clock 101: above 0 + 2, a drop; then 102..103 none, 104 the next.
  EXPECT_EQ(growth[0], 2u);
  EXPECT_EQ(growth[1], 2u);
  EXPECT_EQ(growth[2], 2u);
  EXPECT_EQ(growth[3], 4u);
  EXPECT_EQ(growth[29], 20u);
  EXPECT_EQ(WeatherDropMesh[0][0], 40u);
  // Line primitives behind the vertices: {13, 2k, 2k + 1, 30464, 31488, 0}.
  const uint32_t* p = WeatherDropMesh[0] + 2 + 3 * 40;
  EXPECT_EQ(p[6 * 5 + 0], 13u);
  EXPECT_EQ(p[6 * 5 + 1], 10u);
  EXPECT_EQ(p[6 * 5 + 2], 11u);
  EXPECT_EQ(p[6 * 5 + 3], 30464u);
  EXPECT_EQ(p[6 * 5 + 5], 0u);
  // The tint of the last grow (n = 9 before adding) darkens toward (34, 34, 49).
  const uint8_t* base = palette.data() + 8;
  const uint8_t* tinted = TintPalette(base, 34, 34, 49, 9 / 50.0 * 0.5, nullptr);
  EXPECT_EQ(0, std::memcmp(shownPalette, tinted, 768));
  EXPECT_NE(0, std::memcmp(shownPalette, base, 768));
  EXPECT_EQ(RainStrength(), 20);

  // Out of the zone the drops go one by one.
  RainZoneFlags[0] = 0;
  for (int t = 0; t < 3; ++t) tick();
  EXPECT_EQ(WeatherDropMesh[0][1], 18u);
  EXPECT_EQ(WeatherDropMesh[0][0], 36u);
}

TEST_F(Weather, TwoViewportsNeverTint) {
  viewportCount = 2;
  RainZoneFlags[0] = RainZoneFlags[1] = 1;
  shownPalette[0] = 77;
  for (int t = 0; t < 12; ++t) tick();
  EXPECT_EQ(shownPalette[0], 77);
  EXPECT_GT(WeatherDropMesh[1][1], 0u);
}

TEST_F(Weather, RaceOverClearsDropsAndPalette) {
  RainZoneFlags[0] = 1;
  for (int t = 0; t < 12; ++t) tick();
  ASSERT_GT(WeatherDropMesh[0][1], 0u);
  cars[0].out = 1;
  afterFinishTimer = 119;
  raceSplitScreen = 1;
  tick();
  EXPECT_GT(WeatherDropMesh[0][1], 0u);  // not yet 120
  afterFinishTimer = 120;
  tick();
  EXPECT_GT(WeatherDropMesh[0][1], 0u);  // split screen: car 1 still racing
  cars[1].out = 1;
  tick();
  EXPECT_EQ(WeatherDropMesh[0][1], 0u);
  EXPECT_EQ(0, std::memcmp(shownPalette, palette.data() + 8, 768));
}

TEST_F(Weather, RandomDrawsPerCase) {
  // Rain inside the zone on a drop update: three for the drop, one for the rain sound chance.
  RainZoneFlags[0] = 1;
  raceClockTicks = 100;
  crtSrand(7);
  UpdateWeather();
  EXPECT_EQ(crtRandState(), stateAfter(7, 4));
  // No drop update: the motion's sound chance only.
  crtSrand(7);
  UpdateWeather();
  EXPECT_EQ(crtRandState(), stateAfter(7, 1));
  // Snow draws only for its drops.
  WeatherKind = 2;
  raceTrack = 4;
  raceClockTicks += 3;
  crtSrand(7);
  UpdateWeather();
  EXPECT_EQ(crtRandState(), stateAfter(7, 3));
  // Rain with obstacles on: one more for the lightning chance.
  WeatherKind = 1;
  raceTrack = 0;
  raceObstacles = 1;
  crtSrand(7);
  UpdateWeather();
  EXPECT_EQ(crtRandState(), stateAfter(7, 2));
}

TEST_F(Weather, LightningOnlyWithObstaclesAndItsWords) {
  inStormOverFourPlacements();
  for (int t = 0; t < 3; ++t) tick();
  std::memset(EffectRequest, 0, sizeof(int32_t) * EFFECT_WORDS);
  for (int t = 0; t < 2000; ++t) tick();
  EXPECT_NE(EffectRequest[0], EFFECT_LIGHTNING);
  raceObstacles = 1;
  bool struck = false;
  for (int t = 0; t < 4000 && !struck; ++t) {
    tick();
    struck = EffectRequest[0] == EFFECT_LIGHTNING;
  }
  ASSERT_TRUE(struck);
  EXPECT_EQ(EffectRequest[2], -300 * 1024);
  EXPECT_GE(EffectRequest[1], (100 + 25600 - 100) * 1024);
  EXPECT_LE(EffectRequest[1], (100 + 25600 + 100) * 1024);
  EXPECT_EQ(EffectRequest[4], 0);
  EXPECT_EQ(EffectRequest[5], 0);
  EXPECT_EQ(EffectRequest[6], 6);
  Placements = nullptr;
  placementCount = 0;
  SectionTable = nullptr;
}

// A strike the full pool refuses still thunders: the sound does not wait for a slot.
TEST_F(Weather, ThunderWithAFullPool) {
  dsFakeReset();
  SoundSetup setup{10, 100, 16};
  ASSERT_EQ(sndInit(&setup), 1u);
  constexpr int n = 2205;
  SampleRecord* knock = sampleAlloc(n);
  auto* d = static_cast<int8_t*>(knock->data);
  for (int i = 0; i < n; ++i) d[i] = int8_t((i % 50) < 25 ? 60 : -60);
  knock->length = n;
  knock->bits = 8;
  knock->rate = 22050;
  knock->loopStart = 0;
  knock->loopLength = n;
  sampleEnvelope(knock);
  ASSERT_EQ(sampleStore(1, 0, 2, knock), 1u);
  inStormOverFourPlacements();
  raceObstacles = 1;
  for (EffectRecord& r : EffectRecords) r.w[0] = EFFECT_LIGHTNING;  // nothing of a lower priority
  const EffectStats before = effectStats;
  auto thunders = [&] {
    int k = 0;
    for (Voice* v = sndVoiceTable.active; v; v = v->next) k += v->sample == knock;
    return k;
  };
  bool struck = false;
  for (int t = 0; t < 6000 && !struck; ++t) {
    tick();
    struck = EffectRequest[0] == EFFECT_LIGHTNING && effectStats.droppedFull > before.droppedFull;
  }
  ASSERT_TRUE(struck);
  EXPECT_EQ(effectStats.spawns, before.spawns);
  EXPECT_EQ(thunders(), 1);
  for (EffectRecord& r : EffectRecords) r.w[0] = EFFECT_FREE;
  sndExit();
  Placements = nullptr;
  placementCount = 0;
  SectionTable = nullptr;
}

TEST_F(Weather, SnowSlantsWithSpeed) {
  WeatherKind = 2;
  raceTrack = 4;
  RainZoneFlags[0] = 1;
  cars[0].speedKmh = 90;
  cars[0].motionHeading = 0;
  for (int t = 0; t < 4; ++t) tick();
  const int32_t* v = reinterpret_cast<const int32_t*>(WeatherDropMesh[0] + 2);
  ASSERT_EQ(WeatherDropMesh[0][0], 4u);
  EXPECT_EQ(v[3], v[0] - 33);  // k = 3 + 90 / 3
  EXPECT_EQ(v[5], v[2]);
  const uint32_t* sprite = WeatherDropMesh[0] + 2 + 3 * 4;
  EXPECT_EQ(sprite[0], 7u);
  EXPECT_EQ(sprite[3], 117u << 8);
  EXPECT_EQ(sprite[5], 148u << 8);
  EXPECT_EQ(sprite[7], uint32_t(65535 * 100));
}

// ---------------------------------------------------------------- world tick

class WorldTick : public RaceWorld {};

TEST_F(WorldTick, DisplayAnglesAndTimers) {
  makeCars(3);
  cars[0].displayAngle2 = 3590;
  cars[0].swayAlong = 1;  // target 10
  cars[1].displayAngle1 = 10;
  cars[1].swayAcross = 359;  // target 3590, approached the long way
  cars[2].flipCounter = 3;
  cars[2].tiltAlong = kPi / 2;
  cars[2].swayAlong = 50;
  cars[0].blowTimer = 5;
  cars[1].blowTimer = 10;
  TickCarsAndWorld();
  EXPECT_DOUBLE_EQ(cars[0].displayAngle2, 3595);
  EXPECT_DOUBLE_EQ(cars[1].displayAngle1, 10 + 3580 / 4.0);
  EXPECT_DOUBLE_EQ(cars[2].displayAngle2, 900);
  EXPECT_DOUBLE_EQ(cars[0].blowTimer, 5.3);
  EXPECT_DOUBLE_EQ(cars[1].blowTimer, 10);
  EXPECT_EQ(currentCar, 3);
}

TEST_F(WorldTick, RevealWalksEveryRowWhateverTheFieldSize) {
  for (int n : {3, 6, 8}) {
    makeCars(n);
    for (auto& c : cars) c.out = 1;
    outCarCount = n;
    afterFinishTimer = 200;
    leaveRequested = 0;
    raceMode = 3;
    resultsRow = n - 1;
    resultsRevealCounter = 0;
    int lowest = resultsRow;
    for (int t = 0; t < 40 * n; ++t) {
      TickCarsAndWorld();
      lowest = std::min(lowest, resultsRow);
    }
    EXPECT_EQ(lowest, 0) << n;  // down to the first row and never below it
    raceMode = 1;
    resultsRow = 0;
    for (int t = 0; t < 40 * n; ++t) TickCarsAndWorld();
    EXPECT_EQ(resultsRow, n - 1) << n;
  }
}

TEST_F(WorldTick, GhostRowOnlyInATimeTrialWithTheGhost) {
  makeCars(1);
  cars[0].out = 1;
  outCarCount = 1;
  afterFinishTimer = 200;
  GhostBestTime = 1000;  // 10 s
  raceSeconds = 20;
  for (int mode : {1, 2}) {
    raceMode = mode;
    raceGhost = 1;
    resultsRow = 0;
    resultsRevealCounter = 315;
    TickCarsAndWorld();
    EXPECT_EQ(resultsRow, mode == 2 ? 1 : 0);
  }
  raceGhost = 0;
  resultsRow = 0;
  resultsRevealCounter = 315;
  TickCarsAndWorld();
  EXPECT_EQ(resultsRow, 0);
  resultsState = 7;
  resultsSwingAngle = 1.5;
  TickCarsAndWorld();
  EXPECT_DOUBLE_EQ(resultsSwingAngle, 1.6);
  TickCarsAndWorld();
  EXPECT_DOUBLE_EQ(resultsSwingAngle, 1.6);
  resultsState = 0;
  raceMode = 1;
}

class ScenePaths : public RaceWorld {
 protected:
  std::vector<int32_t> file;
  std::vector<ObjectHandle> handles;
  std::vector<uint32_t> mesh{0, 0};

  void SetUp() override {
    RaceWorld::SetUp();
    levelFilesState = LevelFilesState{};
    worldBuildState = WorldBuildState{};
    makeCars(1);
  }
  void TearDown() override {
    levelFilesState = LevelFilesState{};
    worldBuildState = WorldBuildState{};
    RaceWorld::TearDown();
  }
  void load(int32_t placements) {
    levelPosFile.data = reinterpret_cast<uint8_t*>(file.data());
    levelPosFile.size = uint32_t(file.size() * 4);
    levelPlacementCount = placements;
    handles.assign(size_t(placements), ObjectHandle{});
    for (int i = 0; i < placements; ++i) {
      handles[size_t(i)].x = handles[size_t(i)].z = 1000;
      ASSERT_EQ(QU_CREATEOBJECT(&handles[size_t(i)], mesh.data(), 0, 0, 0, 10, 0), 0);
      QU_PLACEOBJECT(&handles[size_t(i)]);
    }
    PlacementHandles = handles.data();
  }
};

TEST_F(ScenePaths, BackAtTheStartAfterNTicks) {
  // Placement 0: three keyframes from (1000, 0, 1000); placement 1: none; placement 2: one keyframe.
  file = {3, -1, 21,
          3, 0, 1000, 0, 1000, 0, 0, 0, 1100, 0, 1000, 10, 3700, 7300, 1100, 50, 1100, 20, 30, 40,
          1, 0, 1000, 0, 1000, 5, 6, 7};
  load(3);
  PrepareAnimPaths();
  EXPECT_EQ(file[5], -100);  // step k = P[k] - P[k + 1]
  EXPECT_EQ(file[17], 100);  // the last step leads back to P[0]
  EXPECT_EQ(file[18], 50);
  EXPECT_EQ(file[25], 0);
  AnimateSceneryObjects();
  EXPECT_EQ(handles[0].x, 1100);
  EXPECT_EQ(handles[0].angle1, 0);
  AnimateSceneryObjects();
  EXPECT_EQ(handles[0].angle2, 100);   // 3700 reduced once
  EXPECT_EQ(handles[0].angle3, 3700);  // 7300 only once
  EXPECT_EQ(handles[0].y, 50);
  EXPECT_EQ(handles[0].z, 1100);
  AnimateSceneryObjects();
  EXPECT_EQ(handles[0].x, 1000);
  EXPECT_EQ(handles[0].y, 0);
  EXPECT_EQ(handles[0].z, 1000);
  EXPECT_EQ(file[4], 3);  // index N reads as 0 on the next tick
  EXPECT_EQ(handles[2].x, 1000);  // one keyframe: stands, takes its angles
  EXPECT_EQ(handles[2].angle1, 5);
  EXPECT_EQ(handles[1].x, 1000);
}

TEST_F(ScenePaths, OverlappingAndSharedPathsAreSkipped) {
  // Placements 0 and 1 name one path; placement 2's path starts inside it; 3's points into the table.
  file = {4, 3, 4, -3, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0};
  load(4);
  PrepareAnimPaths();
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(file[1], -1);
  EXPECT_EQ(file[2], -1);
  EXPECT_EQ(file[3], -1);
  EXPECT_EQ(file[6], -10);  // prepared once
  AnimateSceneryObjects();
  AnimateSceneryObjects();
  EXPECT_EQ(handles[0].x, 1000);  // two steps of one tick each: back at the start
  EXPECT_EQ(file[5], 2);
}

// A check for the sanitizers: an empty placement table is read nowhere.
TEST_F(ScenePaths, NoPlacementsPassTheSanitizers) {
  file = {};
  load(0);
  PrepareAnimPaths();
  AnimateSceneryObjects();
}

}  // namespace
