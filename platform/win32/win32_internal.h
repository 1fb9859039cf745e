// The private interface between the window stand-in's core (queue, clock, script) and its SDL backend.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

struct DialogTemplate;

struct Win32Window {
  std::string className;
  WNDPROC proc = nullptr;
  bool alive = true;
  bool destroying = false;
  bool visible = false;
  void* native = nullptr;  // SDL_Window* on the SDL backend
  bool lossPosted = false;  // the window system took the native window away; the close is posted
  // Window tree and geometry: a child's rectangle is in its parent's client coordinates, a
  // top-level window's in screen pixels.
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // creation order, which is the hit-test order
  int id = 0;
  uint32_t style = 0, exStyle = 0;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  bool enabled = true;
  uint64_t zorder = 0;          // top-level windows: larger is nearer the top
  bool needsPaint = false;
  std::vector<uint32_t> layer;  // what the window painted on its client area (0xAARRGGBB)
  int layerW = 0, layerH = 0;
  // Controls.
  int check = 0;
  std::vector<std::string> items;
  int selection = -1;
  void* icon = nullptr;
  bool pressed = false;
  // Dialogs.
  intptr_t (*dlgProc)(HWND, unsigned, uintptr_t, intptr_t) = nullptr;
  intptr_t msgResult = 0, dlgUser = 0, userData = 0;
  bool modal = false, ended = false;
  intptr_t endResult = 0;
  void* instance = nullptr;
};

namespace win32sdl {
// All of these do nothing (or fail) when SDL2 is not compiled in.
bool initVideo();
bool displayAvailable();  // a video driver that shows windows to a player
extern bool acceptInvisible;  // the dummy and offscreen drivers count as showing windows
const char* driverName();  // the video driver in use, "" when none
// Queues the window system's close request for the window, as a user's click makes it.
bool pushClose(Win32Window* w);
bool createWindow(Win32Window* w, const char* title, bool visible, int scale);
void destroyWindow(Win32Window* w);
void showWindow(Win32Window* w, bool show);
void focusWindow(Win32Window* w);
// A message box of SDL's own over the window (the simulated screen's when none), an error box or
// an information box, waited for until it is answered; false when it cannot be shown.
bool messageBox(const char* caption, const char* text, Win32Window* over, bool error);
// The simulated screen in one window (created on first use), scaled to fit; the title as given.
void presentScreen(int width, int height, const uint32_t* pixels, const char* title);
void closeScreen();
bool hasFocus(const Win32Window* w);
void showCursor(bool show);
// Polls every waiting SDL event: offers it to the hooks and posts what it means to the window.
void pump();
// Waits at most timeoutMs for an SDL event to arrive (leaves it queued for pump).
void wait(int timeoutMs);
}  // namespace win32sdl

namespace win32signals {
// Runs `show`, a message box the calling thread waits on until it is answered, so that a SIGTERM
// or SIGINT meanwhile takes the box down at once and the call returns as after its answer; the
// signal is then raised again, for whatever the program had handle it (SDL makes it a quit). A
// signal the program ignores stays ignored. show's result, or true when a signal took the box down.
bool untilSignalled(const std::function<bool()>& show);
}  // namespace win32signals

namespace win32core {
Win32Window* findAlive(HWND hwnd);
// Every window created since win32Configure, dead ones included (in creation order).
std::vector<Win32Window*> allWindows();
uint64_t nowQuiet();
bool isVirtual();
uint64_t nextZ();
void removeQueued(HWND hwnd, UINT message, WPARAM wParam);
HICON userModuleIcon(HINSTANCE instance, int id);  // null when the module has no such icon
// The windowing half (user.cpp): classes it registers at configure, timers and paints the queue
// produces, what DefWindowProc does for it, and what it tidies when a window dies.
void userConfigure();
void userPump(uint64_t nowUs);
uint64_t userNextTimerUs();  // UINT64_MAX when no timer runs
bool userSynthesize(MSG* out, HWND hwnd, bool remove);
bool userDispatchTimer(const MSG& m);
void userWindowDestroyed(HWND hwnd);
HWND userTopWindow();
bool userScreenShown();  // a visible top-level window lives on the simulated screen
void audioConfigure();   // audio.cpp: forgets an earlier failure to open a device
// The backend's way into the queue: posts as the window system does (no check of the window).
void postSystem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND windowOfNative(const void* native);
void offerSdlEvent(const void* event);
}  // namespace win32core
