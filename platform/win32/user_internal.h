// What the files of the window system's user half share (user.cpp and user_*.cpp): its state,
// the window tree's geometry and the control behaviour the scripted host reuses. Private to
// platform/win32.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/user.h"
#include "platform/win32/win32_internal.h"

namespace win32user {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapseMs;
  TIMERPROC proc;
  uint64_t dueUs;
  bool posted;
};

struct Icon {
  HINSTANCE instance;
  int id;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  std::vector<uint8_t> mask;     // 1 = transparent
};

struct UserState {
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7000;
  std::map<std::pair<HINSTANCE, int>, std::unique_ptr<Icon>> icons;
  std::vector<HWND> modalStack;
  std::vector<MessageBoxRecord> boxes;
  int boxAnswer = 0;
  std::string title;
  HWND pressedControl = nullptr;
  // The system palette of an 8-bit screen: 20 static colours, the rest realized.
  std::vector<uint32_t> palette;
  int paletteUsed = 20;
  std::unordered_map<uint32_t, uint32_t> nearestCache;
};

UserState& us();
std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)>& finder();

// ---- The window tree (user.cpp) ----

bool iequal(const std::string& a, const char* b);
bool isClass(const Win32Window* w, const char* name);
bool isDialog(const Win32Window* w);
DWORD buttonType(const Win32Window* w);

inline constexpr int kBorder = 3;
inline constexpr int kCaption = 18;

bool framed(const Win32Window* w);
// The client area's top-left corner in screen pixels.
POINT clientOrigin(const Win32Window* w);
SIZE clientSize(const Win32Window* w);
Win32Window* root(Win32Window* w);
bool shown(const Win32Window* w);
bool usable(const Win32Window* w);
// Controls are drawn by the screen itself; only a dialog's own painting needs WM_PAINT.
void invalidate(Win32Window* w);
std::vector<Win32Window*> topLevel();
Win32Window* findChild(Win32Window* parent, int id);
// Depth first: a control of that id anywhere below the window.
Win32Window* findDeep(Win32Window* parent, int id);
void registerClass(const char* name, WNDPROC proc);

// ---- Controls (user_controls.cpp) ----

void notifyParent(Win32Window* ctl, UINT code);
// What a click on a button does: auto check boxes toggle, auto radio buttons check themselves
// and clear the others of their group, then the parent hears of it.
void clickButton(Win32Window* b);
void registerControlClasses();  // BUTTON, STATIC, COMBOBOX

// ---- Dialogs (user_dialogs.cpp) ----

void registerDialogClass();  // #32770

// ---- Screen drawing (user_screen.cpp) ----

void resetPalette();

// ---- The scripted host (user_script.cpp) ----

void scriptUi(const ScriptEvent& ev);

}  // namespace win32user
