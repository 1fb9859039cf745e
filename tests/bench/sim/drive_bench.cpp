// A frame's worst case of the drive train and the race's input: 11 cars over 11 ticks through
// ApplyCarControls (with both car sounds on live voices), and per tick the controls of two local
// players (keyboard and a headless joystick) and the in-race keys. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "engine/sound/sound.h"
#include "game/program/race_controls.h"
#include "game/sim/car_models.h"
#include "game/sim/drive.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"

namespace {

// Times the car controls of one frame. The helpers store square-wave samples and start voices on
// them; the benchmark lays out cars, bodies, players and torque rows, points the game's globals at
// them and runs 11 ticks per iteration. Sound has to be started before samples are stored, and
// samples stored before voices ask for them. The globals point at locals, so they are cleared
// before the function returns.
SampleRecord* tone(int bank, int program, int index) {
  SampleRecord* r = sampleAlloc(2205);
  for (int i = 0; i < 2205; ++i) static_cast<int8_t*>(r->data)[i] = int8_t(i % 50 < 25 ? 50 : -50);
  r->length = 2205;
  r->bits = 8;
  r->rate = 22050;
  r->loopLength = 2205;
  sampleEnvelope(r);
  sampleStore(bank, program, index, r);
  return r;
}

VoiceHandle loop(int bank, int program, int index) {
  SoundRequest q;
  sndRequestDefaults(&q);
  q.bank = bank, q.program = program, q.sample = index, q.loopCount = -1;
  return sndPlay(&q);
}

void BM_DriveFrame(benchmark::State& state) {
  win32Configure(Win32Config{});
  dsFakeReset();
  SoundSetup setup{10, 100, 64};
  if (sndInit(&setup) != 1) {
    state.SkipWithError("sound did not start");
    return;
  }
  // Samples 0 and 1 of program 0 in banks 2 and 0 are the ones that each car's engine and surface
  // voices play below.
  for (int s = 0; s < 2; ++s) tone(2, 0, s), tone(0, 0, s);
  for (int s : {0, 1, 2, 15}) tone(0, 3, s);
  tone(0, 4, 2);
  joyStandInReset();
  JoyStandInState js;
  js.plugged = true;
  js.axis[0] = 50000;
  joyStandInSet(1, js);
  joyInit();
  joyState[1].enabled = 1;

  std::vector<CarRecord> cars(11);
  std::vector<BodyRecord> bodies(11);
  PlayerRecord players[PLAYER_ROWS] = {};
  CarRecords = cars.data();
  BodyRecords = bodies.data();
  carCount = 11;
  PlayerRecords = players;
  raceSplitScreen = 1;
  netSession.role = NET_ROLE_LOCAL;
  startCountdown = -1.0;
  // Each gear pulls over a longer range: gear 0 falls from 40 to 35 at entry 59 and is 0 from
  // entry 60, while gear 2 still gives 23 at entry 179.
  for (int m = 0; m < 11; ++m)
    for (int g = 0; g < 3; ++g)
      for (int b = 0; b < 200; ++b) TorqueTable[m][g][b] = int16_t(b < 60 * (g + 1) ? 40 - b / 10 : 0);
  static const uint8_t keys[8] = {0xCB, 0xCD, 0xC8, 0xD0, 0x35, 0x34, 0x36, 0x28};
  for (int i = 0; i < 11; ++i) {
    players[i].kind = i < 2 ? 0 : 1;
    players[i].model = i;
    players[i].gearbox = 1;
    players[i].gearThreshold = 30;
    std::memcpy(players[i].keys, keys, 8);
    CarRecord& c = cars[size_t(i)];
    c.gear = 1;
    c.grip = 0.4;
    c.turboCharge = 100;
    c.x = 1000 + 200 * i;
    c.z = 1000;
    c.speedKmh = 80;
    c.revs = 40;
    c.racePosition = i + 1;
    c.wheelSurface[2] = 10 + i;
    for (int g = 0; g < 3; ++g) c.torqueRows[g] = TorqueTable[i][g];
    for (int k = 0; k < 2; ++k) {
      // Four voices per car make 44 in all, which stays under the 64 given in the sound setup.
      c.carVoices.engine[k] = int32_t(loop(2, 0, k));
      c.carVoices.surface[k] = int32_t(loop(0, 0, k));
    }
    for (int t = 0; t < 4; ++t)
      for (int e = 0; e < 200; ++e) c.engineTables[t][e] = int8_t(e % 100 - 50);
    bodies[size_t(i)].speed = 22;
  }
  // Player 0 keeps input 0 from the zeroed array, so the two local players take different input
  // paths.
  players[1].input = 1;
  keyDown[0xC8] = 1;
  keyDown[0xCD] = 1;
  for (auto _ : state) {
    for (int tick = 0; tick < 11; ++tick) {
      for (int i = 0; i < 11; ++i) {
        currentCar = i;
        ApplyCarControls(i < 2 ? 100 : REPEAT_CONTROLS, 0, 50, 0);
      }
      for (int p = 0; p < 2; ++p) {
        // PlayerControls takes no argument, so currentCar has to name the player first.
        currentCar = p;
        PlayerControls();
      }
      RaceKeys();
    }
    benchmark::DoNotOptimize(bodies[0].driveForce);
  }
  // The key table is global, so held keys would carry over into benchmarks that run later in this
  // process.
  keyDown[0xC8] = keyDown[0xCD] = 0;
  CarRecords = nullptr;
  BodyRecords = nullptr;
  PlayerRecords = nullptr;
  carCount = 0;
  sndExit();
}
BENCHMARK(BM_DriveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
