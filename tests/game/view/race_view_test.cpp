// The race picture: viewports, cameras, TV phase, iris, chase cameras, car objects, positioned
// sound and the heads-up display's state, on the headless 3D card.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/msh.h"
#include "datakit/palette.h"
#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_start.h"
#include "game/sim/car_models.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/display.h"
#include "tests/support/guards.h"
#include "tests/support/log_guard.h"

namespace {
// A recording end-of-race bookkeeping in place of the race frame's real one.
int g_raceResultsCalls = 0;
// Stands in for the results hook that SetUp installs in raceFrameHooks. It does nothing but count,
// so a test can tell one call from several.
void countRaceResults() { ++g_raceResultsCalls; }

// Base fixture for the race picture. The game code reaches its records through global pointers, so
// the vectors and arrays here own the storage and the globals only borrow it. They must outlive
// each call into the view, and a vector that is resized needs its pointer set again.
class RaceView : public ::testing::Test {
 protected:
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  std::vector<CameraRecord> cameras;
  PlayerRecord players[PLAYER_ROWS] = {};
  std::vector<SectionRow> sections;
  std::vector<PlacementTypeRow> types;
  std::vector<ObjectHandle> nameHandles;
  HudMessage hud[HUD_MESSAGES] = {};

  // Builds a known state in a fixed order: the state structs are reset first, because the later
  // steps write single values into them. The display is then opened, followed by mode, palette,
  // world and grid. Cars are left out; a test that needs them calls race() itself.
  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    raceClockState = RaceClockState{};
    viewState = ViewState{};
    gameState = GameState{};
    worldBuildState = WorldBuildState{};
    carModelsState = CarModelsState{};
    GlideConfig cfg = glideDefaultConfig();
    // The virtual call reaches an override because gtest runs SetUp after the whole fixture has
    // been constructed. The choice has to be in the config before the display opens.
    cfg.lfbLockFails = lockFails();
    ASSERT_TRUE(qxtest::openDisplay(cfg));
    gfxSetMode();
    const std::vector<uint8_t> pal = datakit::paletteBytes(datakit::demoPalette());
    gfxSetPalette(pal.data());
    ASSERT_NE(worldInit(), nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, 1500), 0);
    screenWidth = 640, screenHeight = 480;
    BuildLightConeMask();  // the engine's exit frees it
    irisCloseCountdown = 100;
    // A startCountdown of -1.0 means the start is over and the race is running. Tests of the start
    // sequence set 0 or a positive value instead.
    startCountdown = -1.0, raceClockTicks = 1000, frameTicks = 1.0;
    g_raceResultsCalls = 0;
    raceFrameHooks.RaceResults = countRaceResults;
    PlayerRecords = players;
    HudMessages = hud;
    // The default road has marker 0 in each section and -1 for no alternative marker. As the type
    // rows are all zero too, a section yields group 0, no slope and no sign until a test changes
    // it.
    sections.assign(MAX_SECTIONS, SectionRow{0, 0.0, -1, 0.0});
    types.assign(8, PlacementTypeRow{0, 0, 0});
    SectionTable = sections.data();
    PlacementTypeFields = types.data();
    placementCount = 8;
    SectionsPerLap = 100;
  }
  // Undoes SetUp. The hooks and states are reset and the record pointers cleared because they
  // refer to storage that dies with the fixture. The world goes before the engine, and the display
  // is closed last.
  void TearDown() override {
    raceFrameHooks = RaceFrameHooks{};
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    worldBuildState = WorldBuildState{};
    carModelsState = CarModelsState{};
    CameraRecords = nullptr;
    HudMessages = nullptr;
    worldFree();
    engineExit();
    gfxClose();
  }
  // Lets a derived fixture open the card with frame buffer locks that fail.
  virtual bool lockFails() const { return false; }

  // Creates n cars with bodies and cameras and points the globals at them. It may be called again
  // within a test: assign can move the storage, so the pointers are set after it. Players and
  // sections keep their values.
  void race(int n) {
    cars.assign(size_t(n), CarRecord{});
    bodies.assign(size_t(n), BodyRecord{});
    cameras.assign(size_t(n), CameraRecord{});
    for (int i = 0; i < n; ++i) {
      cars[size_t(i)].x = 25000 + 100 * i, cars[size_t(i)].z = 25000;
      cars[size_t(i)].racePosition = i + 1;
      cameras[size_t(i)] = CameraRecord{};
      cameras[size_t(i)].xScale = cameras[size_t(i)].yScale = 425;
      cameras[size_t(i)].nearDistance = 10.0;
      cameras[size_t(i)].desiredHeight = 400;
      cameras[size_t(i)].distance = 400;
      // Each camera gets values scaled or offset by its car index, so a test can read from the
      // world camera whose record was used. Car 0 gives forward x 1000 and view heading 100, car 1
      // gives 2000 and 101.
      cameras[size_t(i)].forwardX = 1000.0 * (i + 1), cameras[size_t(i)].forwardZ = 2000.0 * (i + 1);
      cameras[size_t(i)].lookBackX = -1.0 * (i + 1), cameras[size_t(i)].lookBackZ = -2.0 * (i + 1);
      cameras[size_t(i)].height = 300 + i, cameras[size_t(i)].viewHeading = 100 + i;
      cameras[size_t(i)].lookBackViewHeading = 200 + i;
      cameras[size_t(i)].pitchBase = 420, cameras[size_t(i)].pitchTerm = 30, cameras[size_t(i)].crashPitch = 1;
    }
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    CameraRecords = cameras.data();
    carCount = n;
    CarsInRace = n;
    nameHandles.assign(size_t(n + 2), ObjectHandle{});
    CarNameHandles = nameHandles.data();
  }
  // Fills one placement type row and returns its index, so the call can be assigned straight to a
  // section's marker. The marker must be below 8, the number of rows SetUp makes, and reusing one
  // overwrites what it held.
  int32_t group(int32_t marker, int32_t g, int32_t slope = 0, int32_t sign = 0) {
    types[size_t(marker)] = PlacementTypeRow{uint32_t(g), uint32_t(slope), uint32_t(sign)};
    return marker;
  }
  // Reads one 16-bit pixel of the back buffer. Rows are stepped by the buffer's own pitch, which
  // need not be 640.
  static uint16_t back(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }
  // Paints the visible 640 by 480 area with one colour so that later black or cleared pixels stand
  // out. It needs a working lock; with the failing one the assertion ends this helper before any
  // pixel is written.
  static void fillBack(uint16_t c) {
    LockBackBuffer();
    ASSERT_NE(lfbWritePtr, nullptr);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) lfbWritePtr[y * lfbPitch + x] = c;
    UnlockFrameBuffer();
  }
};

// ---------------------------------------------------------------- viewports
TEST_F(RaceView, ViewportsBySizeFullAndSplit) {
  race(2);
  struct Case {
    int size, split;
    int32_t r0[4], r1[4];
  };
  // The split rows follow from the full-screen ones by halving x. For size 3, 160 and 480 become
  // 80 and 240: viewport 1 ends one column earlier at 239, and viewport 0 is moved right by 320
  // and starts one column later, at 401 to 560.
  for (const Case& c : {Case{0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
                        Case{1, 0, {64, 0, 576, 480}, {64, 0, 576, 480}},
                        Case{2, 0, {128, 0, 512, 480}, {128, 0, 512, 480}},
                        Case{3, 0, {160, 41, 480, 439}, {160, 41, 480, 439}},
                        // Split: viewport 0 on the right; columns 319 and 320 belong to neither.
                        Case{0, 1, {321, 0, 640, 480}, {0, 0, 319, 480}},
                        Case{3, 1, {401, 41, 560, 439}, {80, 41, 239, 439}}}) {
    viewSize = c.size;
    raceSplitScreen = c.split;
    SetupViewports();
    EXPECT_EQ(std::vector<int32_t>(players[0].viewport, players[0].viewport + 4), std::vector<int32_t>(c.r0, c.r0 + 4))
        << c.size << " " << c.split;
    EXPECT_EQ(std::vector<int32_t>(players[1].viewport, players[1].viewport + 4), std::vector<int32_t>(c.r1, c.r1 + 4))
        << c.size << " " << c.split;
    // 131070 is 2 * 65535 and 157284 is 2.4 * 65535. The sprite scales stay the same for each view
    // size, split or not.
    EXPECT_EQ(SpriteScaleX, 131070);
    EXPECT_EQ(SpriteScaleY, 157284);
  }
}

TEST_F(RaceView, DisplayModeSetsTheRaceScalesAndClearsBothBuffers) {
  race(3);
  fillBack(0x1234);
  std::memset(overlayBuffer, 7, sizeof overlayBuffer);
  EXPECT_EQ(SetRaceGraphicsMode(), 0);
  for (const CameraRecord& c : cameras) {
    EXPECT_EQ(c.xScale, 425);
    EXPECT_EQ(c.yScale, 425);
    EXPECT_EQ(c.nearDistance, 10.0);
  }
  // The clear colour is palette entry 0 converted to 16 bits, so the comparison is with the
  // converted entry and not with a plain 0.
  EXPECT_EQ(back(5, 5), PaletteRgb565[0]);
  EXPECT_EQ(glideFrontBuffer()[5], PaletteRgb565[0]);
  EXPECT_EQ(overlayBuffer[1234], 0);
}

// ---------------------------------------------------------------- cameras
TEST_F(RaceView, CamerasIntoTheWorldCamera) {
  race(2);
  SetupViewports();
  // A reference to the live engine camera: after each frame it shows the camera of the viewport
  // drawn last, which matters once the screen is split.
  WorldCamera& w = *worldCamera;
  // Chase camera.
  DrawRaceFrame(1.0);
  EXPECT_EQ(w.x, 1000);
  EXPECT_EQ(w.z, 2000);
  EXPECT_EQ(w.y, 300);
  EXPECT_EQ(w.yaw, 100);
  // The sum of the three pitch parts race() sets: 420 + 30 + 1. Their different sizes show which
  // one is absent if the sum is wrong.
  EXPECT_EQ(w.pitch, 451);
  EXPECT_EQ(w.centreX, 320);
  EXPECT_EQ(w.xScale, 425);
  EXPECT_EQ(w.nearDistance, 10);
  // Look-back.
  cars[0].lookBack = 1;
  DrawRaceFrame(1.0);
  EXPECT_EQ(w.x, -1);
  EXPECT_EQ(w.yaw, 200);
  // In-car.
  CheatFlags[5] = 1;
  // The yaw is 900 - heading * 1800 / pi, so a quarter turn gives 900 - 900 = 0. The look-back
  // flag is still set from the step before and does not turn the in-car view.
  cars[0].heading = kPi / 2;
  cars[0].y = 50;
  DrawRaceFrame(1.0);
  EXPECT_NEAR(w.x, 25000, 1e-6);
  EXPECT_NEAR(w.z, 25000 - 150, 1e-6);
  EXPECT_EQ(w.y, 150);
  EXPECT_EQ(w.pitch, 150);
  EXPECT_NEAR(w.yaw, 0, 1e-9);
  // Both switches go back before the split part, because either would replace the forward chase
  // camera that the next checks expect.
  CheatFlags[5] = 0;
  cars[0].lookBack = 0;
  // Split: the second viewport draws last, centred on the left half.
  raceSplitScreen = 1;
  SetupViewports();
  DrawRaceFrame(1.0);
  EXPECT_EQ(w.x, 2000);
  EXPECT_EQ(w.centreX, 160);
  // A split race whose second car does not exist draws viewport 0 only, at 480.
  race(1);
  DrawRaceFrame(1.0);
  EXPECT_EQ(w.centreX, 480);
  EXPECT_EQ(w.x, 1000);
}

TEST_F(RaceView, TvCameraAfterTheFinish) {
  race(2);
  SetupViewports();
  cars[0].out = 1;
  // At 120 the TV phase is running, and an out car's own camera gives way to the track's camera
  // chosen by tvCameraIndex.
  afterFinishTimer = 120;
  tvCameraIndex = 1;
  raceTrack = 0;
  raceClockTicks = 0;
  DrawRaceFrame(1.0);
  WorldCamera& w = *worldCamera;
  EXPECT_FLOAT_EQ(float(w.x), 25496);
  EXPECT_FLOAT_EQ(float(w.y), 685);
  // 1800 / pi turns radians into tenths of a degree. The angle is written as a float and then
  // widened because the rounding of 0.74f, multiplied by about 573, is far larger than the 1e-9
  // tolerance.
  EXPECT_NEAR(w.pitch, double(0.74f) * 1800 / kPi, 1e-9);
  EXPECT_NEAR(w.yaw, double(4.67f) * 1800 / kPi, 1e-9);
  EXPECT_EQ(worldGroupFilter, 0);
  // Camera 3 follows the leader from its look-back camera.
  tvCameraIndex = 3;
  // Set by hand so that the switch delay in PickTvCameraTarget does not hold the view on car 0.
  // The expected -2 and 201 are car 1's look-back values from race().
  viewedCar = 1;
  DrawRaceFrame(1.0);
  EXPECT_EQ(w.x, -2);
  EXPECT_EQ(w.yaw, 201);
  // Nobody left: camera 0 of the track, viewedCar 0.
  cars[1].out = 1;
  DrawRaceFrame(1.0);
  EXPECT_EQ(tvCameraIndex, 0);
  EXPECT_EQ(viewedCar, 0);
  EXPECT_FLOAT_EQ(float(w.x), 27271);
}

TEST_F(RaceView, GatherSquareAndGroupFilter) {
  race(1);
  SetupViewports();
  struct Case {
    int track, section, square;
  };
  // The cases sit on the edges of the ranges: on track 0 section 45 still gives 30 and 46 gives 0.
  // The sign counts as well, since on track 1 section -114 gives 30 but 114 gives 0.
  for (const Case& c : {Case{0, 37, 30}, Case{0, 45, 30}, Case{0, 46, 0}, Case{0, 125, 35}, Case{1, -114, 30},
                        Case{1, 114, 0}, Case{3, 1, 25}, Case{3, 196, 30}, Case{4, 13, 35}, Case{5, 69, 30},
                        Case{5, 70, 0}}) {
    raceTrack = c.track;
    // 99 is not an expected result, so a frame that leaves the field alone fails the check.
    worldCamera->gatherSquare = 99;
    cars[0].section = c.section;
    DrawRaceFrame(1.0);
    EXPECT_EQ(worldCamera->gatherSquare, c.square) << c.track << " " << c.section;
  }
  // Tracks 2 and 6 keep what world construction set.
  for (int track : {2, 6}) {
    raceTrack = track;
    worldCamera->gatherSquare = 25;
    cars[0].section = 40;
    DrawRaceFrame(1.0);
    EXPECT_EQ(worldCamera->gatherSquare, 25);
  }
  // The group of the marker, the alternative marker for negative sections.
  sections[12].marker = group(3, 5);
  sections[12].alternativeMarker = group(4, 6);
  cars[0].section = 12;
  DrawRaceFrame(1.0);
  EXPECT_EQ(worldGroupFilter, 5);
  cars[0].section = -12;
  DrawRaceFrame(1.0);
  EXPECT_EQ(worldGroupFilter, 6);
  // No section, or a missing alternative: group 0.
  for (int32_t s : {SECTION_NONE, -13, -MAX_SECTIONS, 99999}) {
    // Row 13 exists but has no alternative marker. MAX_SECTIONS and 99999 lie past the table's
    // last row, so the lookup has to reject them before it reads.
    cars[0].section = s;
    DrawRaceFrame(1.0);
    EXPECT_EQ(worldGroupFilter, 0) << s;
  }
  // The TV phase shows every group.
  cars[0].section = 12;
  cars[0].out = 1;
  // Section 12 would give group 5, as checked above, so the 0 expected here can only come from the
  // TV phase.
  afterFinishTimer = 130;
  DrawRaceFrame(1.0);
  EXPECT_EQ(worldGroupFilter, 0);
}

// ---------------------------------------------------------------- TV pick
TEST_F(RaceView, TvPickLeaderTiesAndSwitchDelay) {
  race(4);
  cars[0].out = 1;
  // Car 0 is out, so its position 1 does not count. Cars 2 and 3 share position 2 and lead car 1,
  // which makes 2 the expected pick.
  cars[1].racePosition = 3, cars[2].racePosition = 2, cars[3].racePosition = 2;
  viewedCar = 0;
  // The leader; a tie keeps the lower index. The switch waits for 21 differing frames.
  for (int i = 1; i <= 20; ++i) {
    // The return value names the candidate at once, while viewedCar lags behind. Calls that differ
    // are counted in tvSwitchCounter; the 21st moves viewedCar, and the counter is back at 0 when
    // the two agree.
    EXPECT_EQ(PickTvCameraTarget(), 2);
    EXPECT_EQ(viewedCar, 0) << i;
  }
  EXPECT_EQ(PickTvCameraTarget(), 2);
  EXPECT_EQ(viewedCar, 2);
  EXPECT_EQ(PickTvCameraTarget(), 2);
  EXPECT_EQ(tvSwitchCounter, 0);
  // Pursue: the last car.
  raceMode = 3;
  // The expected pick is index 3, the highest index, while car 1 holds the largest racePosition.
  EXPECT_EQ(PickTvCameraTarget(), 3);
  // None eligible: car count + 1, viewedCar kept.
  for (CarRecord& c : cars) c.out = 1;
  // 4 + 1 = 5 is past the last car index, so the result means nobody and must not be used to index
  // the car records.
  EXPECT_EQ(PickTvCameraTarget(), 5);
  EXPECT_EQ(viewedCar, 2);
}

TEST_F(RaceView, FinishCountersAndBannerTimers) {
  race(1);  // a one-car race: car 1 must not be touched (the sanitizer sees it)
  SetupViewports();
  cars[0].out = 1;
  afterFinishTimer = 0;
  finishBannerTimer[0] = 0;
  // One below the stop value, so the first frames reach it and the rest prove that the timer holds
  // at 120.
  finishBannerTimer[1] = 119;
  // 130 frames of 1.5 ticks are 195 ticks, more than each limit checked below. Even a counter that
  // moves by one per frame has time to reach 120.
  for (int i = 0; i < 130; ++i) DrawRaceFrame(1.5);
  EXPECT_EQ(cars[0].finishCounter, 25);
  EXPECT_EQ(finishBannerTimer[0], 120);
  EXPECT_EQ(finishBannerTimer[1], 120);
  EXPECT_GE(afterFinishTimer, 120.0);
}

// The overlay is filled with 9 first, so the zeros found afterwards must come from the paused
// frame itself. The timers start at values between their ends, where a movement either way would
// show.
TEST_F(RaceView, PausedFrameClearsTheOverlayAndMovesNoTimer) {
  race(1);
  SetupViewports();
  std::memset(overlayBuffer, 9, sizeof overlayBuffer);
  racePaused = 1;
  cars[0].out = 1;
  afterFinishTimer = 10;
  finishBannerTimer[0] = 5;
  DrawRaceFrame(0.0);
  EXPECT_EQ(afterFinishTimer, 10.0);
  EXPECT_EQ(finishBannerTimer[0], 5);
  // A step of 997 on rows of 640 moves the sampled column from row to row, so the check spreads
  // over the whole overlay without reading each byte.
  for (size_t i = 0; i < sizeof overlayBuffer; i += 997) ASSERT_EQ(overlayBuffer[i], 0) << i;
}

TEST_F(RaceView, SplitGapAndInCarFill) {
  race(2);
  raceSplitScreen = 1;
  SetupViewports();
  CheatFlags[5] = 1;
  DrawRaceFrame(1.0);
  // Overlay offsets are y * 640 + x. Row 100 is sampled once inside each half and at columns 319
  // and 320, the gap between the viewports, which the fill must leave at 0.
  EXPECT_EQ(overlayBuffer[100 * 640 + 400], TrackFillColours[0]);
  EXPECT_EQ(overlayBuffer[100 * 640 + 100], TrackFillColours[0]);
  EXPECT_EQ(overlayBuffer[100 * 640 + 319], 0);
  EXPECT_EQ(overlayBuffer[100 * 640 + 320], 0);
}

// ---------------------------------------------------------------- iris
TEST_F(RaceView, IrisRows) {
  struct Case {
    int n;
    bool corner, row0End, centre;  // blackened?
  };
  for (const Case& c : {Case{0, true, true, true}, Case{-5, true, true, true}, Case{49, true, true, false},
                        Case{50, false, false, false}, Case{80, false, false, false}}) {
    // Repainted for each case, otherwise black from an earlier and smaller iris would remain and
    // hide a difference.
    fillBack(0x1234);
    DrawIrisWipe(c.n);
    EXPECT_EQ(back(0, 0) == 0, c.corner) << c.n;
    EXPECT_EQ(back(639, 0) == 0, c.row0End) << c.n;
    EXPECT_EQ(back(320, 240) == 0, c.centre) << c.n;
    if (c.n == 49) {
      // The clear part of row 0 starts at 320 - 309 = 11, and black begins again at 320 + 309 =
      // 629. By row 100 the opening is wide enough to reach column 0.
      EXPECT_EQ(back(10, 0), 0);  // row 0's half width is 309
      EXPECT_EQ(back(11, 0), 0x1234);
      EXPECT_EQ(back(628, 0), 0x1234);
      EXPECT_EQ(back(629, 0), 0);
      EXPECT_EQ(back(0, 100), 0x1234);
    }
  }
}

// The same fixture on a card whose frame buffer lock fails, for code that has to cope with a null
// write pointer.
class RaceViewNoLock : public RaceView {
  bool lockFails() const override { return true; }
};
TEST_F(RaceViewNoLock, IrisWithAFailedLockWritesNothing) {
  // fillBack needs the lock, so the back buffer gets its colour from the card's own clear instead.
  grBufferClear(0x00FFFFFF, 0, 0);
  const uint16_t before = back(0, 0);
  ASSERT_NE(before, 0);
  // With a working lock a value of 0 blackens the whole picture, so an unchanged corner pixel
  // proves that nothing was written.
  DrawIrisWipe(0);
  EXPECT_EQ(lfbWritePtr, nullptr);
  EXPECT_EQ(back(0, 0), before);
}

TEST_F(RaceView, ClosingIrisEndsTheRaceOnce) {
  race(1);
  SetupViewports();
  leaveRequested = 1;
  // Frames of 2.0 ticks take the countdown from 3 to 1, which is still open, and then below zero,
  // which ends the race. The third frame checks that the end is not reported again.
  irisCloseCountdown = 3;
  DrawRaceFrame(2.0);
  EXPECT_EQ(raceEndRequest, 0);
  DrawRaceFrame(2.0);
  DrawRaceFrame(2.0);
  EXPECT_EQ(raceEndRequest, 2);
  EXPECT_EQ(g_raceResultsCalls, 1);
}

// ---------------------------------------------------------------- chase camera
class ChaseCamera : public RaceView {
 protected:
  CameraRecord& cam() { return cameras[0]; }
  // Runs one camera update for car 0. UpdateChaseCamera takes its car from the global currentCar,
  // so that has to be set before the call.
  void step() {
    currentCar = 0;
    UpdateChaseCamera();
  }
};

TEST_F(ChaseCamera, HeadingAcrossTheSeam) {
  race(1);
  cam().heading = 6.2;
  cars[0].heading = 0.1;
  step();
  // d = 6.1 - 2 pi: the camera turns forward through 0.
  EXPECT_NEAR(cam().heading, 6.2 - (6.1 - 2 * kPi) / 8, 1e-12);
  // An eighth of the gap goes with each step, so of the first 0.183 radians only about 0.01 should
  // remain. The heading has then passed 2 pi and started again from 0, close to the car's 0.1.
  for (int i = 0; i < 20; ++i) step();
  EXPECT_LT(cam().heading, 0.2);
  EXPECT_GT(cam().heading, 0.0);
  EXPECT_GE(cam().viewHeading, 0);
  EXPECT_LE(cam().viewHeading, 3599);
  EXPECT_NEAR(cam().viewHeading, 900 - cam().heading * 1800 / kPi, 1e-9);
}

TEST_F(ChaseCamera, EasingDivisorHeightFloorAndDistance) {
  race(1);
  cars[0].section = SECTION_NONE;  // no road to align with
  cars[0].y = 0;
  cam().height = 1400;
  cam().pitchTerm = 450;
  // The start countdown chooses the easing divisor: 25 while it is at 0, and 10 once it is -1.0.
  // The first step goes from 1400 to 1360, the second from 1360 to 1264.
  startCountdown = 0;
  step();
  // Height: (400 - 1400) / 25 with the road across (no section: a = 0).
  EXPECT_NEAR(cam().height, 1400 - 1000.0 / 25, 1e-9);
  startCountdown = -1.0;
  const double h = cam().height;
  step();
  EXPECT_NEAR(cam().height, h + (400 - h) / 10, 1e-9);
  // Easing alone would give 100 + (400 - 100) / 10 = 130, so the expected 200 is the floor.
  cam().height = 100;
  step();
  EXPECT_EQ(cam().height, 200);
  cam().distance = 0;
  step();
  EXPECT_EQ(cam().distance, 40);
}

TEST_F(ChaseCamera, SlopeCodes) {
  race(1);
  cars[0].section = 7;
  cars[0].speedKmh = 30;
  struct Case {
    int code;
    double after;  // ramp after one step from 0
  };
  // Codes 1 to 10 ramp down and 11 to 20 ramp up, by 10 in a step, while 0 and 21 do nothing. The
  // cases are the ends of those ranges.
  for (const Case& c : {Case{0, 0}, Case{1, -10}, Case{10, -10}, Case{11, 10}, Case{20, 10}, Case{21, 0}}) {
    sections[7].marker = group(2, 0, c.code);
    // The ramp carries over from step to step, so each case has to start it from 0.
    cam().slopeRamp = 0;
    step();
    EXPECT_EQ(cam().slopeRamp, c.after) << c.code;
  }
}

TEST_F(ChaseCamera, AnOutCarsCameraStandsUnlessOnAutopilot) {
  race(1);
  cars[0].out = 1;
  // The car is moved away so that a following camera would have to change. Without this an
  // unchanged forwardX would prove nothing.
  cars[0].x = 30000;
  const double fx = cam().forwardX;
  step();
  EXPECT_EQ(cam().forwardX, fx);
  cars[0].autopilot = 1;
  step();
  EXPECT_NE(cam().forwardX, fx);
}

// ---------------------------------------------------------------- car objects
class CarObjects : public RaceView {
 protected:
  std::vector<uint32_t> wheelSource, shadow;
  std::vector<ObjectHandle> bodyH, wheelH, shadowH, extraH;
  // A vector cannot manage bare array elements with assign, so the mesh set is wrapped in a
  // struct. The static_assert in build() keeps the wrapper the same size as the set, which the
  // cast to WheelMeshSet relies on.
  struct WheelSet { WheelMeshSet w; };
  std::vector<WheelSet> wheelMeshes;
  std::vector<std::array<Mesh, SHADOW_MESH_WORDS>> shadowMeshes;
  // Creates n cars with wheel, shadow and object storage and points the globals at it. It calls
  // race() first because the name handles are sized there. The vectors must not be resized
  // afterwards, as the globals hold their addresses.
  void build(int n) {
    race(n);
    datakit::MshMesh w;
    w.vertex(10, 5, 0);
    w.vertex(0, 7, 20);
    std::vector<uint8_t> b = w.bytes();
    // The mesh bytes are copied into 32-bit words, with the size rounded up so that a last partial
    // word still has room.
    wheelSource.assign((b.size() + 3) / 4, 0);
    std::memcpy(wheelSource.data(), b.data(), b.size());
    for (int m = 0; m < CAR_MODELS; ++m)
      for (int k = 0; k < CAR_WHEELS; ++k) {
        WheelSourceMesh[m][k] = wheelSource.data();
        // The offsets differ for each wheel and each axis, 100 and 10 for wheel 0 up to 400 and 40
        // for wheel 3, so a mixed-up wheel or axis gives a wrong number.
        WheelOffsetX[m][k] = 100 * (k + 1);
        WheelOffsetZ[m][k] = 10 * (k + 1);
      }
    wheelMeshes.assign(size_t(n), WheelSet{});
    // Each wheel gets its own copy, because placing a car writes turned vertices into it while the
    // source mesh has to stay as it was.
    for (auto& set : wheelMeshes)
      for (auto& mesh : set.w) std::memcpy(mesh, wheelSource.data(), wheelSource.size() * 4);
    static_assert(sizeof(WheelSet) == sizeof(WheelMeshSet));
    CarWheelMeshes = reinterpret_cast<WheelMeshSet*>(wheelMeshes.data());
    shadowMeshes.assign(size_t(n), {});
    for (auto& s : shadowMeshes) s[0] = 4;
    CarShadowMeshes = reinterpret_cast<Mesh(*)[SHADOW_MESH_WORDS]>(shadowMeshes.data());
    bodyH.assign(size_t(n), ObjectHandle{});
    wheelH.assign(size_t(4 * n), ObjectHandle{});
    shadowH.assign(size_t(n), ObjectHandle{});
    extraH.assign(size_t(n), ObjectHandle{});
    for (auto* v : {&bodyH, &wheelH, &shadowH, &extraH, &nameHandles})
      for (ObjectHandle& h : *v) {
        // One mesh serves for bodies, wheels, shadows, extras and name tags alike; these tests
        // look at where the objects are and not at their shape.
        ASSERT_EQ(QU_CREATEOBJECT(&h, wheelSource.data(), 0, 0, 0, -1, 0), 0);
        h.x = h.z = 25000;
      }
    CarBodyHandles = bodyH.data(), CarWheelHandles = wheelH.data(), CarShadowHandles = shadowH.data();
    CarExtraHandles = extraH.data();
  }
  // Vertices are three integers each, so index 0 starts the first vertex (10, 5, 0) and index 3
  // the second (0, 7, 20).
  const int32_t* wheel(int car, int w) { return meshVertices(wheelMeshes[size_t(car)].w[w]); }
};

TEST_F(CarObjects, SteeredFrontWheelsAndFlatWheelsWhileSquashed) {
  build(1);
  cars[0].steeringAngle = 90;
  PlaceCarObjects(0);
  // Wheel 0, vertex (10, 5, 0) turned a quarter: x' = -0 + 100, z' = 10 + 10.
  EXPECT_EQ(wheel(0, 0)[0], 100);
  EXPECT_EQ(wheel(0, 0)[1], 5);
  EXPECT_EQ(wheel(0, 0)[2], 20);
  EXPECT_EQ(wheel(0, 1)[3], 200 - 20 + 0);  // (0, 7, 20): x' = -20 + 200
  EXPECT_EQ(wheel(0, 2)[0], 10);             // rear wheels keep their mesh
  // The steering angle is still 90, but the flat pose replaces it on all four wheels. A vertex's
  // height moves into z and its y becomes 0: for wheel 0, x = 10 + 100 = 110 and z = 5 + 1.5 * 10
  // = 20.
  cars[0].squashTimer = 5;
  PlaceCarObjects(0);
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(wheel(0, w)[0], 10 + 100 * (w + 1)) << w;
    EXPECT_EQ(wheel(0, w)[1], 0) << w;
    EXPECT_EQ(wheel(0, w)[2], int32_t(5 + 1.5 * 10 * (w + 1))) << w;
  }
}

TEST_F(CarObjects, ShadowOrderThrowAndClamps) {
  build(1);
  for (int k = 0; k < 4; ++k) cars[0].probeLong[k] = 10 * (k + 1), cars[0].probeLat[k] = 100 * (k + 1);
  cars[0].x = 20000, cars[0].z = 30000, cars[0].y = 150, cars[0].groundHeight = 100;
  PlaceCarObjects(0);
  const int32_t* v = meshVertices(shadowMeshes[0].data());
  // The corners take the probes in the order 2, 3, 1, 0. The long value is used as it is, while
  // the lateral one grows by 1.2: probe 2 gives 30 and 300 * 1.2 = 360.
  EXPECT_EQ((std::vector<int32_t>{v[0], v[2], v[3], v[5], v[6], v[8], v[9], v[11]}),
            (std::vector<int32_t>{30, 360, 40, 480, 20, 240, 10, 120}));
  // The car is 150 - 100 = 50 above the ground, and the shadow is thrown by that amount in both x
  // and z. It lies 2 above the ground height.
  EXPECT_EQ(shadowH[0].x, 20050);
  EXPECT_EQ(shadowH[0].y, 102);
  EXPECT_EQ(shadowH[0].z, 30050);
  cars[0].x = 60000, cars[0].z = -10;
  cars[0].groundHeight = 3000, cars[0].y = 3000;
  PlaceCarObjects(0);
  EXPECT_EQ(shadowH[0].x, 0);  // y out of range clears x
  EXPECT_EQ(shadowH[0].z, 28000);
}

TEST_F(CarObjects, FrozenObjectsAndNameTags) {
  build(3);
  players[1].kind = 2;
  players[2].kind = 1;
  cars[1].x = 25100;
  CheatFlags[4] = 1;
  // Read from the engine's own object and not from the handle, so the check sees whether the move
  // really reached the engine.
  const int32_t bx = bodyH[0].object->x;
  cars[0].x = 26000;
  PlaceCarObjects(0);
  EXPECT_EQ(bodyH[0].object->x, bx);           // flag 4: the body is not moved
  EXPECT_EQ(wheelH[0].object->x, 26000);       // the wheels are
  CheatFlags[4] = 0;
  for (int i = 0; i < 3; ++i) PlaceCarObjects(i);
  // Only the player of kind 2 gets a placed tag; kind 1 and the untouched kind 0 do not.
  EXPECT_EQ(nameHandles[1].placed, 1);
  EXPECT_EQ(nameHandles[0].placed, 0);
  EXPECT_EQ(nameHandles[2].placed, 0);
}

TEST_F(CarObjects, ARefusedMoveLogsItsLine) {
  build(1);
  cars[0].x = -100;  // off the grid: the engine refuses the move
  std::string out;
  {
    qxtest::Captured captured(qxtest::Captured::Stdout);
    qxtest::LogGuard keepLog;
    logEnabled = 1, logToConsole = 1, logToFile = 0;
    PlaceCarObjects(0);
    // The log line may still wait in the C library's buffer, so it is flushed before the captured
    // text is read.
    std::fflush(stdout);
    out = captured.text();
  }
  EXPECT_NE(out.find("FEL VID QU_MOVEOBJECT HANDLE CAR\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------- positioned sound
TEST_F(RaceView, SoundGainByDistanceAndListener) {
  race(2);
  cars[0].x = 1000, cars[0].z = 1000;
  cars[1].x = 10000, cars[1].z = 1000;
  EXPECT_EQ(PositionedSoundGain(1000, 1000), 1.0);
  // The gain falls in a straight line over 1875 units: 1 - 937.5 / 1875 = 0.5. Beyond that range
  // it stays at 0 and does not go negative.
  EXPECT_NEAR(PositionedSoundGain(1000 + 937.5, 1000), 0.5, 1e-12);
  EXPECT_EQ(PositionedSoundGain(1000 + 1875, 1000), 0.0);
  EXPECT_EQ(PositionedSoundGain(1000, 1000 + 5000), 0.0);
  // Split: the louder of the two players' cars.
  raceSplitScreen = 1;
  EXPECT_EQ(PositionedSoundGain(10000, 1000), 1.0);
  // With the split collapsed only car 0 listens. It is 9000 units away from the sound, far outside
  // the range.
  splitCollapsed = 1;
  EXPECT_EQ(PositionedSoundGain(10000, 1000), 0.0);
  raceSplitScreen = 0, splitCollapsed = 0;
  // The TV phase with a fixed camera listens at the camera, camera 3 at the followed car.
  cars[0].out = 1;
  afterFinishTimer = 120;
  tvCameraIndex = 2;
  raceTrack = 1;
  EXPECT_EQ(PositionedSoundGain(27824, 23659), 1.0);
  cars[0].autopilot = 1;  // the car drives on: it stays the listener
  EXPECT_EQ(PositionedSoundGain(1000, 1000), 1.0);
  cars[0].autopilot = 0;
  tvCameraIndex = 3;
  viewedCar = 1;
  // Car 1 stands exactly at this point, so full gain shows that the listener moved from the fixed
  // camera to the viewed car.
  EXPECT_EQ(PositionedSoundGain(10000, 1000), 1.0);
  // A stale viewedCar from an earlier race counts as car 0.
  viewedCar = 7;
  EXPECT_EQ(PositionedSoundGain(1000, 1000), 1.0);
  // No cars at all: the origin listens, nothing breaks.
  CarRecords = nullptr;
  carCount = 0;
  EXPECT_EQ(PositionedSoundGain(0, 0), 1.0);
}

// ---------------------------------------------------------------- HUD state
TEST_F(RaceView, GearRollsThroughTheIntermediateFrames) {
  race(1);
  SetupViewports();
  cars[0].gear = 1;
  // The display has four steps for each gear, so 4 is gear 1 at rest and 8 is gear 2. At half a
  // step per frame the roll takes 8 frames, and the last two of the ten must hold still.
  cars[0].displayGear = 4;
  cars[0].gear = 2;
  std::vector<double> seen;
  for (int i = 0; i < 10; ++i) {
    DrawHud(0, 0);
    seen.push_back(cars[0].displayGear);
  }
  EXPECT_EQ(seen.front(), 4.5);
  EXPECT_EQ(seen.back(), 8.0);  // never overshoots
}

TEST_F(RaceView, TurboLampPatterns) {
  race(1);
  SetupViewports();
  struct Case {
    int mode;
    double level;
    std::vector<int32_t> counters;
  };
  // In mode 0 a half-full charge leaves the lamp counter at 0, and a full one counts up frame by
  // frame. Mode 1 and a low charge both switch the counter between 1 and 0 on alternate frames.
  for (const Case& c : {Case{0, 50, {0, 0, 0}}, Case{0, 100, {1, 2, 3}}, Case{1, 50, {1, 0, 1}}, Case{0, 10, {1, 0, 1}}}) {
    cars[0].turboMode = c.mode, cars[0].turboCharge = c.level, cars[0].turboLampCounter = 0;
    std::vector<int32_t> got;
    for (size_t i = 0; i < c.counters.size(); ++i) {
      DrawHud(0, 0);
      got.push_back(cars[0].turboLampCounter);
    }
    EXPECT_EQ(got, c.counters) << c.mode << " " << c.level;
  }
  // Starting at 14 puts the next frame on the wrap: the fifteenth step returns the counter to 0.
  cars[0].turboMode = 0, cars[0].turboCharge = 100, cars[0].turboLampCounter = 14;
  DrawHud(0, 0);
  EXPECT_EQ(cars[0].turboLampCounter, 0);  // a 15-frame blink
}

TEST_F(RaceView, NeedleDownAtZeroAndCappedAt270) {
  race(1);
  SetupViewports();
  cars[0].revs = 0;
  DrawHud(0, 0);
  EXPECT_EQ(cars[0].needleAngle, 0.0);
  cars[0].revs = 1000;
  for (int i = 0; i < 5; ++i) DrawHud(0, 0);
  // The comparison is exact, so the needle has to stop on 270 and not pass it, however many frames
  // follow.
  EXPECT_EQ(cars[0].needleAngle, 270.0);
}

TEST_F(RaceView, RoadSignsBlinkThenStay) {
  race(1);
  SetupViewports();
  sections[3].marker = group(1, 0, 0, 5);
  cars[0].section = 3;
  // More frames than the counter's limit, so the 24 checked next is where it stops and not just
  // where the loop ended.
  for (int i = 0; i < 30; ++i) DrawHud(0, 0);
  EXPECT_EQ(cars[0].roadSignCounter, 24);
  cars[0].section = 4;  // no sign: the counter starts again
  DrawHud(0, 0);
  EXPECT_EQ(cars[0].roadSignCounter, 0);
  // Mirrored tracks swap left and right.
  EXPECT_EQ(RoadSignTable[3][1], 1);
  EXPECT_EQ(RoadSignTable[3][2], 0);
  EXPECT_EQ(RoadSignTable[3][11], 11);
  EXPECT_EQ(RoadSignTable[0][16], 15);
}

TEST_F(RaceView, WrongWayCountsAfterTheTurnAndStopsAtZero) {
  race(1);
  sections[3] = SectionRow{group(1, 0), kPi / 2, -1, 0.0};  // the road runs along heading 0
  cars[0].section = 3;
  cars[0].heading = kPi;
  for (int i = 0; i < 30; ++i) UpdateWrongWay(0, 5.0);
  // 30 calls of 5.0 ticks make 150, yet the counter stands at 120.
  EXPECT_EQ(cars[0].wrongWayCounter, 120);
  cars[0].heading = 0.1;
  // Two steps of 100 are more than the 120 counted, so the second one has to stop at 0 and not at
  // -80.
  UpdateWrongWay(0, 100.0);
  UpdateWrongWay(0, 100.0);
  EXPECT_EQ(cars[0].wrongWayCounter, 0);
  // Outside the table: no count.
  cars[0].section = SECTION_NONE;
  cars[0].heading = kPi;
  UpdateWrongWay(0, 5.0);
  EXPECT_EQ(cars[0].wrongWayCounter, 0);
}

TEST_F(RaceView, StartSoundsOncePerRaceAndFinishSoundPerViewport) {
  race(2);
  raceSplitScreen = 1;
  SetupViewports();
  // Both viewports draw at each time, and 110 comes twice. The light stage is shared between the
  // viewports, so neither the second viewport nor the repeat may advance it and start a sound
  // again.
  for (double t : {60.0, 110.0, 110.0, 160.0}) {
    startCountdown = t;
    DrawHud(0, 0);
    DrawHud(1, 1);
  }
  EXPECT_EQ(hudStartLightStage, 2);
  startCountdown = -1.0;
  raceClockTicks = 10;
  DrawHud(0, 0);
  DrawHud(1, 1);
  EXPECT_EQ(hudStartLightStage, 3);
  // Finish banner and its sound, once per viewport.
  afterFinishTimer = 0;
  for (int i = 0; i < 2; ++i) cars[size_t(i)].out = 1, cars[size_t(i)].finishPlace = i + 1, cars[size_t(i)].finishCounter = 3;
  finishBannerTimer[0] = finishBannerTimer[1] = 0;
  DrawHud(0, 0);
  EXPECT_EQ(hudFinishSound, 1);
  DrawHud(1, 1);
  DrawHud(0, 0);
  // The value is 1 after viewport 0 and 1 + 2 = 3 after viewport 1, one bit for each. Drawing
  // viewport 0 again finds its bit set and changes nothing.
  EXPECT_EQ(hudFinishSound, 3);
}

TEST_F(RaceView, PursueWarnsTheLastCar) {
  race(3);
  SetupViewports();
  raceMode = 3;
  raceLanguage = 0;
  // Position 3 of the 3 cars in the race makes car 0 the last one, which is the condition for the
  // warning.
  cars[0].racePosition = 3;
  DrawHud(0, 0);
  ASSERT_TRUE(hud[0].active);
  EXPECT_STREQ(hud[0].text, "WARNING, YOU'RE LAST!");
  EXPECT_EQ(hud[0].viewport, -1);
}

// The HUD's texts, read back from an 8-bit screen through a font whose glyphs are one pixel of
// their own character code.
class HudText : public RaceView {
 protected:
  std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 480);
  int32_t direct = 1;
  // Runs the base SetUp first, since loading a font and redirecting the screen need the open
  // display. Each race font then uses the one test font, and drawing goes to the 8-bit buffer in
  // memory.
  void SetUp() override {
    RaceView::SetUp();
    datakit::QftFont f;
    f.cellWidth = 1;
    f.height = 1;
    for (char c : std::string("-:/0123456789")) f.glyphs.push_back({uint8_t(c), 1, {uint8_t(c)}});
    const std::vector<uint8_t> bytes = datakit::writeQft(f);
    const int slot = fontLoadMem(bytes.data(), 0, bytes.size());
    ASSERT_GE(slot, 0);
    // With no extra spacing and no proportional widths each character advances one pixel, so a
    // drawn text lies in the buffer as consecutive character codes.
    fontSlots[slot].spacing = 0;
    fontSlots[slot].proportional = 0;
    levelFilesState = LevelFilesState{};
    for (auto& family : raceFontSlots)
      for (int32_t& s : family) s = slot;
    // Saved before it is switched off, because TearDown has to restore it before the base fixture
    // closes the display.
    direct = gfxDirectFrameBuffer;
    gfxDirectFrameBuffer = 0;
    gfxSetScreen(screen.data(), 640, 640, 480, 8);
    PanelSize = 2;
  }
  void TearDown() override {
    levelFilesState = LevelFilesState{};
    gfxDirectFrameBuffer = direct;
    RaceView::TearDown();
  }
  // Reads a text from (x, y) up to the first zero byte. A spot where nothing was drawn gives an
  // empty string, which is how the tests check that a line is absent.
  std::string row(int x, int y) {
    std::string out;
    for (; x < 640 && screen[size_t(y) * 640 + size_t(x)] != 0; ++x) out += char(screen[size_t(y) * 640 + size_t(x)]);
    return out;
  }
  // Clears the buffer before drawing, otherwise texts of the previous frame would remain and be
  // read as new ones.
  void draw() {
    std::fill(screen.begin(), screen.end(), 0);
    DrawHud(0, 0);
  }
};

TEST_F(HudText, TimesLapLinesAndPosition) {
  race(3);
  SetupViewports();
  startCountdown = 50;
  draw();
  EXPECT_EQ(row(7, 40), "--:--:--");
  EXPECT_EQ(row(7, 98), "--:--:--");
  EXPECT_EQ(row(7, 124), "");
  cars[0].racePosition = 2;
  EXPECT_EQ(row(16, 400), "1");  // the position drawn before the change
  startCountdown = -1.0;
  // One finished lap of 30.25 and a current one of 12.5 add up to the race time 42.75. The
  // finished lap takes the first lap line at y 98, the running one follows 26 pixels lower, and
  // the third line stays empty.
  cars[0].raceTime = 42.75, cars[0].laps = 1, cars[0].lapTime = 12.5, cars[0].lapTimes[0] = 30.25;
  draw();
  EXPECT_EQ(row(7, 40), "00:42:75");
  EXPECT_EQ(row(7, 98), "00:30:25");
  EXPECT_EQ(row(7, 124), "00:12:50");
  EXPECT_EQ(row(7, 150), "");
  EXPECT_EQ(row(16, 400), "2");
  cars[0].out = 1, cars[0].finishPlace = 3;
  draw();
  EXPECT_EQ(row(16, 400), "3");  // the finish place once out
  // Pursue: no times, position of the cars still racing.
  raceMode = 3;
  cars[0].out = 0;
  CarsInRace = 3;
  draw();
  EXPECT_EQ(row(7, 40), "");
  EXPECT_EQ(row(16, 400), "2/3");
  // Digital speed in km/h, three digits.
  bodies[0].speed = -12.0;
  draw();
  EXPECT_EQ(row(640 - 88, 480 - 56), "043");
}

TEST_F(RaceView, TwoHourRaceTimeFits) {
  // Minutes stop at 99; the seconds field then grows to three and four digits.
  EXPECT_STREQ(FormatRaceTime(6040.5), "99:100:50");
  // 99 minutes are 5940 seconds, which leaves 7200 - 5940 = 1260 for the seconds field, and 100.5
  // for the time above. The text buffer has to hold these longer results.
  EXPECT_STREQ(FormatRaceTime(7200.0), "99:1260:00");
}
}  // namespace
