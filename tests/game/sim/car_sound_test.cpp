/*
 * Checks how a car's state becomes the rate and volume of its sound voices. The fixture starts two
 * engine loops and two rolling loops for each of two cars, silent, and stores their handles in the
 * car records. The tests set revs, speed, ground code or damage flags, call UpdateEngineSound or
 * UpdateSurfaceSound, and read the result back from the voices. Distance gain and the ghost's
 * engine have tests of their own, as they depend on listener positions and race globals.
 */
#include <cmath>

#include "game/program/race_start.h"
#include "game/sim/ghost.h"
#include "tests/game/sim/drive_fixture.h"

namespace {

class CarSoundTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    SampleRecord* engine0 = sample(2, 0, 0);
    SampleRecord* engine1 = sample(2, 0, 1);
    SampleRecord* rolling0 = sample(0, 0, 0);
    SampleRecord* rolling1 = sample(0, 0, 1);
    (void)engine0, (void)engine1, (void)rolling0, (void)rolling1;
    for (int i = 0; i < 2; ++i) {
      CarRecord& c = car(i);
      c.carVoices.engine[0] = int32_t(loop(2, 0, 0));
      c.carVoices.engine[1] = int32_t(loop(2, 0, 1));
      c.carVoices.surface[0] = int32_t(loop(0, 0, 0));
      c.carVoices.surface[1] = int32_t(loop(0, 0, 1));
      c.x = 1000 + 100 * i;
      c.z = 1000;
    }
  }
  static VoiceHandle loop(int bank, int program, int index) {
    SoundRequest r;
    sndRequestDefaults(&r);
    // Looping without end at volume 0 keeps a voice alive but unheard until an update sets it.
    r.bank = bank, r.program = program, r.sample = index, r.loopCount = -1, r.volume = 0;
    const VoiceHandle h = sndPlay(&r);
    EXPECT_NE(h, 0u);
    return h;
  }
  Voice* engine(int k, int i = 0) { return sndVoice(uint32_t(car(i).carVoices.engine[k])); }
  Voice* surface(int k, int i = 0) { return sndVoice(uint32_t(car(i).carVoices.surface[k])); }
  // Mixes a second of output: a voice with rate 0 would be reaped here.
  static void mix() {
    for (int k = 0; k < 100; ++k) {
      dsFakeAdvance(441);
      sndUpdate();
    }
  }
};

TEST_F(CarSoundTest, EngineEntriesByRevsAndRates) {
  struct Case {
    double revs;
    int pitchEntry, volumeEntry;
  };
  // The pitch entry lies one above the volume entry, and revs past the table stop at its last
  // entries, 199 and 198.
  for (const Case& c : {Case{0, 1, 0}, Case{0.9, 1, 0}, Case{10.5, 20, 19}, Case{150, 199, 198}}) {
    for (int t = 0; t < 4; ++t)
      for (int k = 0; k < 200; ++k) car().engineTables[t][k] = 0;
    // With the rest of the tables at 0, reading a wrong entry shows up. The rate is 20000 + 600 x
    // pitch, so 100 gives 80000 and -20 gives 8000; the volume is 650 x entry, so 10 gives 6500
    // and 127 gives 82550.
    car().engineTables[0][c.pitchEntry] = 100;
    car().engineTables[1][c.volumeEntry] = 10;
    car().engineTables[2][c.pitchEntry] = -20;
    car().engineTables[3][c.volumeEntry] = 127;
    car().revs = c.revs;
    UpdateEngineSound();
    EXPECT_EQ(engine(0)->rate, 80000u) << c.revs;
    EXPECT_EQ(engine(0)->volume, 6500) << c.revs;
    EXPECT_EQ(engine(1)->rate, 8000u) << c.revs;
    EXPECT_EQ(engine(1)->volume, 82550) << c.revs;  // not capped here
  }
  car().engineTables[0][1] = 0;
  car().revs = 0;
  UpdateEngineSound();
  EXPECT_EQ(engine(0)->rate, 20000u);
}

TEST_F(CarSoundTest, LowPitchesKeepTheEngineVoicesAlive) {
  // Pitch -34 and below would give a rate of 0 or less: written as 1.
  for (int k = 0; k < 200; ++k) car().engineTables[0][k] = -34, car().engineTables[2][k] = -128;
  UpdateEngineSound();
  EXPECT_EQ(engine(0)->rate, 1u);
  EXPECT_EQ(engine(1)->rate, 1u);
  mix();
  ASSERT_NE(engine(0), nullptr);
  ASSERT_NE(engine(1), nullptr);
  car().engineTables[0][1] = 0;
  UpdateEngineSound();
  EXPECT_EQ(engine(0)->rate, 20000u);
}

TEST_F(CarSoundTest, SurfaceClassesChooseTheVoice) {
  car().speedKmh = 50;
  struct Case {
    int code;
    int32_t volume0, volume1;
    uint32_t rate;
  };
  // The code picks a base rate of 16384, 24576 or 0, and 100 per km/h is added: 50 km/h adds 5000.
  // Both voices get the same rate, while at most one is audible.
  for (const Case& c : {Case{10, 8192, 0, 16384 + 5000}, Case{21, 0, 12288, 24576 + 5000},
                        Case{3, 0, 0, 24576 + 5000}, Case{17, 0, 0, 16384 + 5000},
                        Case{9, 0, 0, 5000}, Case{42, 0, 0, 5000}}) {
    car().wheelSurface[2] = c.code;
    UpdateSurfaceSound();
    EXPECT_EQ(surface(0)->volume, c.volume0) << c.code;
    EXPECT_EQ(surface(1)->volume, c.volume1) << c.code;
    EXPECT_EQ(surface(0)->rate, c.rate) << c.code;
    EXPECT_EQ(surface(1)->rate, c.rate) << c.code;
  }
}

TEST_F(CarSoundTest, StandingOnASilentClassKeepsTheRollingVoicesAlive) {
  car().speedKmh = 0;
  car().wheelSurface[2] = 12;
  UpdateSurfaceSound();
  EXPECT_EQ(surface(0)->rate, 1u);
  mix();
  ASSERT_NE(surface(0), nullptr);
  ASSERT_NE(surface(1), nullptr);
  car().wheelSurface[2] = 11;
  car().speedKmh = 20;
  UpdateSurfaceSound();
  EXPECT_EQ(surface(1)->rate, 24576u + 2000);
  EXPECT_GT(surface(1)->volume, 0);
}

TEST_F(CarSoundTest, AirborneWreckedOrNoGroundSilencesTheRollingNoise) {
  car().speedKmh = 50;
  for (int which = 0; which < 3; ++which) {
    // Each pass starts from audible rolling noise, so the silence after the second update comes
    // from the one condition set.
    car().wheelSurface[2] = 10;
    car().airborne = car().exploded = 0;
    UpdateSurfaceSound();
    ASSERT_GT(surface(0)->volume, 0);
    if (which == 0) car().airborne = 1;
    if (which == 1) car().exploded = 1;
    if (which == 2) car().wheelSurface[2] = -1;
    UpdateSurfaceSound();
    EXPECT_EQ(surface(0)->rate, 1000u) << which;
    EXPECT_EQ(surface(0)->volume, 0) << which;
    EXPECT_EQ(surface(1)->volume, 0) << which;
  }
  // A wrecked car's engine goes quiet, its rates stay.
  car().exploded = 0;
  car().wrecked = 1;
  car().engineTables[0][1] = 10;
  car().engineTables[1][0] = 10;
  // The table entries would give rate 26000 and volume 6500; only the volume is written, as 0.
  engine(0)->rate = 12345;
  UpdateEngineSound();
  EXPECT_EQ(engine(0)->volume, 0);
  EXPECT_EQ(engine(0)->rate, 12345u);
}

TEST_F(CarSoundTest, GainFallsWithDistanceFromTheListener) {
  // Car 0 is the listener.
  EXPECT_EQ(CarSoundGain(car().x, car().z, false), 1.0);
  // The distance is scaled by 0.8 against a range of 1500: 1875 becomes 1500 and gives 0, 937.5
  // becomes 750 and gives 0.5.
  EXPECT_EQ(CarSoundGain(car().x + 1875, car().z, false), 0.0);
  EXPECT_EQ(CarSoundGain(car().x + 1875, car().z, true), 0.0);
  EXPECT_NEAR(CarSoundGain(car().x + 937.5, car().z, false), 0.5, 1e-12);
  // The rolling noise truncates the distances before and after the 0.8.
  EXPECT_EQ(CarSoundGain(car().x + 10.9, car().z, true), (1500 - 8.0) / 1500);
  EXPECT_NEAR(CarSoundGain(car().x + 10.9, car().z, false), (1500 - std::sqrt(std::trunc(8.72 * 8.72))) / 1500,
              1e-12);
  // Split screen: car 1 listens too, with plain distances, and the louder gain counts.
  raceSplitScreen = 1;
  // Car 0 is out of range of the points below, so the gain comes from car 1 alone: 600 away gives
  // 0.6.
  car(1).x = 5000;
  EXPECT_NEAR(CarSoundGain(5600, car(1).z, false), (1500 - 600.0) / 1500, 1e-12);
  EXPECT_NEAR(CarSoundGain(5600.7, car(1).z, true), (1500 - 600.0) / 1500, 1e-12);
  splitCollapsed = 1;
  EXPECT_EQ(CarSoundGain(5600, car(1).z, false), 0.0);
}

TEST_F(CarSoundTest, GhostEngineInATimeTrial) {
  ObjectHandle ghost[5] = {};
  ghost[0].x = int32_t(car().x) + 750;
  ghost[0].z = int32_t(car().z);
  GhostHandles = ghost;
  GhostVoice = loop(2, 0, 0);
  raceMode = 2;
  raceGhost = 1;
  UpdateEngineSound();
  // At 750 of 1500 the gain is 0.5, so full volume here is 35000; scaling by 0.8 would give 21000.
  EXPECT_EQ(sndVoice(GhostVoice)->volume, 17500);  // plain distance: half way
  car().sunk = 1;
  UpdateEngineSound();
  EXPECT_EQ(sndVoice(GhostVoice)->volume, 0);
  // The handles live on this test's stack, so the global pointer must not outlive them.
  GhostHandles = nullptr;
  GhostVoice = 0;
}

}  // namespace
