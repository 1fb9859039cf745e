// Private seam between the window stand-in's core (queue, clock, script) and its SDL backend.
#pragma once
#include <string>

#include "platform/win32/win32.h"

struct Win32Window {
  std::string className;
  WNDPROC proc = nullptr;
  bool alive = true;
  bool destroying = false;
  bool visible = false;
  void* native = nullptr;  // SDL_Window* on the SDL backend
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
bool hasFocus(const Win32Window* w);
void showCursor(bool show);
// Polls every waiting SDL event: offers it to the hooks and posts what it means to the window.
void pump();
// Waits at most timeoutMs for an SDL event to arrive (leaves it queued for pump).
void wait(int timeoutMs);
}  // namespace win32sdl

namespace win32core {
// The backend's way into the queue: posts as the window system does (no check of the window).
void postSystem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND windowOfNative(const void* native);
void offerSdlEvent(const void* event);
}  // namespace win32core
