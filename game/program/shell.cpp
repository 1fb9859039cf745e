#include "game/program/shell.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "engine/startup/startup.h"
#include "game/program/game.h"

int32_t appActive = 0;
int32_t appDisplayOpen = 0;
int32_t appHideCursor = 1;
int32_t AppState = 0;
const uint8_t* appNetworkId = nullptr;
ShellHooks shellHooks;

// Marks this game's network sessions; every copy of the game must carry the same bytes.
const uint8_t appGameNetworkId[APP_NETWORK_ID_BYTES] = {0x5d, 0x2a, 0x91, 0x3e, 0xc7, 0x04, 0x4b, 0x6f,
                                                        0x8a, 0x13, 0xf2, 0x65, 0x0b, 0xd9, 0x47, 0x1c};

namespace {
constexpr const char* kClassName = "Skidora";

HINSTANCE g_instance = nullptr;
HCURSOR g_arrow = nullptr;
int32_t g_startupDone = 0;
int32_t g_finished = 0;
int32_t g_usePerfCounter = 0;
int64_t g_counterFrequency = 0;
int64_t g_counterStart = 0;
uint32_t g_lastReading = 0;
uint32_t g_activeTotal = 0;

// The display hides the cursor while it is open and gives it back when it closes; the arrow
// that WM_SETCURSOR sets only shows while the shell counts it shown once more.
void showArrow(bool show) {
  if (appHideCursor == 0) ShowCursor(show ? 1 : 0);
}

void reopenDisplay() {
  appReopening = 1;
  keyExit();
  showArrow(false);
  gfxClose();
  DestroyWindow(win32MainWindow());
  appHideCursor = appHideCursor ? 0 : 1;
  gfxOpen();
  showArrow(true);
  keyInit();
  appReopening = 0;
}

// The window closes, or the program is told to quit, while the game runs: the menus or the race
// are left as their quit leaves them, keeping the settings (and a finished run's results), and
// the game shuts down before the program ends.
void quitRunningGame() {
  if (AppState == 1 && !g_finished) {
    shellHooks.GameQuitNow();
    appIdle();
  }
}
}  // namespace

void appResetState() {
  appActive = 0;
  appDisplayOpen = 0;
  appReopening = 0;
  appHideCursor = 1;
  AppState = 0;
  appClock = 0;
  appNetworkId = nullptr;
  g_instance = nullptr;
  g_arrow = nullptr;
  g_startupDone = 0;
  g_finished = 0;
  g_usePerfCounter = 0;
  g_counterFrequency = 0;
  g_counterStart = 0;
  g_lastReading = 0;
  g_activeTotal = 0;
}

uint32_t appGetTime() {
  uint32_t reading;
  if (g_usePerfCounter) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    reading = static_cast<uint32_t>((now.QuadPart - g_counterStart) * 1000 / g_counterFrequency);
  } else {
    reading = timeGetTime();
  }
  if (g_lastReading == 0) g_lastReading = reading;
  if (appActive == 1) g_activeTotal += reading - g_lastReading;
  g_lastReading = reading;
  return g_activeTotal;
}

int32_t appIdle() {
  if (AppState == 0 && !g_startupDone) {
    g_startupDone = 1;
    appClock = appGetTime();
    shellHooks.GameInit();
    AppState = 1;
    return 1;
  }
  if (AppState == 1 && !g_finished) {
    appClock = appGetTime();
    shellHooks.GameFrame();
    return 1;
  }
  if (AppState == 2 && !g_finished) {
    appClock = appGetTime();
    shellHooks.GameExit();
    engineExit();
    if (!g_usePerfCounter) timeEndPeriod(1);
    g_finished = 1;
    return 0;
  }
  return 1;
}

void appPostClose() { PostMessageA(win32MainWindow(), WM_CLOSE, 0, 0); }

int appOpenDisplay() {
  gfxInit(0);
  if (!gfxOpen()) return 0;
  if (!keyInit()) return 0;
  appDisplayOpen = 1;
  return 1;
}

void appCloseDisplay() {
  showArrow(false);
  gfxClose();
  keyExit();
}

LRESULT appWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      quitRunningGame();  // before the window goes
      break;
    case WM_DESTROY:
      if (appReopening == 1) return 0;
      appCloseDisplay();
      // A window that goes without its close (the close quits the game and shuts it down first)
      // ends the program without the game's shut-down, which is where the log is closed; close it
      // here so the file is complete and released either way.
      logClose();
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATEAPP:
      appActive = static_cast<int32_t>(wParam);
      break;
    case WM_SETCURSOR:
      SetCursor(appHideCursor == 1 ? nullptr : g_arrow);
      return 1;
    case WM_KEYDOWN:
      return 0;  // keys are read through the keyboard module
    case WM_SYSKEYUP:
      if (wParam == VK_RETURN && appDisplayOpen == 1) reopenDisplay();
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
  g_instance = instance;
  appNetworkId = appGameNetworkId;
  netApplicationId = appNetworkId;  // the transport marks its sessions with it

  g_arrow = LoadCursorA(nullptr, IDC_ARROW);
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = appWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = g_instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = g_arrow;
  wc.hbrBackground = GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return 0;

  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0) {
    g_usePerfCounter = 1;
    g_counterFrequency = frequency.QuadPart;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    g_counterStart = start.QuadPart;
  } else {
    g_usePerfCounter = 0;
    timeBeginPeriod(1);
  }

  engineInit();
  // The keyboard's repeat timing runs on the game's clock, which only the shell keeps.
  keySetClock([]() -> uint32_t { return appClock; });
  if (!appOpenDisplay()) return 0;

  MSG msg;
  for (;;) {
    if (appActive == 1) {
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      } else if (!appIdle()) {
        appPostClose();
      }
    } else {
      if (!GetMessageA(&msg, nullptr, 0, 0)) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A quit that did not come through the window's end (the window system's, a script's) finds
  // the game still running.
  quitRunningGame();
  return static_cast<int>(msg.wParam);
}
