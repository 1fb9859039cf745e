// Window classes, windows and the message queue of the headless backend.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32.h"

namespace {
// Every message that reaches testProc, sent or dispatched, in order.
std::vector<UINT> g_seen;
// The answer to WM_CREATE; -1 makes the window creation fail.
LRESULT g_createResult = 0;

// Records first and answers afterwards, so a refused WM_CREATE is seen too. The 42 shows that a
// result comes from this procedure; the rest goes to the default handling, which destroys the
// window on WM_CLOSE.
LRESULT testProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(message);
  if (message == WM_CREATE) return g_createResult;
  if (message == WM_USER + 1) return 42;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct QueueTest : ::testing::Test {
  // Configuring comes first because it drops all classes. g_createResult is reset since one test
  // leaves it at -1.
  void SetUp() override {
    win32Configure(Win32Config{});
    g_seen.clear();
    g_createResult = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = testProc;
    wc.lpszClassName = "Test";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  HWND create() {
    return CreateWindowExA(0, "test", "t", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                           nullptr);
  }
  // Drops the activation that a new window gets.
  HWND createQuiet() {
    // The loop empties the queue for all windows, so a test has to create its windows before it
    // posts anything. Clearing the log and g_seen then hides the WM_CREATE.
    HWND w = create();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    win32ClearDispatchLog();
    g_seen.clear();
    return w;
  }
};
}  // namespace

TEST_F(QueueTest, ClassNamesAreCaseInsensitiveAndUnique) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = testProc;
  wc.lpszClassName = "TEST";
  // SetUp has registered "Test", and a name that differs only in case counts as the same class.
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(win32ClassRegistered("tEsT"), 1);
  wc.lpfnWndProc = nullptr;
  wc.lpszClassName = "Other";
  EXPECT_EQ(RegisterClassA(&wc), 0) << "a class needs a window procedure";
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  HWND w = create();
  EXPECT_EQ(UnregisterClassA("test", nullptr), 0) << "a window of the class still exists";
  DestroyWindow(w);
  EXPECT_EQ(UnregisterClassA("test", nullptr), 1);
  EXPECT_EQ(win32ClassRegistered("Test"), 0);
}

TEST_F(QueueTest, CreateSendsCreateAndPostsActivation) {
  HWND w = create();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(win32MainWindow(), w);
  EXPECT_EQ(win32NativeWindow(w), nullptr);
  // Only WM_CREATE has reached the procedure: it is sent during creation, while the activation
  // waits in the queue until it is fetched.
  ASSERT_EQ(g_seen, std::vector<UINT>{WM_CREATE});
  EXPECT_TRUE(win32DispatchLog().at(0).sent);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_ACTIVATEAPP);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_TRUE(win32Active());
}

TEST_F(QueueTest, CreateFailsForUnknownClassOrRefusedCreate) {
  EXPECT_EQ(CreateWindowExA(0, "nope", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  // A window that refuses WM_CREATE still gets WM_DESTROY, and the caller gets null.
  g_createResult = -1;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(win32MainWindow(), nullptr);
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
}

TEST_F(QueueTest, PeekNoRemoveOnlyLooks) {
  HWND w = createQuiet();
  PostMessageA(w, WM_USER, 1, 0);
  PostMessageA(w, WM_USER, 2, 0);
  MSG m;
  // Looking twice gives the same first message, because PM_NOREMOVE leaves it in place.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 1);
    EXPECT_EQ(m.wParam, 1u);
  }
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0);
}

TEST_F(QueueTest, FiltersByWindowAndRange) {
  HWND a = createQuiet();
  HWND b = createQuiet();
  PostMessageA(a, WM_USER, 1, 0);
  PostMessageA(b, WM_KEYDOWN, 2, 0);
  MSG m;
  // The window filter passes over the earlier message for a, which stays queued and is found next
  // by its message range.
  ASSERT_EQ(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE), 1);
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_EQ(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE), 1);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(PeekMessageA(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE), 0);
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesWithItsCode) {
  HWND w = createQuiet();
  // The quit is posted first but comes out last: it waits until no posted message is left.
  PostQuitMessage(-1);
  PostMessageA(w, WM_USER, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_EQ(PeekMessageA(&m, w, WM_USER, WM_USER, PM_NOREMOVE), 1) << "quit ignores filters";
  EXPECT_EQ(m.message, WM_QUIT);
  // GetMessageA returns 0 for WM_QUIT, which ends a message loop. The exit code travels in the
  // unsigned wParam, so it is cast back to int to compare with -1.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0) << "taken once";
}

TEST_F(QueueTest, DispatchAndSendReachTheClassProcedureAndAreRecorded) {
  HWND w = createQuiet();
  PostMessageA(w, WM_USER + 1, 5, 6);
  MSG m;
  GetMessageA(&m, nullptr, 0, 0);
  EXPECT_EQ(DispatchMessageA(&m), 42);
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 7, 8), 42);
  const auto& log = win32DispatchLog();
  // Fetching a message isn't logged, only its delivery: one entry for the dispatch and one for the
  // send, told apart by the sent flag.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].message, WM_USER + 1u);
  EXPECT_EQ(log[0].wParam, 5u);
  EXPECT_EQ(log[0].lParam, 6);
  EXPECT_FALSE(log[0].sent);
  EXPECT_EQ(log[1].hwnd, w);
  EXPECT_TRUE(log[1].sent);
}

TEST_F(QueueTest, CloseTakesDefaultHandlingAndDestroys) {
  HWND w = createQuiet();
  // Left in the queue on purpose of the check below: destroying the window must take it away.
  PostMessageA(w, WM_USER, 0, 0);
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(IsWindow(w), 0);
  EXPECT_EQ(win32MainWindow(), nullptr);
  MSG m;
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0) << "its queued messages died with it";
  EXPECT_EQ(DestroyWindow(w), 0);
  EXPECT_EQ(PostMessageA(w, WM_USER, 0, 0), 0);
  // The message is filled in by hand with the dead handle. Dispatching it returns 0 and reaches no
  // procedure, so g_seen stays at two entries.
  m.hwnd = w;
  m.message = WM_USER;
  EXPECT_EQ(DispatchMessageA(&m), 0);
  EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(QueueTest, MainWindowFallsBackToTheLastLiveOne) {
  HWND a = createQuiet();
  HWND b = createQuiet();
  // The newest window is the main one. When it is destroyed the role goes back to a, while the
  // count of windows created stays at 2.
  EXPECT_EQ(win32MainWindow(), b);
  DestroyWindow(b);
  EXPECT_EQ(win32MainWindow(), a);
  EXPECT_EQ(win32WindowsCreated(), 2);
}

TEST_F(QueueTest, InjectedMessagesGoToTheMainWindow) {
  HWND w = createQuiet();
  // No window is named here; the main window is filled in as the receiver.
  win32InjectMessage(WM_SETCURSOR, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_SETCURSOR);
}

TEST_F(QueueTest, CursorStateFollowsSetCursorAndShowCursor) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_NE(arrow, nullptr);
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(win32CurrentCursor(), arrow);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  // ShowCursor returns the new count, which starts at 0: hiding gives -1 and showing gives 0
  // again. SetCursor, in contrast, returns the previous cursor.
  EXPECT_EQ(ShowCursor(0), -1);
  EXPECT_EQ(ShowCursor(1), 0);
  EXPECT_EQ(win32CursorShowCount(), 0);
}

TEST_F(QueueTest, ConfigureStartsAFreshProcess) {
  HWND w = create();
  // Together with the window and its waiting activation, a pending quit and a raised timer period
  // are left behind, and configuring must clear all of them.
  PostQuitMessage(3);
  timeBeginPeriod(1);
  win32Configure(Win32Config{});
  EXPECT_EQ(IsWindow(w), 0);
  EXPECT_EQ(win32MainWindow(), nullptr);
  EXPECT_EQ(win32ClassRegistered("Test"), 0);
  EXPECT_EQ(win32TimerPeriodsRaised(), 0);
  EXPECT_TRUE(win32DispatchLog().empty());
  MSG m;
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0);
}

namespace {

// A pump hook runs on every pass of the queue, whether a message waits or not, until removed.
TEST_F(QueueTest, PumpHooksRunOnEveryQueuePassUntilRemoved) {
  int calls = 0;
  // The hook refers to the local counter, so it must be removed before the test ends.
  const int id = win32AddPumpHook([&calls] { ++calls; });
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // Two empty polls count as two passes, and looking without removing counts like a real fetch.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(calls, 2);
  win32InjectMessage(WM_USER, 0, 0);
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(calls, 3);
  win32RemovePumpHook(id);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(calls, 3);
}

}  // namespace
