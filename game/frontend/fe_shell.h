// The menus' own entry, frame and exit, which the front end's three calls use unless the quick
// start runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// The shell's clock.
double MenuTicksElapsed();  // ticks since the previous call: 0.01 for none, at most 10.8
// The millisecond clock the shell samples (the application's clock; tests may replace it).
extern uint32_t (*frontEndClock)();

// Helpers the front end's files share.
// The slot of the current page in MenuPageTable, -1 when it is none of them.
int32_t CurrentMenuSlot();
// MenuTexts row of the language in use; "" when the tables hold none.
const char* MenuText(int32_t row);
// The table the menus pass keys through (the manager's, else the keyboard's).
std::atomic<uint8_t>* MenuPressedKeys();
// Clears the back buffer to palette colour 0.
void ClearMenuColourBuffer();
// Zero-filled blocks of the menus; null when memory is short (tests may replace it).
extern void* (*frontEndAllocate)(size_t bytes);
// Reads count bytes at offset into a block; a missing or short file logs a line (the rest stays 0).
void ReadMenuFile(const char* path, void* block, uint32_t count, int32_t offset);
// Clears the back buffer, draws the loading text of the language in use and presents it.
void DrawLoadingText();
