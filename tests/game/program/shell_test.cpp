// The application shell on the headless backend, with a recording game in place of the life cycle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/net.h"
#include "game/program/game.h"
#include "game/program/shell.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/data_root.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

// ---- The recording game ----
namespace {
struct FakeGame {
  int inits = 0, frames = 0, exits = 0, quits = 0;
  int quitAfter = 0;  // AppState := 2 at this frame (0 = never)
  std::vector<uint32_t> clocks;     // appClock seen by each frame
  std::vector<uint32_t> realMs;     // window-system time of each frame
  std::vector<int32_t> hideCursor;  // appHideCursor seen by each frame
  std::vector<HWND> windows;        // main window of each frame
  std::function<void(int frame)> onFrame;
  int periodsAtInit = -1;
};
FakeGame g;
int g_exitHandlerRuns = 0;
int g_periodsAtEngineExit = -1;
void exitHandler(int32_t) {
  ++g_exitHandlerRuns;
  g_periodsAtEngineExit = win32TimerPeriodsRaised();
}

int fakeGameInit() {
  ++g.inits;
  g.periodsAtInit = win32TimerPeriodsRaised();
  // Stands for a module that registers its clean-up: shows whether engineExit ran.
  exitPendingRecord = {"test", exitHandler, 0};
  exitRegister(exitNextId());
  logOpen();
  logToFile = 1;
  logPrintf("init\n");
  return 1;
}
int fakeGameFrame() {
  ++g.frames;
  g.clocks.push_back(appClock);
  g.realMs.push_back(timeGetTime());
  g.hideCursor.push_back(appHideCursor);
  g.windows.push_back(win32MainWindow());
  if (g.onFrame) g.onFrame(g.frames);
  if (g.quitAfter && g.frames >= g.quitAfter) AppState = 2;
  return 0;
}
void fakeGameQuitNow() {
  ++g.quits;
  logPrintf("quit\n");
  AppState = 2;
}
int fakeGameExit() {
  ++g.exits;
  logPrintf("exit\n");
  logClose();
  return 0;
}

struct ShellTest : ::testing::Test {
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  // The shell marks the network's sessions with the game's id.
  qxtest::Restore<const uint8_t*> keepApplicationId{netApplicationId};
  Win32Config cfg;
  void SetUp() override {
    shellHooks = ShellHooks{fakeGameInit, fakeGameFrame, fakeGameExit, fakeGameQuitNow};
    begin(cfg);
  }
  void TearDown() override {
    engineExit();  // frees what a run that ended without it left behind
    logClose();
    logToFile = 0;
    win32Configure(Win32Config{});
    shellHooks = ShellHooks{};
  }
  void begin(const Win32Config& c) {
    win32Configure(c);
    appResetState();
    g = FakeGame{};
    g_exitHandlerRuns = 0;
    g_periodsAtEngineExit = -1;
    logClose();
    logToFile = 0;
  }
  void script(const std::string& text) {
    std::string err;
    ASSERT_TRUE(win32LoadScript(text, &err)) << err;
  }
  int run() {
    char cmd[1] = {0};
    return WinMain(GetModuleHandleA(nullptr), nullptr, cmd, SW_SHOWNORMAL);
  }
  int count(UINT message) {
    int n = 0;
    for (const auto& m : win32DispatchLog()) n += m.message == message;
    return n;
  }
};
}  // namespace

TEST_F(ShellTest, GameQuitRunsOneShutdownAndEndsWithZero) {
  g.quitAfter = 5;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.inits, 1);
  EXPECT_EQ(g.frames, 5);
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(g_exitHandlerRuns, 1);
  EXPECT_EQ(count(WM_CLOSE), 1);
  EXPECT_EQ(count(WM_DESTROY), 1);
  EXPECT_EQ(win32MainWindow(), nullptr);
  // Finished: later idle calls do nothing.
  AppState = 2;
  EXPECT_EQ(appIdle(), 1);
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(dir.read("Default.fil"), "init\nexit\n");
}

TEST_F(ShellTest, ClassRegistrationFailureEndsBeforeAnythingStarts) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "SKIDORA";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.inits, 0);
  EXPECT_EQ(win32WindowsCreated(), 0);
  EXPECT_EQ(win32TimerPeriodsRaised(), 0);
}

TEST_F(ShellTest, WindowClassAndWindowAsTheDisplayMakesIt) {
  g.quitAfter = 1;
  g.onFrame = [](int) {
    EXPECT_EQ(win32ClassRegistered("Skidora"), 1);
    EXPECT_NE(win32MainWindow(), nullptr);
    EXPECT_EQ(appDisplayOpen, 1);
    EXPECT_EQ(appActive, 1);
    EXPECT_NE(appNetworkId, nullptr);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.frames, 1);
}

TEST_F(ShellTest, MultimediaTimerWhenThereIsNoCounter) {
  struct Case {
    bool noCounter;
    int atInit, atEngineExit, after;
  };
  for (const Case& c : {Case{true, 1, 1, 0}, Case{false, 0, 0, 0}}) {
    Win32Config k;
    k.noPerformanceCounter = c.noCounter;
    begin(k);
    g.quitAfter = 3;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(g.periodsAtInit, c.atInit) << c.noCounter;
    EXPECT_EQ(g_periodsAtEngineExit, c.atEngineExit) << c.noCounter;
    EXPECT_EQ(win32TimerPeriodsRaised(), c.after) << c.noCounter;
    EXPECT_GT(g.clocks.back(), g.clocks.front()) << "the clock runs on either source";
  }
}

TEST_F(ShellTest, InactiveAppRunsNoFramesAndTheFirstFrameAfterSeesTheGap) {
  script("500 activate 0\n3000 activate 1\n");
  g.quitAfter = 40;
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(g.frames, 40);
  int jumps = 0;
  for (size_t i = 1; i < g.clocks.size(); ++i) {
    EXPECT_FALSE(g.realMs[i] > 530 && g.realMs[i] < 3000) << "frame at " << g.realMs[i];
    uint32_t d = g.clocks[i] - g.clocks[i - 1];
    uint32_t real = g.realMs[i] - g.realMs[i - 1];
    if (d > 100) {
      ++jumps;
      EXPECT_GE(d, 2400u);
      EXPECT_NEAR(static_cast<double>(d), static_cast<double>(real), 2.0);
    } else {
      EXPECT_LE(d, 30u);
    }
  }
  EXPECT_EQ(jumps, 1);
}

TEST_F(ShellTest, AltEnterReopensTheWindowAndFlipsTheCursor) {
  script("100 altenter\n300 altenter\n");
  g.quitAfter = 20;
  g.onFrame = [](int) { SendMessageA(win32MainWindow(), WM_SETCURSOR, 0, 0); };
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  std::vector<HCURSOR> cursors;
  std::vector<int> shown;  // the window system's display counter: the cursor shows at 0 and up
  auto inner = g.onFrame;
  g.onFrame = [&](int f) {
    inner(f);
    cursors.push_back(win32CurrentCursor());
    shown.push_back(win32CursorShowCount());
  };
  const int before = win32CursorShowCount();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.frames, 20) << "a reopen does not end the program";
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(win32WindowsCreated(), 3);
  // Cursor flag: 1 until the first Alt+Enter, 0 until the second, then 1 again.
  std::vector<int32_t> phases{g.hideCursor.front()};
  for (int32_t h : g.hideCursor)
    if (h != phases.back()) phases.push_back(h);
  EXPECT_EQ(phases, (std::vector<int32_t>{1, 0, 1}));
  ASSERT_EQ(shown.size(), cursors.size());
  for (size_t i = 0; i < cursors.size(); ++i) {
    EXPECT_EQ(cursors[i], g.hideCursor[i] ? nullptr : arrow) << i;
    // Hidden by the display's open, shown once more while the arrow is wanted: never deeper.
    EXPECT_EQ(shown[i], before - g.hideCursor[i]) << i;
  }
  EXPECT_EQ(win32CursorShowCount(), before) << "the closed display gives the cursor back";
  EXPECT_NE(g.windows.front(), g.windows[g.windows.size() / 2]);
}

TEST_F(ShellTest, ExternalCloseQuitsTheGameThenShutsDown) {
  script("200 close\n");
  EXPECT_EQ(run(), 0);
  EXPECT_GT(g.frames, 0);
  EXPECT_EQ(g.quits, 1);
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(g_exitHandlerRuns, 1) << "engineExit ran";
  EXPECT_EQ(logPrintf("late\n"), 0) << "the log is closed";
  EXPECT_EQ(dir.read("Default.fil"), "init\nquit\nexit\n");
}

TEST_F(ShellTest, InactiveWithNothingLeftEndsLikeAClose) {
  script("100 activate 0\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.quits, 1);
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(count(WM_DESTROY), 1);
}

TEST_F(ShellTest, QuitCodeBecomesTheExitCode) {
  for (int code : {0, 7, -1}) {
    begin(cfg);
    g.onFrame = [code](int f) {
      if (f == 3) PostQuitMessage(code);
    };
    EXPECT_EQ(run(), code);
    EXPECT_EQ(g.frames, 3);
    engineExit();
  }
}

// The program told to quit while the game runs (the window system's quit, a script's) leaves the
// game as a closed window does: its quit, one shut-down, the engine's exit; then the quit's code.
TEST_F(ShellTest, AQuitWhileTheGameRunsQuitsTheGameFirst) {
  script("200 quit\n");
  EXPECT_EQ(run(), 0);
  EXPECT_GT(g.frames, 0);
  EXPECT_EQ(g.quits, 1);
  EXPECT_EQ(g.exits, 1);
  EXPECT_EQ(g_exitHandlerRuns, 1) << "engineExit ran";
  EXPECT_EQ(dir.read("Default.fil"), "init\nquit\nexit\n");
  // A quit after the game's own end (the window's destruction posts it) quits nothing more.
  begin(cfg);
  g.quitAfter = 3;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g.quits, 0);
  EXPECT_EQ(g.exits, 1);
}

TEST_F(ShellTest, CounterReadingsUse64BitArithmetic) {
  g.quitAfter = 4;
  g.onFrame = [](int f) {
    if (f == 2) win32AdvanceClock(5000ull * 1000000);  // 5000 s: counter x 1000 passes 2^32
  };
  EXPECT_EQ(run(), 0);
  uint32_t d = g.clocks[2] - g.clocks[1];
  EXPECT_GE(d, 5000000u);
  EXPECT_LE(d, 5000100u);
}

TEST_F(ShellTest, HeadlessRunsAreDeterministic) {
  auto once = [&] {
    begin(cfg);
    script("100 activate 0\n700 activate 1\n900 altenter\n");
    g.quitAfter = 30;
    EXPECT_EQ(run(), 0);
    std::vector<uint32_t> trace = g.clocks;
    trace.insert(trace.end(), g.realMs.begin(), g.realMs.end());
    for (const auto& m : win32DispatchLog()) trace.push_back(m.message);
    trace.push_back(timeGetTime());
    engineExit();
    return trace;
  };
  std::vector<uint32_t> a = once();
  std::vector<uint32_t> b = once();
  EXPECT_EQ(a, b);
}

TEST_F(ShellTest, WindowProcedureTable) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = appWindowProc;
  wc.lpszClassName = "Skidora";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Skidora", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(appWindowProc(w, WM_CREATE, 0, 0), 0);
  EXPECT_EQ(appWindowProc(w, WM_ACTIVATEAPP, 1, 0), 0);
  EXPECT_EQ(appActive, 1);
  EXPECT_EQ(appWindowProc(w, WM_ACTIVATEAPP, 0, 0), 0);
  EXPECT_EQ(appActive, 0);
  EXPECT_EQ(appWindowProc(w, WM_KEYDOWN, 'A', 0), 0);
  EXPECT_EQ(appWindowProc(w, WM_SETCURSOR, 0, 0), 1);
  EXPECT_EQ(win32CurrentCursor(), nullptr);
  // Alt+Enter before the display is open does nothing.
  EXPECT_EQ(appWindowProc(w, WM_SYSKEYUP, VK_RETURN, 0), 0);
  EXPECT_EQ(win32WindowsCreated(), 1);
  // While the window is rebuilt its destruction ends nothing.
  appReopening = 1;
  DestroyWindow(w);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(m.message, WM_QUIT);
  appReopening = 0;
  w = CreateWindowExA(0, "Skidora", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(w);
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
  EXPECT_TRUE(quit);
}
