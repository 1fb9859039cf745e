// The menus' own entry, frame and exit, which the front end's three calls use unless the quick
// start runs.
#pragma once

int MenusEnter();
int MenusFrame();
int MenusShutdown();
int QuickStartFrame();

// Pieces of the frame, for tests: the joystick keys of one tick, steps 3 to 12 of a tick (true
// when a closing fade has ended), the intro's palette step and the CD and effect-volume step.
void MenuJoystickKeys();
bool MenuRunTick();
void MenuIntroPalette();
void MenuMediaSettings();
