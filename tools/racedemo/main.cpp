// demo-race: a race through the real load steps and race frames on the virtual clock, with the
// race picture's phases shown in turn: the opening iris and start lights, racing with the full
// HUD, split screen, view size 3, then (car 0 finishing its third lap at a race time) the finish
// banner, a TV camera, the track results, the pause menu and the quit question. Headless it
// writes <out>_iris.png, _lights.png, _racing.png, _split.png, _size3.png, _finish.png, _tv.png,
// _results.png, _pause.png and _confirm.png from the front buffer; in a window the race runs live
// until closed.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/program.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/game_shell_host.h"

namespace {
bool g_headless = false;
std::string g_out = "race";

void dump(const char* what) {
  if (!g_headless) return;
  const std::string name = g_out + "_" + what + ".png";
  if (glideDumpFrontBuffer(name.c_str())) std::printf("demo-race: wrote %s\n", name.c_str());
}

bool g_closed = false;  // the window was closed

bool racingFrames() { return raceRunning == 1 && loadPhase == 0 && CarRecords && carCount > 0; }
}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-race";
  options.summary = "A race through its phases (iris, HUD, split screen, view size 3, finish, TV camera).";
  options.options = {
      {"headless", "", "no window: write the PNGs"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"track", "N", "track 0..6 (default 0)", true, 0, 6},
      {"cars", "N", "cars in the race 1..8 (default 4)", true, 1, 8},
      {"car", "N", "player 1's car model 0..10", true, 0, 10},
      {"out", "PREFIX", "file name prefix of the PNGs (default race)"},
      {"finish-at", "T[:P]",
       "at race time T seconds car 0 completes its third lap (finish place P\n1..8 if given, else its race position; default 18)"},
      {"frames", "N", "headless: race frames to run in all (default 1100)", true, 1, 1000000},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  if (const char* out = optionValue("out")) g_out = out;
  const int32_t cars = optionInt("cars", 4);
  if (!ParseFinishAt(optionValue("finish-at") ? optionValue("finish-at") : "18", &finishAtTime, &finishAtPlace))
    return optionsRefuse(options, "--finish-at wants T[:P] (T seconds 0..300, P 1..8)");
  const int frames = optionInt("frames", 1100);

  DemoHostConfig host = demoHostConfig(options);
  demoUseGameShell(host);
  gameFrameLimit = 0;
  frontEndModeChoice = 1;
  frontEndTrackChoice = optionInt("track", 0);
  frontEndCarChoice = optionInt("car", -1);

  // The shell's start: its window class, the engine and the display, as WinMain does.
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  g_headless = started.headless;

  bool patched = false;
  int raced = 0;
  bool iris = false, lights = false, racing = false, split = false, size3 = false, finish = false, tv = false;
  bool results = false, pause = false, confirm = false;
  int splitAt = -1, size3At = -1, finishedAt = -1, tvAt = -1, pausedAt = -1;
  while (demoShellFrame(&g_closed)) {
    // After the first load step: the race's car count (the stand-in front end always asks six).
    if (!patched && loadPhase == 2) {
      raceCarCount = CarsInRace = raceSetup.carCount = cars;
      patched = true;
    }
    if (!racingFrames()) continue;
    ++raced;
    if (!iris && startCountdown >= 30) iris = (dump("iris"), true);
    if (!lights && startCountdown >= 110) lights = (dump("lights"), true);
    if (!racing && startCountdown == -1.0 && raceClockTicks > 320) racing = (dump("racing"), true);
    if (!g_headless) continue;  // live: the race goes on as the player drives it
    // Each change of the layout cuts the panel of its size, as the race keys do.
    auto relayout = [] {
      SetRaceGraphicsMode();
      SelectViewLayout();
      RelayoutPanel();
    };
    // Split screen for a while, as a two-player race shows it.
    if (racing && splitAt < 0 && carCount > 1) {
      splitAt = raced;
      raceSplitScreen = 1;
      viewportCount = 2;
      relayout();
    }
    if (splitAt >= 0 && !split && raced >= splitAt + 3) {
      split = (dump("split"), true);
      raceSplitScreen = 0;
      viewportCount = 1;
      viewSize = 3;
      relayout();
      size3At = raced;
    }
    if (size3At >= 0 && !size3 && raced >= size3At + 3) {
      size3 = (dump("size3"), true);
      viewSize = 0;
      relayout();
    }
    // The finish (the race rules end car 0's third lap at the asked time): the banner, then at 120
    // ticks after it the TV camera and the results; then a pause with its quit question.
    if (finishedAt < 0 && CarRecords[0].out != 0) {
      CarRecords[0].autopilot = 1;
      finishedAt = raced;
    }
    if (finishedAt >= 0 && !finish && raced >= finishedAt + 8) finish = (dump("finish"), true);
    if (finishedAt >= 0 && tvAt < 0 && afterFinishTimer >= 120) tvAt = raced;
    if (tvAt >= 0 && !tv && raced >= tvAt + 3) tv = (dump("tv"), true);
    if (tv && !results && raced >= tvAt + 45) {
      results = (dump("results"), true);
      racePaused = 1;
      pausedAt = raced;
    }
    if (pausedAt >= 0 && !pause && raced >= pausedAt + 2) {
      pause = (dump("pause"), true);
      confirmKind = 1;
      questionOpen = 1;
    }
    if (pause && !confirm && raced >= pausedAt + 4) {
      confirm = (dump("confirm"), true);
      confirmKind = questionOpen = racePaused = 0;
    }
    if (raced >= frames) break;
  }
  if (g_headless && !(iris && racing)) std::fprintf(stderr, "demo-race: the race did not run (see Default.fil)\n");
  if (!g_closed) {
    AppState = 2;
    while (demoShellFrame(&g_closed)) {
    }
  }
  if (!g_headless) std::printf("demo-race: ended (%s)\n", g_closed ? "the window was closed" : "the race ended");
  return g_headless && !(iris && racing) ? 1 : 0;
}
