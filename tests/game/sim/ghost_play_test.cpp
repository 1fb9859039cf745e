// Ghost recording and playback, and the race position against a running ghost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/maths.h"
#include "game/sim/ghost.h"
#include "game/sim/ghost_play.h"
#include "tests/game/sim/race_fixture.h"

namespace {

// Two cars and a zeroed sample buffer, in mode 2 with the ghost on and the clock at 0. TearDown
// resets the ghost globals because the buffer handed to GhostSamples is a member and dies with the
// test.
class Ghost : public RaceWorld {
 protected:
  std::vector<GhostSample> samples;
  ObjectHandle handles[5] = {};

  void SetUp() override {
    RaceWorld::SetUp();
    ghostState = GhostState{};
    GhostRecordingFull = 0;
    makeCars(2);
    samples.assign(GHOST_SAMPLES, GhostSample{});
    GhostSamples = samples.data();
    raceMode = 2;
    raceGhost = 1;
    raceSetup.ghostCar = 1;
    raceClockTicks = 0;
  }
  void TearDown() override {
    ghostState = GhostState{};
    GhostRecordingFull = 0;
    raceState = RaceState{};
    RaceWorld::TearDown();
  }
};

TEST_F(Ghost, RecordsCarZeroInFileUnits) {
  CarRecord& c = cars[0];
  c.x = 25700.9, c.y = 33.7, c.z = 25500.2;
  c.heading = -0.1;
  c.tiltAcross = 2 * kPi - 0.0001;
  c.tiltAlong = 0.5;
  c.laps = 1, c.section = 3, c.quarter = 0;
  RecordGhostSample();
  const GhostSample& s = samples[0];
  // x and z are stored relative to 25600 and cut toward zero: 25700.9 gives 100.9, so 100, and
  // 25500.2 gives -99.8, so -99 and not -100.
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 33);
  EXPECT_EQ(s.z, -99);
  // Angles are wrapped into one turn, then scaled by 1024 and cut: -0.1 becomes 6.1832, so 6331.
  // Just under a full turn gives 6433, the largest value a wrapped angle can reach.
  EXPECT_EQ(s.heading, 6331);
  EXPECT_EQ(s.tiltAcross, 6433);
  EXPECT_EQ(s.tiltAlong, 512);
  EXPECT_EQ(s.progress, 1 * (32 + 10) + 3);
  EXPECT_EQ(GhostSampleIndex, 1);
  // Past the first quarter without the quarter flag the section is left out; exploded rises.
  c.section = 9, c.exploded = 1;
  RecordGhostSample();
  // Lap 1 alone is 1 x 42, as section 9 lies past 32 / 4 = 8. The height is 33.7 + 5000, cut to
  // 5033.
  EXPECT_EQ(samples[1].progress, 42);
  EXPECT_EQ(samples[1].y, 5033);
}

TEST_F(Ghost, NothingBeforeTheClockOrWhileLeaving) {
  raceClockTicks = -0.5;
  RecordGhostSample();
  EXPECT_EQ(GhostSampleIndex, 0);
  raceClockTicks = 0.0;
  leaveRequested = 1;
  RecordGhostSample();
  EXPECT_EQ(GhostSampleIndex, 0);
  leaveRequested = 0;
  RecordGhostSample();
  EXPECT_EQ(GhostSampleIndex, 1);
}

TEST_F(Ghost, ValuesSaturateAndTheBufferFills) {
  cars[0].x = 1e9, cars[0].z = -1e9;
  cars[0].y = std::numeric_limits<double>::quiet_NaN();
  RecordGhostSample();
  EXPECT_EQ(samples[0].x, 32767);
  EXPECT_EQ(samples[0].z, -32768);
  EXPECT_EQ(samples[0].y, 0);
  EXPECT_EQ(SaturateI16(-40000.7), -32768);
  // Filling the last slot must wrap the index to 0 and raise the full flag, which also stops the
  // ghost car from running.
  GhostSampleIndex = GHOST_SAMPLES - 1;
  RecordGhostSample();
  EXPECT_EQ(GhostSampleIndex, 0);
  EXPECT_EQ(GhostRecordingFull, 1);
  EXPECT_FALSE(GhostCarRuns());
}

TEST_F(Ghost, DrawPlacesFiveHandlesAndPulses) {
  // A body of two additive triangles, wheels of one.
  Mesh body[2 + 3 + 10] = {1, 2, 0, 0, 0, 28, 0, 0, 0, 1, 28, 0, 0, 0, 1};
  std::copy(body, body + 15, GhostBodyMesh);
  for (auto& w : GhostWheelMeshes) {
    const Mesh wheel[2 + 3 + 5] = {1, 1, 0, 0, 0, 28, 0, 0, 0, 1};
    std::copy(wheel, wheel + 10, w);
  }
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(QU_CREATEOBJECT(&handles[k], k == 0 ? GhostBodyMesh : GhostWheelMeshes[k - 1], 0, 110, 0, -1, 0), 0);
  }
  GhostHandles = handles;
  // Positions get 25600 back: 400 becomes 26000 and -600 becomes 25000. Angles turn from 1/1024
  // radian into tenths of a degree: 1024 is 1 radian, so 572, and 2048 gives 1145.
  samples[3] = GhostSample{400, 20, -600, 1024, 2048, 0, 0};
  GhostSampleIndex = 3;
  raceClockTicks = 6;
  DrawGhost();
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(handles[k].placed, 1);
    EXPECT_EQ(handles[k].x, 26000);
    EXPECT_EQ(handles[k].z, 25000);
    EXPECT_EQ(handles[k].angle1, int32_t(std::trunc(1800 / kPi)));
    EXPECT_EQ(handles[k].angle2, int32_t(std::trunc(2 * 1800 / kPi)));
  }
  // The colour is the fifth word of each 5-word triangle, and the first triangle starts at word 5.
  // At clock 6 the body gets 49 + 7 = 56, and wheel 2, at another phase, 49 - 7 = 42.
  const uint32_t bodyColour = uint32_t(49 + int32_t(std::trunc(8 * std::sin(2.0))));
  EXPECT_EQ(GhostBodyMesh[5 + 4], bodyColour);
  EXPECT_EQ(GhostBodyMesh[10 + 4], bodyColour);
  EXPECT_EQ(GhostWheelMeshes[2][5 + 4], uint32_t(49 + int32_t(std::trunc(8 * std::sin(5.0)))));
  // Moving on the next frame.
  samples[4] = GhostSample{500, 20, -600, 0, 0, 0, 0};
  GhostSampleIndex = 4;
  DrawGhost();
  EXPECT_EQ(handles[0].x, 26100);
}

TEST_F(Ghost, PositionOneOrTwoAgainstTheGhost) {
  std::vector<int32_t> grid(11, 0);
  raceClockTicks = 1000;
  cars[0].laps = 1, cars[0].section = 5, cars[0].quarter = 1;
  cars[1].laps = 0, cars[1].section = 1;
  // Car 0 stands at 42 + 5 = 47. A ghost at 48 is ahead, while one at 47 ties and leaves the car
  // first.
  samples[0].progress = 1 * 42 + 6;
  RankCars();
  EXPECT_EQ(cars[0].racePosition, 2);
  samples[0].progress = 1 * 42 + 5;
  RankCars();
  EXPECT_EQ(cars[0].racePosition, 1);
  // No ghost for another track's file: the full flag stops it.
  GhostRecordingFull = 1;
  // A ghost this far ahead would push car 0 to second if it still counted.
  samples[0].progress = 30000;
  RankCars();
  EXPECT_EQ(cars[0].racePosition, 1);
  GhostRecordingFull = 0;
  raceGhost = 0;
  RankCars();
  EXPECT_EQ(cars[0].racePosition, 1);
}

}  // namespace
