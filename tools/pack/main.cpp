// demo-pack: a single race of six computer cars, car 0 (the player's car, with the player's
// all-zero driver record) starting from the last grid slot, through the real load steps and race
// frames on the virtual clock. Headless it writes
// pack_<TRACK>_grid.png (the countdown from behind the grid), pack_<TRACK>_mid.png (a chase view
// of a bunch of cars) and pack_<TRACK>.txt, the race's table, also printed; in a window the race
// runs live until it ends or the window is closed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/computer_driver.h"
#include "game/sim/race_step.h"
#include "game/sim/restart.h"
#include "game/sim/trace.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/game_shell_host.h"

namespace {

constexpr int kCars = 6;
const char* const kTrackNames[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

bool g_closed = false;  // the window was closed

bool racingFrames() { return raceRunning == 1 && loadPhase == 0 && CarRecords && carCount > 0; }

// What the table counts per car while the race runs.
struct CarStats {
  int backOuts = 0, zoneEvents = 0;
  int lastSection = 0;
  double sectionSince = 0, longestStill = 0;
  bool stuck = false, flipping = false, squashed = false, wrecked = false;
};

// Cars (other than `car`) within 700 units and in front of its chase camera's view.
int carsInView(int32_t car) {
  const CarRecord& c = CarRecords[car];
  int n = 0;
  for (int32_t i = 0; i < carCount; ++i) {
    if (i == car) continue;
    const double dx = CarRecords[i].x - c.x, dz = CarRecords[i].z - c.z;
    const double along = dx * std::cos(c.heading) + dz * std::sin(c.heading);
    if (along > 40 && std::hypot(dx, dz) < 700) ++n;
  }
  return n;
}

std::string table(const std::vector<CarStats>& stats) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "track %d %s, cup %d, %d cars\n", raceTrack, kTrackNames[raceTrack], raceCup,
                carCount);
  out += line;
  out += "car model driver    place  lap 1   lap 2   lap 3   total    restarts back-outs zones  still(s)\n";
  for (int32_t i = 0; i < carCount; ++i) {
    const CarRecord& c = CarRecords[i];
    const CarStats& s = stats[size_t(i)];
    std::snprintf(line, sizeof line, "%3d %5d %-9s %5d  %6.2f  %6.2f  %6.2f  %7.2f  %8d %9d %5d  %8.2f\n", int(i),
                  int(PlayerModel(i)), i == 0 ? "own" : "computer", c.out ? int(c.finishPlace) : 0,
                  c.lapTimes[0], c.lapTimes[1], c.lapTimes[2], c.laps >= 3 ? c.raceTime : 0.0, int(RestartCount[i]),
                  s.backOuts, s.zoneEvents, s.longestStill);
    out += line;
  }
  return out;
}

// The run's choices and what it has seen so far.
struct PackRun {
  int32_t cup = 0;
  int frames = 0;
  std::string out;  // file name prefix
  bool headless = false;
  bool unwritten = false;  // a file could not be written
  bool patched = false, started = false, grid = false, mid = false, done = false;
  int raced = 0, midCandidate = -1, midCar = -1;
  std::vector<CarStats> stats;
  std::string lastTable;
};

ProgramOptions packOptions() {
  ProgramOptions options;
  options.program = "demo-pack";
  options.summary = "A single race of six computer cars, car 0 starting from the last grid slot.";
  options.options = {
      {"headless", "", "no window: write the PNGs and the table"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"track", "N", "track 0..6 (default 0)", true, 0, 6},
      {"cup", "N", "cup 0..3 (default 0)", true, 0, 3},
      {"out", "PREFIX", "file name prefix (default pack_<TRACK>)"},
      {"frames", "N", "race frames at most before giving up (default 40000)", true, 1, 1000000},
      {"race-trace", "FILE", "one line per simulated race frame, as skidora's --race-trace writes it"},
  };
  options.add(glideOptions());
  return options;
}

// A picture is the next whole frame after the moment was seen (drawn under no-raster too).
void dump(PackRun& run, const char* what) {
  if (!run.headless) return;
  const std::string name = run.out + "_" + what + ".png";
  bool* unwritten = &run.unwritten;
  glideAfterNextFrame([name, unwritten] {
    if (glideDumpFrontBuffer(name.c_str())) {
      std::printf("demo-pack: wrote %s\n", name.c_str());
    } else {
      std::fprintf(stderr, "demo-pack: cannot write %s\n", name.c_str());
      *unwritten = true;
    }
  });
}

// After the first load step: six cars, obstacles on, the cup; car 0 on the last slot. Car 0 is a
// computer car: a car on autopilot counts no laps (that is the finished player's drive).
void patchRace(PackRun& run) {
  raceCarCount = CarsInRace = raceSetup.carCount = kCars;
  raceObstacles = 1;
  raceCup = run.cup;
  for (int i = 0; i < kCars; ++i) {
    startGridOrder[i] = i == 0 ? kCars - 1 : i - 1;
    if (PlayerRecords) PlayerRecords[i].kind = 1;
    if (PlayerRecords) PlayerRecords[i].gearbox = 1;
  }
  run.patched = true;
}

// Race statistics, once per frame.
void countStats(PackRun& run) {
  for (int32_t i = 0; i < carCount; ++i) {
    const CarRecord& c = CarRecords[i];
    CarStats& s = run.stats[size_t(i)];
    if (ComputerDrivers && !c.out) {
      const bool stuck = ComputerDrivers[i].stuckTicks > 43.2;
      if (stuck && !s.stuck) ++s.backOuts;
      s.stuck = stuck;
    }
    const bool flipping = c.flipCounter > 0, squashed = c.squashTimer > 0, wrecked = c.wrecked != 0;
    if ((flipping && !s.flipping) || (squashed && !s.squashed) || (wrecked && !s.wrecked)) ++s.zoneEvents;
    s.flipping = flipping, s.squashed = squashed, s.wrecked = wrecked;
    if (startCountdown == -1.0 && !c.out) {
      if (c.section != s.lastSection) {
        s.lastSection = c.section;
        s.sectionSince = raceSeconds;
      }
      s.longestStill = std::max(s.longestStill, raceSeconds - s.sectionSince);
    }
  }
}

// Mid-race: a chase view of a car with two or more cars ahead of it; a field that has spread out
// by the end of the first minute settles for one.
void chooseMidShot(PackRun& run) {
  if (!run.headless || run.mid || startCountdown != -1.0 || raceSeconds <= 20) return;
  const int wanted = raceSeconds > 60 ? 1 : 2;
  if (run.midCandidate < 0) {
    for (int32_t i = 0; i < carCount && run.midCandidate < 0; ++i)
      if (!CarRecords[i].out && carsInView(i) >= wanted) {
        run.midCar = i;
        run.midCandidate = run.raced;
        viewedCar = i;
      }
  } else if (run.raced >= run.midCandidate + 12) {
    if (carsInView(run.midCar) >= wanted || raceSeconds > 90) run.mid = (dump(run, "mid"), true);
    run.midCandidate = -1;
  }
}

bool everyCarFinished() {
  int finished = 0;
  for (int32_t i = 0; i < carCount; ++i) finished += CarRecords[i].out && CarRecords[i].laps >= 3;
  return finished == carCount;
}

// One frame of the game's shell seen from the run; false when the run is over.
bool watchFrame(PackRun& run) {
  if (!run.patched && loadPhase == 2) patchRace(run);
  if (!racingFrames()) return true;
  if (!run.started) {
    for (int32_t i = 0; i < 11; ++i) RestartCount[i] = 0;
    run.stats.assign(size_t(carCount), CarStats{});
    run.started = true;
  }
  ++run.raced;
  if (!run.grid && startCountdown >= 120) run.grid = (dump(run, "grid"), true);
  countStats(run);
  chooseMidShot(run);
  // Kept each frame: closing the window leaves the race, whose records go with it.
  run.lastTable = table(run.stats);
  if (everyCarFinished()) {
    run.done = true;
    return false;
  }
  return !(run.headless && run.raced >= run.frames);
}

// The race's table on standard output and, headless, in its file.
void writeTable(PackRun& run) {
  if (!run.started) return;
  const std::string text = g_closed ? run.lastTable : table(run.stats);
  std::fputs(text.c_str(), stdout);
  if (!run.headless) return;
  std::FILE* f = std::fopen((run.out + ".txt").c_str(), "w");
  bool written = f && std::fputs(text.c_str(), f) >= 0;
  if (f && std::fclose(f) != 0) written = false;
  if (written) {
    std::printf("demo-pack: wrote %s.txt\n", run.out.c_str());
  } else {
    std::fprintf(stderr, "demo-pack: cannot write %s.txt\n", run.out.c_str());
    run.unwritten = true;
  }
}

// The game's exit, unless the window's close has run it.
void endGame() {
  if (g_closed) return;
  AppState = 2;
  while (demoShellFrame(&g_closed)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options = packOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  const int32_t track = optionInt("track", 0);
  PackRun run;
  run.cup = optionInt("cup", 0);
  run.frames = optionInt("frames", 40000);
  run.out = std::string("pack_") + kTrackNames[track];
  if (const char* o = optionValue("out")) run.out = o;

  if (const char* trace = optionValue("race-trace"); trace && !RaceTraceOpen(trace))
    return optionsRefuse(options, std::string("cannot write ") + trace);
  DemoHostConfig host = demoHostConfig(options);
  demoUseGameShell(host);
  gameFrameLimit = 0;
  frontEndModeChoice = 1;
  frontEndTrackChoice = track;
  const DemoHost opened = demoHostStart(host);
  if (!opened.ok()) return opened.status;
  run.headless = opened.headless;

  while (demoShellFrame(&g_closed) && watchFrame(run)) {
  }
  writeTable(run);
  int status = 0;
  if (!run.done && !g_closed) {
    std::fprintf(stderr, "demo-pack: not every car finished (see Default.fil)\n");
    status = 1;
  }
  RaceTraceClose();
  endGame();
  if (!run.headless) std::printf("demo-pack: ended (%s)\n", g_closed ? "the window was closed" : "the race ended");
  return run.unwritten ? 1 : status;
}
