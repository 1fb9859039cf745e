// demo-effects: a race through the real load steps and race frames on the virtual clock, with the
// race's effects triggered in turn at the viewed car: turbo burst and flames, skids on each road
// code, kerb sparks, wet spray, landing dust, a dust trail, an explosion, a sinking, a zone wreck,
// an elimination (pursuit mode) and a lightning strike. Crashes and lightning are forced here by
// setting the car's flag and filling the effect request as the race rules do. Headless it writes
// <out>_<kind>.png per trigger; in a window the race runs live until closed.
// With --stress every car slides and fires its turbo in turn, and <out>_pool.txt gets one line per
// second of race time: busy and peak slots, spawns, drops by distance and by a full pool, and
// replacements by type.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/body.h"
#include "game/sim/convert.h"
#include "game/sim/effect_stats.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/game_shell_host.h"

namespace {
bool g_headless = false;
std::string g_out = "fx";
bool g_writeFailed = false;

// The picture is the next whole frame after the trigger's (drawn under no-raster too).
int g_pending = 0;
void dump(const std::string& what) {
  if (!g_headless) return;
  const std::string name = g_out + "_" + what + ".png";
  ++g_pending;
  glideAfterNextFrame([name] {
    --g_pending;
    if (glideDumpFrontBuffer(name.c_str())) {
      std::printf("demo-effects: wrote %s\n", name.c_str());
    } else if (!g_writeFailed) {
      std::fprintf(stderr, "demo-effects: cannot write %s\n", name.c_str());
      g_writeFailed = true;
    }
  });
}

bool g_closed = false;  // the window was closed

bool racingFrames() { return raceRunning == 1 && loadPhase == 0 && CarRecords && carCount > 0; }

// Car i as the race's per-car routines see it.
CarRecord& useCar(int32_t i) {
  currentCar = i;
  return CarRecords[i];
}

// The rear and front pairs slide sideways on `code` at `speed`, the axles `step` units on.
void forceSlide(int32_t car, int32_t code, double speed, double step) {
  CarRecord& c = useCar(car);
  for (int k = 0; k < 4; ++k) c.wheelSurface[k] = c.prevWheelSurface[k] = code;
  c.speedKmh = speed;
  c.rearSlip = c.frontSlip = kPi / 2;
  c.airborne = 0;
  const double ch = std::cos(c.heading), sh = std::sin(c.heading);
  c.rearAxleX = c.x - 30 * ch + step * ch, c.rearAxleZ = c.z - 30 * sh + step * sh;
  c.frontAxleX = c.x + 30 * ch + step * ch, c.frontAxleZ = c.z + 30 * sh + step * sh;
}

int32_t spawnController(int32_t type, int32_t car) {
  CarRecord& c = CarRecords[car];
  if (type == EFFECT_CAR_EXPLOSION) c.exploded = 1, c.state = -1;
  if (type == EFFECT_CAR_SINKING) c.sunk = 1, c.state = -2;
  if (type == EFFECT_CAR_WRECK3) c.wrecked = 1, c.state = -3;
  EffectRequest[0] = type;
  EffectRequest[1] = TruncInt(c.rearAxleX * 1024);
  EffectRequest[2] = TruncInt(c.y * 1024);
  EffectRequest[3] = TruncInt(c.rearAxleZ * 1024);
  EffectRequest[4] = car;
  EffectRequest[5] = 0;
  EffectRequest[6] = 80;
  EffectRequest[7] = 1;
  return SpawnEffectObject(EffectRequest);
}

// Puts a car back at a pose (x, y, z, heading), standing, as a restart would.
void standBack(int32_t car, const std::array<double, 4>& pose) {
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  c.x = pose[0], c.y = pose[1], c.z = pose[2], c.heading = pose[3];
  c.restartRequest = 0;
  c.airborne = 0;
  c.tiltAcross = c.tiltAlong = 0;
  b.posX = c.x * WORLD_TO_BODY, b.posZ = c.z * WORLD_TO_BODY, b.heading = c.heading;
  b.velX = b.velZ = b.speed = b.spin = 0;
}

int32_t controllerAge(int32_t slot, int32_t type) {
  if (slot < 0 || EffectRecords[slot].w[0] != type) return -1;
  return EffectRecords[slot].w[5];
}

// One trigger: a name, how many race frames it runs, and what it does on each of them (frame
// n of the stage); it returns the PNG names to write on that frame.
struct Stage {
  std::string name;
  int frames;
  std::function<std::vector<std::string>(int n)> run;
};

std::vector<Stage> stages(int32_t mode) {
  std::vector<Stage> s;
  s.push_back({"turbo", 24, [](int n) -> std::vector<std::string> {
                 for (int32_t car = 0; car < carCount && car < 2; ++car) {
                   CarRecord& c = useCar(car);
                   c.turboCharge = 100;
                   c.turboMode = n < 12 ? 1 : 2;  // flames and roof lights, then the impulse's clouds
                   if (n == 0) EmitTurboBurst();
                   EmitTurboFlames();
                 }
                 if (n == 3) return {"turbo_burst"};
                 if (n == 11) return {"turbo_flames"};
                 if (n == 20) return {"turbo_impulse"};
                 return {};
               }});
  const int32_t codes[5] = {0, 2, 3, 4, 6};
  for (int32_t code : codes)
    s.push_back({"skid_code" + std::to_string(code), 20, [code](int n) -> std::vector<std::string> {
                   forceSlide(0, code, 60, 35.0 * n);
                   UpdateSkidMarks();
                   if (n == 19) return {"skid_code" + std::to_string(code)};
                   return {};
                 }});
  s.push_back({"sparks", 12, [](int n) -> std::vector<std::string> {
                 CarRecord& c = useCar(0);
                 c.speedKmh = 150;
                 c.airborne = 0;
                 for (int k = 0; k < 4; ++k) c.firstWheelSurface[k] = k == 2 ? 90 : 0;
                 EmitSurfaceSparks();
                 return n == 6 ? std::vector<std::string>{"sparks"} : std::vector<std::string>{};
               }});
  s.push_back({"spray", 16, [](int n) -> std::vector<std::string> {
                 CarRecord& c = useCar(0);
                 for (int k = 0; k < 4; ++k) c.wheelSurface[k] = 6;
                 c.speedKmh = 60;
                 c.airborne = 0;
                 EmitWheelSpray();
                 return n == 12 ? std::vector<std::string>{"spray"} : std::vector<std::string>{};
               }});
  s.push_back({"landing", 12, [](int n) -> std::vector<std::string> {
                 CarRecord& c = useCar(0);
                 c.wheelSurface[2] = c.wheelSurface[3] = 3;
                 c.landedCounter = n == 0 ? 1 : 0;
                 EmitLandingDust();
                 return n == 8 ? std::vector<std::string>{"landing"} : std::vector<std::string>{};
               }});
  s.push_back({"dust", 30, [](int n) -> std::vector<std::string> {
                 CarRecord& c = useCar(0);
                 c.wheelSurface[2] = c.wheelSurface[3] = 4;
                 c.speedKmh = 180;
                 c.airborne = 0;
                 EmitDust();
                 return n == 28 ? std::vector<std::string>{"dust"} : std::vector<std::string>{};
               }});
  struct Wreck {
    const char* name;
    int32_t type;
  };
  for (Wreck w : {Wreck{"explosion", EFFECT_CAR_EXPLOSION}, Wreck{"sinking", EFFECT_CAR_SINKING},
                  Wreck{"wreck3", EFFECT_CAR_WRECK3}}) {
    auto slot = std::make_shared<int32_t>(-1);
    auto shots = std::make_shared<int>(0);
    auto pose = std::make_shared<std::array<double, 4>>();
    s.push_back({w.name, 400, [w, slot, shots, pose](int n) -> std::vector<std::string> {
                   CarRecord& c = CarRecords[0];
                   if (n == 0) {
                     *pose = {c.x, c.y, c.z, c.heading};
                     *slot = spawnController(w.type, 0), *shots = 0;
                   }
                   const int32_t age = controllerAge(*slot, w.type);
                   // Handed back with no restart to take it: the car goes back where it stood.
                   if (age < 0 && c.restartRequest == 1) standBack(0, *pose);
                   std::vector<std::string> out;
                   const int32_t at[3] = {8, 24, 62};  // fire or splash, the car gone, the carry back
                   while (*shots < 3 && age >= at[*shots]) out.push_back(std::string(w.name) + "_" + std::to_string(at[(*shots)++]));
                   return out;
                 }});
  }
  if (mode == 3) {
    auto slot = std::make_shared<int32_t>(-1);
    s.push_back({"elimination", 60, [slot](int n) -> std::vector<std::string> {
                   if (n == 0) *slot = spawnController(EFFECT_CAR_EXPLOSION, 0);
                   return n == 12 ? std::vector<std::string>{"elimination"} : std::vector<std::string>{};
                 }});
  }
  auto bolt = std::make_shared<int32_t>(-1);
  auto ages = std::make_shared<int>(0);
  s.push_back({"lightning", 60, [bolt, ages](int n) -> std::vector<std::string> {
                 const CarRecord& c = CarRecords[0];
                 if (n == 0) {
                   const double ch = std::cos(c.heading), sh = std::sin(c.heading);
                   EffectRequest[0] = EFFECT_LIGHTNING;
                   EffectRequest[1] = TruncInt((c.x + 250 * ch) * 1024);
                   EffectRequest[2] = TruncInt(c.groundHeight * 1024);
                   EffectRequest[3] = TruncInt((c.z + 250 * sh) * 1024);
                   EffectRequest[5] = 0;
                   EffectRequest[6] = 50;
                   *bolt = SpawnEffectObject(EffectRequest);
                   *ages = 0;
                 }
                 std::vector<std::string> out;
                 const int32_t age = *bolt >= 0 && EffectRecords[*bolt].w[0] == EFFECT_LIGHTNING ? EffectRecords[*bolt].w[5] : 99;
                 while (*ages < 6 && age > *ages) out.push_back("lightning_age" + std::to_string((*ages)++));
                 return out;
               }});
  return s;
}

// The stress load: every car slides on its own road code and fires a turbo in turn.
void stressFrame(int raced) {
  const int32_t codes[5] = {0, 2, 3, 4, 7};
  for (int32_t i = 0; i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    if (c.exploded || c.sunk || c.wrecked) continue;
    forceSlide(i, codes[i % 5], 90, 35.0 * (raced % 30));
    EmitCarEffects();
    const int phase = (raced + 17 * i) % 120;
    if (phase < 30) {
      c.turboCharge = 100;
      c.turboMode = 2;
      if (phase == 0) EmitTurboBurst();
      EmitTurboFlames();
    }
    c.turboMode = 0;
  }
}

void poolLine(FILE* f, int second, int32_t peak) {
  std::fprintf(f, "second %d busy %d peak %d spawns %lld dropped-distance %lld dropped-full %lld replaced", second,
               EffectBusyCount(), peak, (long long)effectStats.spawns, (long long)effectStats.droppedDistance,
               (long long)effectStats.droppedFull);
  for (int t = 1; t < EFFECT_TYPES; ++t) std::fprintf(f, " %d:%lld", t, (long long)effectStats.replacedByType[t]);
  std::fprintf(f, " clamped %lld\n", (long long)FrameClampCount);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-effects";
  options.summary = "The race's effects triggered in turn at the viewed car, or a stress run of the effect pool.";
  options.options = {
      {"headless", "", "no window: write the PNGs"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"track", "N", "track 0..6 (default 0)", true, 0, 6},
      {"mode", "N", "race mode 0..3 (default 1; 3 adds the elimination)", true, 0, 3},
      {"cars", "N", "cars in the race 1..8 (default 4)", true, 1, 8},
      {"out", "PREFIX", "file name prefix of the PNGs and the pool report (default fx)"},
      {"stress", "", "every car slides and fires its turbo; writes <out>_pool.txt"},
      {"seconds", "N", "stress: seconds of race time (default 60)", true, 1, 3600},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  if (const char* out = optionValue("out")) g_out = out;
  const int32_t cars = optionInt("cars", 4);
  const int32_t mode = optionInt("mode", 1);
  const bool stress = optionFlag("stress");
  const int seconds = optionInt("seconds", 60);

  DemoHostConfig host = demoHostConfig(options);
  demoUseGameShell(host);
  gameFrameLimit = 0;
  frontEndModeChoice = mode;
  frontEndTrackChoice = optionInt("track", 0);
  frontEndCarChoice = 3;  // the roof lights; car 1 gets model 8 below

  const DemoHost opened = demoHostStart(host);
  if (!opened.ok()) return opened.status;
  g_headless = opened.headless;

  FILE* pool = nullptr;
  if (stress) {
    const std::string name = g_out + "_pool.txt";
    pool = std::fopen(name.c_str(), "w");
    if (!pool) {
      std::fprintf(stderr, "demo-effects: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  bool patched = false, started = false, done = false;
  std::vector<Stage> list;
  size_t stage = 0;
  int inStage = 0, raced = 0, second = 0;
  int32_t peak = 0;
  while (demoShellFrame(&g_closed)) {
    if (!patched && loadPhase == 2) {
      raceCarCount = CarsInRace = raceSetup.carCount = cars;
      if (PlayerRecords && cars > 1) PlayerRecords[1].model = 8;
      patched = true;
    }
    if (!racingFrames()) continue;
    if (!started) {
      if (!(startCountdown == -1.0 && raceClockTicks > 320)) continue;
      started = true;
      list = stages(mode);
      effectStats = EffectStats{};
    }
    ++raced;
    if (stress) {
      stressFrame(raced);
      const int32_t busy = EffectBusyCount();
      if (busy > peak) peak = busy;
      while (raceClockTicks >= 320 + 36.0 * (second + 1)) poolLine(pool, ++second, peak);
      if (second >= seconds) break;
      continue;
    }
    if (done) {
      if (g_headless && g_pending == 0) break;
      continue;  // live: the race goes on
    }
    Stage& st = list[stage];
    if (inStage == 0) std::printf("demo-effects: %s at race frame %d\n", st.name.c_str(), raced);
    for (const std::string& shot : st.run(inStage)) {
      dump(shot);
      std::printf("demo-effects: %s with %d busy effect slots\n", shot.c_str(), EffectBusyCount());
    }
    if (++inStage >= st.frames) {
      inStage = 0;
      if (++stage >= list.size()) done = true;
    }
  }
  if (pool) std::fclose(pool);
  const bool ran = started && (stress ? second >= seconds : done);
  if (g_headless && !ran) std::fprintf(stderr, "demo-effects: the race did not run (see Default.fil)\n");
  if (!g_closed) {
    AppState = 2;
    while (demoShellFrame(&g_closed)) {
    }
  }
  if (!g_headless) std::printf("demo-effects: ended (%s)\n", g_closed ? "the window was closed" : "the race ended");
  return (g_headless && !ran) || g_writeFailed ? 1 : 0;
}
