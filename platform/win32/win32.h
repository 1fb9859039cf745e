// The window-system stand-in: the subset of USER32/KERNEL32/WINMM the program uses, with two
// backends chosen once at start-up (headless: scripted events and a virtual clock; SDL2: a real
// window). Nothing here knows about the engine or the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <functional>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;

struct Win32Window;                  // opaque: one window of the stand-in
using HWND = Win32Window*;
using HINSTANCE = void*;
using HCURSOR = void*;
using HICON = void*;
using HBRUSH = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct POINT { LONG x, y; };
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

union LARGE_INTEGER {
  int64_t QuadPart;
  struct { uint32_t LowPart; int32_t HighPart; } u;
};

// Messages
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT CS_DBLCLKS = 0x0008;
constexpr int IDC_ARROW = 32512;
constexpr int IDI_APPLICATION = 32512;
constexpr int BLACK_BRUSH = 4;
constexpr int SW_SHOWNORMAL = 1;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;

constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

// Window class and windows
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, void* menu, HINSTANCE instance,
                     void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL UpdateWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
HCURSOR LoadCursorA(HINSTANCE instance, int id);
HICON LoadIconA(HINSTANCE instance, int id);
HBRUSH GetStockObject(int id);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);
int GetSystemMetrics(int index);            // the screen is the program's 640x480 picture
HINSTANCE GetModuleHandleA(const char* name);  // the program's instance for a null name

// Message queue
// PM_NOREMOVE only tests (the message stays first in the queue). Finding nothing advances the
// virtual clock by virtualIdleStepUs. WM_QUIT (after PostQuitMessage) comes once the posted
// messages are gone, whatever the filter.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message arrives; 0 on WM_QUIT. Headless, "blocking" moves the virtual clock to the
// next script event (or sleeps until it on the real clock). When no script event is left nothing
// can ever arrive, so the stand-in acts as a user who gives up: it posts WM_CLOSE to the main
// window once, and if that ends nothing (or there is no window) it delivers WM_QUIT with code 0.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Clocks
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // 0 when the counter is switched off
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
DWORD timeGetTime();
UINT timeBeginPeriod(UINT ms);
UINT timeEndPeriod(UINT ms);
void Sleep(DWORD ms);
int win32TimerPeriodsRaised();  // timeBeginPeriod calls not yet matched by timeEndPeriod (tests)

// ---- Stand-in control (used by main(), tools and tests; not part of the emulated interface) ----

enum class Win32Backend { Headless, Sdl };

struct Win32Config {
  Win32Backend backend = Win32Backend::Headless;
  bool virtualClock = true;        // headless only: deterministic clock (see win32Now)
  uint32_t virtualIdleStepUs = 27778;  // virtual clock advance at each empty PeekMessage
  uint32_t virtualReadStepUs = 20;     // virtual clock advance at each clock read
  // Real clock: an empty PeekMessage returns no sooner than this after the previous empty one,
  // handing over any message that arrives meanwhile (0 = at once). The program's own frame
  // rate, as the virtual clock's idle step is; a loop that only polls then no longer spins.
  uint32_t realIdleStepUs = 0;
  bool noPerformanceCounter = false;   // QueryPerformanceFrequency reports no counter
  int windowScale = 0;             // SDL: whole scale factor of the 640x480 picture (0 = fit)
  // SDL: no top-level window gets an SDL window of its own; all live on the simulated screen,
  // which one SDL window shows. Dialogs always live there.
  bool simulatedScreen = false;
};

// Resets the stand-in to a fresh process state (no windows, empty queue, clock at 0) with the
// given configuration. Tests call it in SetUp; main() once.
void win32Configure(const Win32Config& cfg);
const Win32Config& win32Config();
// SDL2 compiled in and a video device that shows windows can be opened (SDL's dummy and offscreen
// drivers do not count, unless win32AcceptInvisibleDrivers said so; windows can still be created
// on them, as the tests do).
bool win32SdlAvailable();
void win32AcceptInvisibleDrivers(bool accept);  // scripted checks of the window path
// For a program that shows a window when it can: configures the stand-in with cfg on the SDL
// backend unless headless is asked for, no display is named (DISPLAY, WAYLAND_DISPLAY) or no
// video driver that shows windows opens (SDL falls back to drivers that show nothing); on the
// headless backend otherwise. Says which on standard output: "<program>: in a window (video
// driver D)" or "<program>: headless (why)", why being "no display" whenever none is named,
// askedWhy ("asked for" unless the program says otherwise) when one is. Returns the backend chosen.
Win32Backend win32StartDisplay(const char* program, Win32Config cfg, bool headlessAsked,
                               const char* askedWhy = "asked for");
// The last win32StartDisplay chose the headless backend (asked for or not); false before any.
bool win32StartedHeadless();

// Microseconds since win32Configure on the clock every stand-in shares (real or virtual). Reading
// it advances a virtual clock by virtualReadStepUs, so busy-waits on the clock terminate
// deterministically.
uint64_t win32Now();
void win32AdvanceClock(uint64_t us);  // virtual clock only; no-op on the real clock
bool win32ClockIsVirtual();           // the shared clock is the virtual one
// From now on the shared clock is the real one, going on from where the virtual clock stood (no
// change on the real clock): for what keeps time with the world outside, a network session.
void win32FollowRealClock();
// The same clock read without advancing the virtual clock (the chip's stores use it).
uint64_t win32NowQuiet();

// The main window of the program (the last created and not destroyed), or null.
HWND win32MainWindow();
// The backend's native window (SDL_Window*) of a window, null on the headless backend.
void* win32NativeWindow(HWND hwnd);
// The window system took a native window away (another program destroyed it, or the connection
// to the display is gone): nothing may be drawn into it any more.
bool win32NativeWindowLost(const void* native);
// A native window made outside the stand-in (a host's own SDL window), watched as the stand-in's
// own are, so that win32NativeWindowLost answers for it.
void win32WatchNativeWindow(void* native);
// Each SDL event (SDL_Event*) a host's own event loop takes, so that the window system's word of
// a destroyed window reaches win32NativeWindowLost.
void win32OfferNativeEvent(const void* sdlEvent);
// Observers of window life, for stand-ins that attach to the window (display, keyboard).
int win32ClassRegistered(const char* className);  // 1 when registered
int win32WindowsCreated();      // windows created since win32Configure (tests)
HCURSOR win32CurrentCursor();   // the cursor last given to SetCursor (null = none)
int win32CursorShowCount();     // ShowCursor's display counter (the cursor shows when >= 0)
bool win32Active();             // what the last WM_ACTIVATEAPP the stand-in produced said

// Timed input script for the headless backend. One event per line: "<ms> <kind> [args...]";
// '#' starts a comment. The stand-in itself handles the kinds "activate 0|1", "close" (the user
// closes the window: WM_CLOSE, on the SDL backend through the window system's close event), "altenter" (WM_SYSKEYUP VK_RETURN), "quit" and
// "wait NAME" (holds the script until the file NAME is in the working directory; the times of
// the events after it count on from the moment it ended); other kinds are
// handed to whoever subscribed to them (the keyboard stand-in takes "key", the joystick one "joy").
// Times are milliseconds since win32Configure and may not decrease; kinds are lower case. An event
// is delivered by the first PeekMessageA/GetMessageA that finds the clock at or past its time:
// messages go to the main window of that moment, "quit" is PostQuitMessage(0), subscribers are
// called there and then. The SDL backend plays a script too (on the real clock).
struct ScriptEvent {
  uint32_t timeMs = 0;
  std::string kind;
  std::vector<std::string> args;
};
// Both replace the current script only when the whole text is valid; otherwise *error says
// "script line N: ..." (the script's bytes that do not print shown as \xNN) and the old script
// stays. A line is valid when its time is, and its kind is one of the stand-in's own, a declared
// or a subscribed one whose check (if any) takes its arguments.
bool win32LoadScript(const std::string& text, std::string* error);
bool win32LoadScriptFile(const char* path, std::string* error);  // a host path; at most 1 MiB
// A kind's check of a line's arguments: empty when they are good, else what the kind takes
// ("key takes ..."), which follows "script line N: ".
using ScriptCheck = std::function<std::string(const std::vector<std::string>& args)>;
// One subscriber per kind: a later call replaces the earlier one (and its check), an empty fn
// withdraws both. Subscriptions and SDL hooks survive win32Configure (modules subscribe once at
// start).
void win32SubscribeScript(const std::string& kind, std::function<void(const ScriptEvent&)> fn,
                          ScriptCheck check = {});
// For a stand-in that subscribes only once it is used (after the script was read): declares its
// kind and check at program start, so that its lines are checked when the script is loaded.
void win32DeclareScriptKind(const std::string& kind, ScriptCheck check);
size_t win32ScriptRemaining();  // events not yet delivered
// Posts a message as if the window system had produced it (tests).
void win32InjectMessage(UINT message, WPARAM wParam, LPARAM lParam);

// SDL backend: the stand-ins that read SDL events (keyboard, joysticks) register here; every event
// pumped by the message queue is offered to each of them.
// Stand-ins that must run while the program does not call them (a hosted network session)
// register here: every message-queue pass (PeekMessageA, GetMessageA) calls each hook.
int win32AddPumpHook(std::function<void()> fn);  // an id for win32RemovePumpHook
void win32RemovePumpHook(int id);

// Returns an id for win32RemoveSdlEventHook.
int win32AddSdlEventHook(std::function<void(const void* sdlEvent)> fn);
void win32RemoveSdlEventHook(int id);

// Recorder: every message handed to a window procedure, in order (tests): dispatched from the
// queue, or sent (SendMessageA, and the stand-in's own WM_CREATE/WM_DESTROY/WM_SETCURSOR).
// Headless backend only, and at most 2^20 entries.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  HWND hwnd = nullptr;
  bool sent = false;
};
const std::vector<RecordedMessage>& win32DispatchLog();
void win32ClearDispatchLog();
