// The benchmarks' race: the demo tree generated into a temporary folder and the game run through
// its real load steps (headless, virtual clock) until the first frame of the start countdown,
// with 8 cars (the grid's most) on the first demo track.
#pragma once
#include <cstdlib>
#include <string>

#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/common/game_shell_host.h"

namespace qxbench {

inline bool startBenchRace(const char* program, bool obstacles) {
  static qxtest::TempDir dir;
  const std::string cmd = std::string("'") + QX_BIN_DIR + "/mkdata' '" + dir.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  fsSetRoot(dir.path());
  frontEndModeChoice = 1;
  frontEndTrackChoice = 0;
  if (obstacles) frontEndObstaclesChoice = 1;
  DemoHostConfig host;
  host.program = program;
  host.headless = true;
  demoUseGameShell(host);
  if (!demoHostStart(host).ok()) return false;
  bool patched = false;
  for (int i = 0; i < 2000; ++i) {
    for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&msg);
    appIdle();
    if (!patched && loadPhase == 2) {
      raceCarCount = CarsInRace = raceSetup.carCount = 8;
      patched = true;
    }
    if (raceRunning == 1 && loadPhase == 0 && carCount == 8 && startCountdown > 0) return true;
  }
  return false;
}

}  // namespace qxbench
