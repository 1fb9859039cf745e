// Until the window-system stand-in lands, the few of its calls the input stand-ins use: a virtual
// clock, no main window and script subscriptions that never fire. Built only while
// platform/win32 has no win32.cpp of its own.
#include <functional>
#include <string>

#include "platform/win32/win32.h"

namespace {
Win32Config pendingCfg;
uint64_t pendingUs = 0;
}  // namespace

void win32Configure(const Win32Config& cfg) {
  pendingCfg = cfg;
  pendingUs = 0;
}
const Win32Config& win32Config() { return pendingCfg; }
uint64_t win32Now() { return pendingUs += pendingCfg.virtualReadStepUs; }
void win32AdvanceClock(uint64_t us) { pendingUs += us; }
DWORD timeGetTime() { return DWORD(win32Now() / 1000); }
HWND win32MainWindow() { return nullptr; }
void* win32NativeWindow(HWND) { return nullptr; }
void win32SubscribeScript(const std::string&, std::function<void(const ScriptEvent&)>) {}
void win32AddSdlEventHook(std::function<void(const void*)>) {}
