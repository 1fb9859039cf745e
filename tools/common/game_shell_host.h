// The demo host set up as the game's shell starts (WinMain): the shell's window procedure and
// display open, the keyboard on the application clock, the board left to the display driver.
// For the demos and benchmarks that run the game itself.
#pragma once
#include "tools/common/demo_host.h"

void demoUseGameShell(DemoHostConfig& cfg);

// The messages, then one game frame, as the shell's loop runs them; false once the program is to
// end: the game quit, or the window was closed (then *closed is set, and the shell has shut the
// display).
bool demoShellFrame(bool* closed);
