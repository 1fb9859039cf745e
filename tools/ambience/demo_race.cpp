/*
 * Starts the game through the shared demo host with a race already chosen, then advances it one
 * frame per call while steering car 0 through its records. DemoStart has to come first: it keeps a
 * pointer to the caller's DemoRace and stores whether the display is headless, and later calls
 * read both. The caller then loops on DemoFrame and, between frames, drives, places or photographs
 * the car. Driving and placing do nothing until the race runs, and pictures are skipped unless
 * headless. DemoEnd leaves through the same DemoFrame.
 */
#include "tools/ambience/demo_race.h"

#include <cmath>
#include <cstdio>

#include "engine/core/maths.h"
#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/drive.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/game_shell_host.h"

namespace {
bool g_closed = false;
bool g_headless = true;
int g_picturesPending = 0;  // DemoDumpComing's pictures not written yet
int g_picturesUnwritten = 0;
// Borrowed from the caller, so that object must outlive the frames: DemoFrame reads its car count
// and DemoDump its program name.
DemoRace* g_race = nullptr;
bool g_patched = false;

// The world position of section s's marker (false when there is none).
bool markerAt(int64_t s, double* x, double* z) {
  if (!SectionTable || !Placements || SectionsPerLap <= 0) return false;
  // The remainder keeps the sign of s, so negatives are lifted once: with 100 sections, 101
  // becomes 1, while -1 stays -1 and then becomes 99.
  s %= SectionsPerLap;
  if (s < 0) s += SectionsPerLap;
  const int32_t m = SectionTable[s].marker;
  if (m < 0 || m >= placementCount) return false;
  *x = Placements[m].x + 25600.0;
  *z = Placements[m].z + 25600.0;
  return true;
}
}  // namespace

bool DemoStart(DemoRace& race, bool headlessAsked) {
  g_race = &race;
  DemoHostConfig host;
  host.program = race.program;
  host.headless = headlessAsked;
  host.acceptInvisible = optionFlag("window");
  if (!race.script.empty()) host.script = race.script.c_str();
  demoUseGameShell(host);
  gameFrameLimit = 0;
  frontEndModeChoice = race.mode;
  frontEndTrackChoice = race.track;
  frontEndGhostChoice = race.ghost;
  frontEndObstaclesChoice = race.obstacles;
  frontEndGearboxChoice = 1;
  const DemoHost started = demoHostStart(host);
  g_headless = race.headless = started.headless;
  return started.ok();
}

bool DemoFrame() {
  for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
    if (msg.message == WM_QUIT) {
      g_closed = true;
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // After the first load step: the race's car count (the quick start asks its own).
  if (!g_patched && loadPhase == 2 && g_race) {
    // Done once, guarded by g_patched, so later passes through load phase 2 leave the count alone.
    raceCarCount = CarsInRace = raceSetup.carCount = g_race->cars;
    g_patched = true;
  }
  return appIdle() != 0 && AppState != 2;
}

bool DemoRacing() { return raceRunning == 1 && loadPhase == 0 && CarRecords && carCount > 0; }

void DemoDrive(double targetKmh, bool hold) {
  if (!DemoRacing()) return;
  CarRecord& c = CarRecords[0];
  c.autopilot = 1;
  int64_t s = std::llabs(int64_t(c.section));
  if (s >= SectionsPerLap) s = 0;
  double tx, tz;
  int32_t steer = 0;
  if (markerAt(s + 2, &tx, &tz)) {
    // The remainder folds the angle into -pi..pi, so the car turns the short way: heading 6.2 and
    // a bearing of 0.1 differ by -6.1, which folds to about 0.18 and gives steer 29.
    const double err = std::remainder(std::atan2(tz - c.z, tx - c.x) - c.heading, 2 * kPi);
    steer = int32_t(std::lround(std::fmax(-100.0, std::fmin(100.0, err * 160))));
  }
  // Between the target and 15 km/h above it the car coasts, which stops throttle and brake from
  // alternating: for 120, throttle below 120, brake above 135.
  int32_t throttle = c.speedKmh < targetKmh ? 100 : 0, brake = c.speedKmh > targetKmh + 15 ? 60 : 0;
  if (hold) throttle = 0, brake = 0;  // brakes at a standstill would engage reverse
  // On autopilot the player's controls are not read; the demo gives the car its controls once a frame.
  const int32_t keep = currentCar;
  // ApplyCarControls takes no car argument, so car 0 is made current for the call and the previous
  // one is put back.
  currentCar = 0;
  ApplyCarControls(throttle, brake, steer, 0);
  currentCar = keep;
}

void DemoPlaceCar(int32_t s) {
  double x, z, nx, nz;
  // Both markers are looked up before anything is written, so a missing one leaves the car
  // untouched.
  if (!DemoRacing() || !markerAt(s, &x, &z) || !markerAt(int64_t(s) + 1, &nx, &nz)) return;
  CarRecord& c = CarRecords[0];
  BodyRecord& b = BodyRecords[0];
  const double h = std::atan2(nz - z, nx - x);
  c.x = x, c.z = z;
  // atan2 answers in -pi..pi while the heading is stored from 0 up: -pi/2 becomes 3pi/2.
  c.heading = h < 0 ? h + 2 * kPi : h;
  b.heading = c.heading;
  // The body keeps its position in its own scale, so both records have to be moved together.
  b.posX = x * 0.04596, b.posZ = z * 0.04596;
  b.velX = b.velZ = b.speed = b.lateralSpeed = b.spin = 0;
  c.motionX = c.motionZ = c.meanMotionX = c.meanMotionZ = 0;
  c.rearAxleX = x - std::cos(h) * c.rearAxleDistance, c.rearAxleZ = z - std::sin(h) * c.rearAxleDistance;
  c.frontAxleX = x + std::cos(h) * c.frontAxleDistance, c.frontAxleZ = z + std::sin(h) * c.frontAxleDistance;
  c.wallGatherX = c.wallGatherZ = -100000;
  c.section = s;
  c.prevSection = s;
}

bool DemoDump(const std::string& name) {
  if (!g_headless) return false;
  const std::string file = name + ".png";
  if (!glideDumpFrontBuffer(file.c_str())) {
    std::fprintf(stderr, "%s: cannot write %s\n", g_race ? g_race->program.c_str() : "demo", file.c_str());
    ++g_picturesUnwritten;
    return false;
  }
  std::printf("%s: wrote %s\n", g_race ? g_race->program.c_str() : "demo", file.c_str());
  return true;
}

bool DemoWindowClosed() { return g_closed; }

void DemoDumpComing(const std::string& name) {
  if (!g_headless) return;
  // Counted before the callback is queued and uncounted before the write, so a failed write cannot
  // keep a caller waiting on DemoPicturesPending. The name is captured by value because the
  // caller's string may be gone by then.
  ++g_picturesPending;
  glideAfterNextFrame([name] {
    --g_picturesPending;
    DemoDump(name);
  });
}

int DemoPicturesPending() { return g_picturesPending; }
int DemoPicturesUnwritten() { return g_picturesUnwritten; }

void DemoEnd() {
  if (g_closed) return;
  // DemoFrame still calls appIdle with this state before it answers false, so the shell gets a
  // step in which to act on it, unless a quit message comes first.
  AppState = 2;
  while (DemoFrame()) {
  }
}
