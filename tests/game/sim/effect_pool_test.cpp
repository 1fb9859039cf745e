/*
 * Checks how the effect pool accepts, refuses, replaces, runs and frees effects. Most tests build
 * a request with req, pass it to SpawnEffectObject, which returns a slot or -1, run
 * UpdateEffectObjects for one or more ticks, and then read the raw words of EffectRecords. Some
 * write the records directly to force a certain slot layout. The track-side steps are swapped for
 * recorders, so their order can be compared as a list of names.
 */
#include "tests/game/sim/effect_fixture.h"

#include <string>

#include "game/sim/trackside.h"

namespace {
// Global because the recorders are lambdas without captures and have no other way to reach a
// test's list.
std::vector<std::string> g_steps;

// Recording versions of the per-tick steps the pass runs after the handlers.
const EffectUpdateHooks kRecordingSteps = {
    [] { g_steps.push_back("surface"); },  [] { g_steps.push_back("collision"); },
    [] { g_steps.push_back("ambient"); },  [] { g_steps.push_back("emitters"); },
    [] { g_steps.push_back("zones"); }};

class EffectPoolTest : public EffectWorld {
 protected:
  void SetUp() override {
    EffectWorld::SetUp();
    g_steps.clear();
    effectUpdateHooks = kRecordingSteps;
    makeCars(2, 1000, 1000);
  }
  void TearDown() override {
    // Puts the default hooks back, so that later tests do not write into g_steps.
    effectUpdateHooks = EffectUpdateHooks{};
    EffectWorld::TearDown();
  }
  // Makes every slot busy without spawning: all words but the type are 0 and no object is placed.
  void fill(int32_t type) {
    for (auto& e : EffectRecords) {
      std::memset(&e, 0, sizeof e);
      e.w[0] = type;
    }
  }
};

TEST_F(EffectPoolTest, DistanceDropForSpritesAndPoints) {
  struct Case {
    int32_t type, dx, dz;
    double afterFinish;
    int32_t split;
    int32_t car1dx;
    bool kept;
  };
  // The limit is per axis, not a radius: 3499 on both axes is kept although the straight distance
  // is about 4948, while 3500 on one axis is dropped. From 120 after the finish the limit no
  // longer applies. In split screen, closeness to car 1 also saves an effect: with dx 5000 and
  // car1dx 2400 the car stands at 3600 and the request at 6000.
  const Case cases[] = {
      {1, 3499, 3499, -1, 0, 0, true},     {1, 3500, 0, -1, 0, 0, false},      {1, 0, -3500, -1, 0, 0, false},
      {2, 3500, 0, 120.0, 0, 0, true},     {8, 3500, 0, 119.9, 0, 0, false},   {2, 5000, 0, -1, 1, 2400, true},
      {2, 5000, 0, -1, 1, 2500, false},    {2, 5000, 0, -1, 0, 2400, false},   {4, 9000, 9000, -1, 0, 0, true},
      {5, 9000, 9000, -1, 0, 0, true},     {9, 9000, 9000, -1, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::memset(EffectRecords, 0, sizeof EffectRecords);
    afterFinishTimer = c.afterFinish;
    raceSplitScreen = c.split;
    // Car 1 sits car1dx short of the request in x, or far away.
    place(1, c.car1dx ? 1000 + c.dx - c.car1dx : -100000, 1000 + c.dz, 0);
    req(c.type, 1000 + c.dx, 5, 1000 + c.dz);
    const int32_t got = SpawnEffectObject(EffectRequest);
    EXPECT_EQ(got >= 0, c.kept) << "type " << c.type << " dx " << c.dx << " split " << c.split << " car1 "
                                << c.car1dx;
  }
}

TEST_F(EffectPoolTest, FullPoolReplacesTheFirstLowestOnlyForAHigherPriority) {
  fill(EFFECT_HANDLE_PLOT);
  req(EFFECT_TRAN_SPRITE);
  // All slots hold the same type, so the first of the equals, slot 0, is the one given up.
  EXPECT_EQ(SpawnEffectObject(EffectRequest), 0);
  EXPECT_EQ(EffectRecords[0].w[0], EFFECT_TRAN_SPRITE);
  fill(EFFECT_HANDLE_PLOT);
  req(EFFECT_SUPER_PLOT);
  EXPECT_EQ(SpawnEffectObject(EffectRequest), -1);
  EXPECT_EQ(effectStats.droppedFull, 1);
  fill(EFFECT_FLYING_PARTS);
  // Two equal candidates among higher-ranked parts: the bolt must take 7, the lower index, and
  // leave 30 alone.
  EffectRecords[7].w[0] = EffectRecords[30].w[0] = EFFECT_TRAN_SPRITE;
  req(EFFECT_LIGHTNING);
  EXPECT_EQ(SpawnEffectObject(EffectRequest), 7);
  EXPECT_EQ(effectStats.replacedByType[EFFECT_TRAN_SPRITE], 1);
  // Controllers are never replaced.
  fill(EFFECT_CAR_EXPLOSION);
  req(EFFECT_CAR_SINKING);
  EXPECT_EQ(SpawnEffectObject(EffectRequest), -1);
}

TEST_F(EffectPoolTest, RequestsNamingNoTypeOrSetAreRefused) {
  for (int32_t t : {0, 12, -1, 1000}) {
    req(1);
    // The bad type is written after req(1), because req uses its argument as a table index and
    // cannot take these values.
    EffectRequest[0] = t;
    EXPECT_EQ(SpawnEffectObject(EffectRequest), -1) << t;
  }
  req(EFFECT_TRAN_SPRITE);
  EffectRequest[9] = 16;
  EXPECT_EQ(SpawnEffectObject(EffectRequest), -1);
  req(EFFECT_WATER_SPLASH);
  EffectRequest[14] = -1;
  EXPECT_EQ(SpawnEffectObject(EffectRequest), -1);
  EXPECT_EQ(SpawnEffectObject(nullptr), -1);
  // A refused request must leave no half-filled record behind.
  EXPECT_EQ(busy(), 0);
}

TEST_F(EffectPoolTest, CopiesAllWordsAndTheRequestKeepsItsValues) {
  for (int i = 0; i < EFFECT_WORDS; ++i) EffectRequest[i] = 1000 + i;
  EffectRequest[0] = EFFECT_LIGHTNING;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  for (int i = 1; i < EFFECT_WORDS; ++i) EXPECT_EQ(EffectRecords[0].w[i], 1000 + i);
  // Word 24 still holds 1000 + 24, so spawning copies the request and does not clear it.
  EXPECT_EQ(EffectRequest[24], 1024);
}

TEST_F(EffectPoolTest, LifeLShowsOnLTicksThenHides) {
  for (int32_t life : {1, 3, 7}) {
    std::memset(EffectRecords, 0, sizeof EffectRecords);
    req(EFFECT_HANDLE_PLOT);
    EffectRequest[13] = life;
    ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
    int shown = 0;
    // The cap of 100 ends the loop if the slot is never freed. With life 3, the third pass frees
    // the slot and hides the object.
    while (EffectRecords[0].w[0] != 0 && shown < 100) {
      UpdateEffectObjects();
      ++shown;
    }
    EXPECT_EQ(shown, life);
    EXPECT_EQ(fxHandles[0].placed, 0);
  }
}

TEST_F(EffectPoolTest, EffectsSpawnedIntoHigherSlotsRunInTheSamePass) {
  EffectRecords[5].w[0] = EFFECT_HANDLE_PLOT;  // slots 0..4 free, slot 5 busy
  // A long life keeps slot 5 occupied through the pass, so the bolt's effects have to go around
  // it.
  EffectRecords[5].w[13] = 100;
  EffectRecords[5].w[1] = 1000 * 1024;
  req(EFFECT_LIGHTNING);
  EffectRequest[6] = 10;
  // The bolt in slot 4 spawns its sparks and smoke into 0..3 and 6..13.
  std::memset(EffectRecords, 0, sizeof(EffectRecord) * 5);
  // Blocks slots 0 to 3 so that the bolt lands in slot 4. They are freed again before the pass, so
  // these placeholders never run.
  for (int i = 0; i < 4; ++i) EffectRecords[i].w[0] = EFFECT_CAR_WRECK3, EffectRecords[i].w[4] = 99;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 4);
  for (int i = 0; i < 4; ++i) EffectRecords[i].w[0] = 0;
  UpdateEffectObjects();
  // Lower slots got requests, not yet run; higher ones ran once.
  EXPECT_EQ(EffectRecords[0].w[0], EFFECT_HANDLE_PLOT);
  EXPECT_EQ(EffectRecords[0].w[12], 0);
  EXPECT_EQ(EffectRecords[6].w[0], EFFECT_HANDLE_PLOT);
  EXPECT_EQ(EffectRecords[6].w[12], 1);
}

TEST_F(EffectPoolTest, ControllerNamingNoCarFreesItsSlot) {
  for (int32_t t : {EFFECT_CAR_EXPLOSION, EFFECT_CAR_SINKING, EFFECT_CAR_WRECK3, EFFECT_CAR_SPARKLE}) {
    req(t);
    // The sparkle names its car in word 1, the other controllers in word 4. The spawn still
    // succeeds; the slot is freed by the first update.
    EffectRequest[t == EFFECT_CAR_SPARKLE ? 1 : 4] = 7;  // two cars only
    ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
    UpdateEffectObjects();
    EXPECT_EQ(EffectRecords[0].w[0], 0) << t;
  }
}

TEST_F(EffectPoolTest, ReplacedEffectIsHiddenAndAReplacedBoltClearsItsFlag) {
  req(EFFECT_LIGHTNING);
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  UpdateEffectObjects();
  EXPECT_EQ(LightningActive, 1);
  ASSERT_EQ(fxHandles[0].placed, 1);
  // Fills the other slots with controllers, which are never replaced, leaving the bolt in slot 0
  // as the only candidate.
  for (int i = 1; i < EFFECT_SLOTS; ++i) EffectRecords[i].w[0] = EFFECT_CAR_EXPLOSION, EffectRecords[i].w[4] = 0;
  req(EFFECT_TRAN_SPRITE);
  EXPECT_EQ(SpawnEffectObject(EffectRequest), -1);  // 5 does not beat 10
  req(EFFECT_PLAIN_SPRITE);
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  // No update ran since the spawn, so the replacement itself must hide the old object and clear
  // the flag.
  EXPECT_EQ(fxHandles[0].placed, 0);
  EXPECT_EQ(LightningActive, 0);
}

TEST_F(EffectPoolTest, LightningFlagStaysWhileAnyBoltRuns) {
  req(EFFECT_LIGHTNING);
  EffectRequest[6] = 3;
  ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
  UpdateEffectObjects();
  req(EFFECT_LIGHTNING);
  EffectRequest[6] = 10;
  const int second = SpawnEffectObject(EffectRequest);
  ASSERT_GT(second, 0);
  // The first bolt, with life 3, has already run once and ends within these passes; the second has
  // used only 3 of its 10, so the flag must stay set.
  for (int t = 0; t < 3; ++t) UpdateEffectObjects();
  EXPECT_EQ(EffectRecords[0].w[0], 0);
  EXPECT_EQ(LightningActive, 1);
  for (int t = 0; t < 10; ++t) UpdateEffectObjects();
  EXPECT_EQ(LightningActive, 0);
}

TEST_F(EffectPoolTest, SurfaceTimerAndTrackSideStepsInOrder) {
  raceTrack = 0;
  SurfaceTimer = 0;
  for (int t = 0; t < 12; ++t) UpdateEffectObjects();
  EXPECT_EQ(g_steps, (std::vector<std::string>{"surface", "surface"}));
  g_steps.clear();
  raceTrack = 1;
  SurfaceTimer = 18.5f;
  UpdateEffectObjects();
  EXPECT_TRUE(g_steps.empty());
  UpdateEffectObjects();
  EXPECT_EQ(g_steps, (std::vector<std::string>{"surface"}));
  // The timer keeps its remainder when the step fires instead of restarting at 0.
  EXPECT_FLOAT_EQ(SurfaceTimer, 0.5f);
  g_steps.clear();
  // A step runs only when its count is above 0, so the zero emitter count leaves "emitters" out of
  // the list.
  CollisionObjectCount = 1, AmbientSoundCount = 2, EffectEmitterCount = 0, ZoneObjectCount = 3;
  UpdateEffectObjects();
  EXPECT_EQ(g_steps, (std::vector<std::string>{"collision", "ambient", "zones"}));
  CollisionObjectCount = AmbientSoundCount = ZoneObjectCount = 0;
}

TEST_F(EffectPoolTest, EliminationFireOnTheNextPlaceWhileRacing) {
  raceMode = 3;
  CarsInRace = 2;
  // Car 1 holds place 2 with two cars in the race, so the fire must appear at its position.
  cars[1].racePosition = 2;
  startCountdown = 1.0;
  UpdateEffectObjects();
  EXPECT_EQ(busy(), 0);
  // While the countdown is above 0 no fire starts; a negative value means the race is on.
  startCountdown = -1.0;
  UpdateEffectObjects();
  const int fires = busy();
  EXPECT_GE(fires, 2);
  EXPECT_LE(fires, 3);
  EXPECT_EQ(EffectRecords[0].w[9], 7);
  EXPECT_EQ(EffectRecords[0].w[1], TruncInt(cars[1].x * 1024));
  // Empties the pool so that the last count shows only what the next pass adds, which is nothing
  // for an exploded car.
  std::memset(EffectRecords, 0, sizeof EffectRecords);
  cars[1].exploded = 1;
  UpdateEffectObjects();
  EXPECT_EQ(busy(), 0);
}

TEST_F(EffectPoolTest, AFailedMoveIsLoggedAndTheEffectGoesOn) {
  struct Case {
    int32_t type;
    const char* text;
  };
  // Type 4 reports its failure with the same text as type 1.
  const Case cases[] = {{1, "FEL VID QU_MOVEOBJECT TRAN SPRITE\n"},   {2, "FEL VID QU_MOVEOBJECT HANDLE PLOT\n"},
                        {8, "FEL VID QU_MOVEOBJECT SUPER PLOT\n"},    {5, "FEL VID QU_MOVEOBJECT FLYING PARTS\n"},
                        {6, "FEL VID QU_MOVEOBJECT LIGHTENING\n"},    {9, "FEL VID QU_MOVEOBJECT WATER SPLASH\n"},
                        {4, "FEL VID QU_MOVEOBJECT TRAN SPRITE\n"}};
  for (const Case& c : cases) {
    std::memset(EffectRecords, 0, sizeof EffectRecords);
    // Clearing the records does not hide the objects, so any left placed by the previous case are
    // hidden here.
    for (auto& h : fxHandles)
      if (h.placed) QU_HIDEOBJECT(&h);
    req(c.type);
    // A long life keeps the bolt from ending before its failed move is checked.
    if (c.type == 6) EffectRequest[6] = 1000;
    ASSERT_EQ(SpawnEffectObject(EffectRequest), 0);
    UpdateEffectObjects();
    ASSERT_EQ(fxHandles[0].placed, 1);
    // Far enough out for the move to fail, yet 921,600,000 still fits in 32 bits. The first update
    // has to place the object normally before this position is written.
    const int32_t far = 900000 * 1024;
    if (c.type == 9)
      EffectRecords[0].w[15] = far;
    else
      EffectRecords[0].w[1] = far, EffectRecords[0].w[4] = 0;
    const std::string log = logOf([] { UpdateEffectObjects(); });
    EXPECT_NE(log.find(c.text), std::string::npos) << c.type << ": " << log;
    EXPECT_EQ(EffectRecords[0].w[0], c.type);
  }
}

TEST_F(EffectPoolTest, FrameListsClampAndTheSplashIsTheGappedTail) {
  EXPECT_EQ(FrameLists[FRAMES_UPPER_CELLS].count, 9);
  EXPECT_EQ(FrameAt(UpperCellFrames, 8 * 1024).left, 192);
  EXPECT_EQ(FrameAt(UpperCellFrames, 8 * 1024).top, 64);
  EXPECT_EQ(FrameClampCount, 0);
  // Nine frames end at index 8, so index 9 gives the last frame again and adds one to the clamp
  // count.
  EXPECT_EQ(FrameAt(UpperCellFrames, 9 * 1024).top, 64);
  EXPECT_EQ(FrameClampCount, 1);
  const FrameRect& s0 = FrameAt(SplashFrames, 0);
  EXPECT_EQ((std::vector<int>{s0.left, s0.top, s0.right, s0.bottom}), (std::vector<int>{65, 65, 127, 127}));
  const FrameRect& s10 = FrameAt(SplashFrames, 10 * 1024);
  EXPECT_EQ((std::vector<int>{s10.left, s10.top, s10.right, s10.bottom}), (std::vector<int>{193, 193, 255, 255}));
  EXPECT_EQ(FrameAt(FrameListWord(FRAMES_GAPPED_CELLS, 4), 0).top, 65);
  EXPECT_EQ(FrameAt(SmallCellFrames + 8, 0).left, 33);
  EXPECT_EQ(FrameAt(SingleCellFrame, 0).top, 148);
  EXPECT_EQ(FrameAt(99 * 256, 0).left, 0);  // no such list
  // Only the unknown list raised the count from 1 to 2; the lookups between were all in range.
  EXPECT_EQ(FrameClampCount, 2);
}

}  // namespace
