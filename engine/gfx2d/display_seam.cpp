// Until the Glide display driver exists, these entries let start-up and the shell run. The open
// creates the program's main window as the display driver does; the shell destroys it.
#include "engine/gfx2d/display.h"

#include "platform/win32/win32.h"

int gfxInit(int) { return 1; }

int gfxOpen() {
  HWND w = CreateWindowExA(WS_EX_TOPMOST, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE,
                           CW_USEDEFAULT, CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (!w) return 0;
  ShowWindow(w, SW_SHOWNORMAL);
  UpdateWindow(w);
  SetFocus(w);
  ShowCursor(0);
  return 1;
}

int gfxClose() { return 1; }
