// The application shell: the program's entry, its message loop, the application state machine
// that drives the game's start-up, frames and shut-down, and the window procedure.
#pragma once
#include <cstdint>

#include "game/program/game.h"
#include "game/state/game_state.h"  // appClock and appReopening, which the shell writes
#include "platform/win32/win32.h"

extern int32_t appActive;       // 1 while the application is the active one (WM_ACTIVATEAPP)
extern int32_t appDisplayOpen;  // 1 once appOpenDisplay opened the display and the keyboard
extern int32_t appHideCursor;   // 1 = no cursor over the window; flipped by Alt+Enter
extern int32_t AppState;        // 0 start-up pending, 1 running frames, 2 shutting down

// The program's network application identifier, published at entry for the transport.
extern const uint8_t* appNetworkId;
constexpr int APP_NETWORK_ID_BYTES = 16;
// The bytes themselves (a peer that joins the game's sessions without the shell needs them).
extern const uint8_t appGameNetworkId[APP_NETWORK_ID_BYTES];

// The exit code of the message loop, or 0 when the class or the display cannot be set up. The
// command line is not read (main() parses the options).
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
int32_t appIdle();  // 0 asks the caller to close the window
LRESULT appWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
uint32_t appGetTime();
int appOpenDisplay();
void appCloseDisplay();
void appPostClose();

// Puts the shell back into its program-start state (tests run WinMain more than once).
void appResetState();

// The game's life cycle as the shell calls it: the real one unless a test puts a recording game in
// its place.
struct ShellHooks {
  int (*GameInit)() = ::GameInit;
  int (*GameFrame)() = ::GameFrame;
  int (*GameExit)() = ::GameExit;
  void (*GameQuitNow)() = ::GameQuitNow;
};
extern ShellHooks shellHooks;
