// Test set-up shared by everything that opens the display.
#pragma once
#include "platform/win32/win32.h"

namespace qxtest {

// A fresh headless window system with the application's window class, as the shell registers it.
inline void freshWindowSystem() {
  win32Configure(Win32Config());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Skidora";
  RegisterClassA(&wc);
}

}  // namespace qxtest
