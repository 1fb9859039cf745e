/*
 * Points a demo's configuration at the shell's own window procedure, clock and display open, and
 * steps the shell by one frame after emptying the message queue.
 */
#include "tools/common/game_shell_host.h"

#include "game/program/shell.h"
#include "game/state/game_state.h"

void demoUseGameShell(DemoHostConfig& cfg) {
  cfg.windowProc = appWindowProc;
  cfg.board.reset();
  cfg.engine = DemoEngine::Full;
  // Reads appClock afresh at each call, so the keyboard follows it.
  cfg.keyClock = []() -> uint32_t { return appClock; };
  cfg.openDisplay = appOpenDisplay;
}

bool demoShellFrame(bool* closed) {
  for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
    if (msg.message == WM_QUIT) {
      *closed = true;
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return appIdle() != 0 && AppState != 2;
}
