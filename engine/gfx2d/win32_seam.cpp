// Weak placeholders of the window calls the display driver makes, until the window stand-in
// lands: its definitions take precedence over these.
#include "platform/win32/win32.h"

namespace {
struct Placeholder {};
Placeholder window;
}  // namespace

__attribute__((weak)) HWND CreateWindowExA(DWORD, const char*, const char*, DWORD, int, int, int,
                                           int, HWND, void*, HINSTANCE, void*) {
  return reinterpret_cast<HWND>(&window);
}
__attribute__((weak)) BOOL UpdateWindow(HWND) { return 1; }
__attribute__((weak)) HWND SetFocus(HWND) { return nullptr; }
__attribute__((weak)) int ShowCursor(BOOL show) { return show ? 0 : -1; }
__attribute__((weak)) void* win32NativeWindow(HWND) { return nullptr; }

namespace {
uint64_t placeholderClock = 0;
}  // namespace
__attribute__((weak)) uint64_t win32Now() { return placeholderClock += 20; }
__attribute__((weak)) void win32AdvanceClock(uint64_t us) { placeholderClock += us; }
