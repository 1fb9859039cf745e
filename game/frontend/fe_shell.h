// The menus' own entry, frame and exit, which the front end's three calls use unless the quick
// start runs.
#pragma once

int MenusEnter();
int MenusFrame();
int MenusShutdown();
// The window closes while the menus run: the choices are committed and the record written, as
// the quit confirmation does at the end of its fade (a closing fade that has already ended wrote
// it).
void MenusQuitNow();

// Pieces of the frame, for tests: the joystick keys of one tick, one tick's work (true when a
// closing fade has ended), a frame's ticks (whole ones, then the rest; true as for one tick), the
// intro's palette step and the CD and effect-volume step.
void MenuJoystickKeys();
bool MenuRunTick();
bool MenuRunTicks(double frameTicks);
void MenuIntroPalette();
void MenuMediaSettings();

// The shell's clock: ticks since the previous call (frontEndClock), 0.01 for none, at most 10.8.
double MenuTicksElapsed();
