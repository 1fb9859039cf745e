// Cars for the drive train and the car sounds: records, player rows, torque rows, and a started
// sound module on the fake device with the samples the drive train plays.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "game/sim/car_models.h"
#include "game/sim/drive.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/view/race_view.h"
#include "platform/dsound/dsound.h"

class DriveTest : public ::testing::Test {
 protected:
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  PlayerRecord players[PLAYER_ROWS] = {};
  SampleRecord* turboSamples[16] = {};
  SampleRecord* gearSample = nullptr;

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    raceClockState = RaceClockState{};
    carModelsState = CarModelsState{};
    viewState = ViewState{};
    dsFakeReset();
    SoundSetup setup{10, 100, 16};
    ASSERT_EQ(sndInit(&setup), 1u);
    for (int s : {0, 1, 2, 15}) turboSamples[s] = sample(0, 3, s);
    gearSample = sample(0, 4, 2);
    cars.assign(4, CarRecord{});
    bodies.assign(4, BodyRecord{});
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = 4;
    PlayerRecords = players;
    for (int i = 0; i < PLAYER_ROWS; ++i) {
      players[i] = PlayerRecord{};
      players[i].kind = i == 0 ? 0 : 1;
      players[i].gearbox = 1;
      players[i].gearThreshold = 30;
    }
    for (int i = 0; i < 4; ++i) {
      CarRecord& c = cars[size_t(i)];
      c.gear = 1;
      c.grip = 1.0;
      c.steeringLock = 30;
      c.turboCharge = 100;
      c.racePosition = i + 1;
      c.wheelSurface[2] = 10;
      for (int g = 0; g < 3; ++g) c.torqueRows[g] = TorqueTable[0][g];
    }
    startCountdown = -1.0;
    ClearDriveControls();
  }
  void TearDown() override {
    sndExit();
    recordsState = RecordsState{};
    raceState = RaceState{};
  }

  // A one-second looping 8-bit tone of 441 Hz at 22050 Hz.
  static SampleRecord* sample(int bank, int program, int index) {
    constexpr int n = 22050;
    SampleRecord* r = sampleAlloc(n);
    auto* d = static_cast<int8_t*>(r->data);
    for (int i = 0; i < n; ++i) d[i] = int8_t((i % 50) < 25 ? 60 : -60);
    r->length = n;
    r->bits = 8;
    r->rate = 22050;
    r->loopStart = 0;
    r->loopLength = n;
    sampleEnvelope(r);
    EXPECT_EQ(sampleStore(bank, program, index, r), 1u);
    return r;
  }
  // Voices now playing the sample.
  static int playing(const SampleRecord* s) {
    int n = 0;
    for (Voice* v = sndVoiceTable.active; v; v = v->next)
      if (v->sample == s) ++n;
    return n;
  }
  // A torque row of model m, gear g: value up to (not including) bin end, 0 after.
  static void row(int m, int g, int16_t value, int end = 200) {
    for (int b = 0; b < 200; ++b) TorqueTable[m][g][b] = b < end ? value : 0;
  }
  CarRecord& car(int i = 0) { return cars[size_t(i)]; }
  BodyRecord& body(int i = 0) { return bodies[size_t(i)]; }
};
