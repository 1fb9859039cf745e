// The menus idle in a window, as a player leaves them: the game run through its intro to the main
// page in a window (on the display DISPLAY names, else on SDL's dummy video driver), then one program frame at a time (the backdrop flight, the
// page, the swap paced by the retrace on the real clock and the picture put into the window's
// surface). The CPU time is the whole process's (the board's drawing threads included); "core" is
// that time as a share of one core at 60 frames a second. Goal: a quarter of a core at most. Also
// with every backdrop frame drawn, as before an unchanged one was shown again from its picture.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <string>

#include "game/frontend/scene.h"
#include "game/program/shell.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/common/game_shell_host.h"

namespace {

// Enter skips the intro, a second Enter stops the credits, Down moves the main page's bar once.
const char* kToTheMenus =
    "1000 key 0x1C down\n1050 key 0x1C up\n2500 key 0x1C down\n2550 key 0x1C up\n"
    "4000 key 0xD0 down\n4050 key 0xD0 up\n";

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool frame() {
  for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&msg);
  return appIdle() != 0;
}

bool startMenus() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  static qxtest::TempDir dir;
  const std::string cmd = std::string("'") + QX_BIN_DIR + "/mkdata' '" + dir.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  fsSetRoot(dir.path());
  // A display when one is named (DISPLAY=:N with Xvfb: the window system's own costs count),
  // else SDL's dummy driver.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  DemoHostConfig host;
  host.program = "bench_menu_idle";
  host.acceptInvisible = true;
  host.windowRequired = true;
  demoUseGameShell(host);
  std::string error;
  if (!demoHostStart(host).ok() || !win32LoadScript(kToTheMenus, &error)) return false;
  SetMenuBackdropReuse(true);  // as the game in a window
  // The script's last key, then a second on the page.
  for (int i = 0; i < 1000 && win32ScriptRemaining() > 0; ++i)
    if (!frame()) return false;
  for (int i = 0; i < 60; ++i)
    if (!frame()) return false;
  ready = 1;
  return true;
}

void BM_MenuIdleFrame(benchmark::State& state) {
  if (!startMenus()) return state.SkipWithError("the menus did not come up in a window");
  glideSetThreads(static_cast<int>(state.range(0)));
  SetMenuBackdropReuse(state.range(1) != 0);
  const double start = processSeconds();
  for (auto _ : state)
    if (!frame()) return state.SkipWithError("the program ended");
  state.counters["core"] = (processSeconds() - start) * 60.0 / static_cast<double>(state.iterations());
  state.counters["threads"] = glideThreads();
  glideSetThreads(0);
  SetMenuBackdropReuse(true);
}
// Drawing threads (0: the window's default), and whether an unchanged backdrop frame is shown again
// from the picture kept of it (the game's way in a window) or drawn every time.
BENCHMARK(BM_MenuIdleFrame)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
