// The SDL backend on SDL's dummy video driver: windows and the events that become messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/x11.h"
#include "tests/support/guards.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>

namespace {
struct SdlTest : ::testing::Test {
  qxtest::EnvVar driver{"SDL_VIDEODRIVER", "dummy"};
  HWND w = nullptr;
  SDL_Window* native = nullptr;
  void SetUp() override {
    Win32Config c;
    c.backend = Win32Backend::Sdl;
    c.windowScale = 2;
    win32Configure(c);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Skidora";
    RegisterClassA(&wc);
    w = CreateWindowExA(0, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                        nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "the dummy video driver gives a window";
    native = static_cast<SDL_Window*>(win32NativeWindow(w));
    ASSERT_NE(native, nullptr);
    drain();
  }
  void TearDown() override {
    win32x11::reset();  // a case that failed half way
    win32Configure(Win32Config{});
  }
  std::vector<MSG> drain() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }
  void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(native);
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  void pushKey(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(native);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
};
}  // namespace

TEST(SdlDisplay, DriversThatShowNothingDoNotCountAsADisplay) {
  qxtest::EnvVar driver("SDL_VIDEODRIVER", "dummy");
  Win32Config c;
  c.backend = Win32Backend::Sdl;
  win32Configure(c);
  EXPECT_FALSE(win32SdlAvailable());
  win32Configure(Win32Config{});
}

// No display named is no display, found without starting SDL's drivers (which print their
// failures on the terminal).
TEST(SdlDisplay, NoDisplayNamedIsNoneAndSaysNothing) {
  qxtest::EnvVar x11("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), runtime("XDG_RUNTIME_DIR", nullptr),
      driver("SDL_VIDEODRIVER", nullptr);
  win32Configure(Win32Config{});
  qxtest::Captured err(qxtest::Captured::Stderr);
  EXPECT_FALSE(win32SdlAvailable());
  EXPECT_EQ(err.text(), "");
}

TEST_F(SdlTest, WindowIsThePictureTimesTheScale) {
  int width = 0, height = 0;
  SDL_GetWindowSize(native, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  DestroyWindow(w);
  EXPECT_EQ(win32NativeWindow(w), nullptr);
}

TEST_F(SdlTest, EventsBecomeMessages) {
  struct Want {
    UINT message;
    WPARAM wParam;
  };
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  pushKey(SDL_KEYDOWN, SDLK_a, 0);
  pushKey(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  std::vector<MSG> got = drain();
  std::vector<Want> want{{WM_ACTIVATEAPP, 0}, {WM_ACTIVATEAPP, 1}, {WM_KEYDOWN, 'A'},
                         {WM_SYSKEYUP, VK_RETURN}, {WM_CLOSE, 0}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].hwnd, w) << i;
    EXPECT_EQ(got[i].message, want[i].message) << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
  }
}

TEST_F(SdlTest, EveryEventIsOfferedToTheHooks) {
  std::vector<Uint32> seen;
  int id = win32AddSdlEventHook(
      [&](const void* e) { seen.push_back(static_cast<const SDL_Event*>(e)->type); });
  pushKey(SDL_KEYDOWN, SDLK_x, 0);
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  SDL_PushEvent(&user);
  drain();
  win32RemoveSdlEventHook(id);
  pushKey(SDL_KEYDOWN, SDLK_x, 0);
  drain();
  EXPECT_EQ(seen, (std::vector<Uint32>{SDL_KEYDOWN, SDL_USEREVENT}));
}

TEST_F(SdlTest, ClosingTheWindowEndsAWaitingGetMessage) {
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_CLOSE);
  DispatchMessageA(&m);
  EXPECT_EQ(IsWindow(w), 0);
}

#ifdef SDL_VIDEO_DRIVER_X11
// Another program destroys the window while the program waits for messages and draws nothing (it
// is not focused): only the server's DestroyNotify says so, and the waiting GetMessage gets the
// close. Another window's end changes nothing.
TEST_F(SdlTest, TheServersWordOfADestroyedWindowClosesItInAWaitingGetMessage) {
  win32x11::simulateX11Window(native, 0x2A0001);
  SDL_SysWMmsg other{}, mine{};
  for (SDL_SysWMmsg* m : {&other, &mine}) {
    SDL_VERSION(&m->version);
    m->subsystem = SDL_SYSWM_X11;
    m->msg.x11.event.type = DestroyNotify;
  }
  other.msg.x11.event.xdestroywindow.window = 0x2A0002;
  mine.msg.x11.event.xdestroywindow.window = 0x2A0001;
  SDL_Event e{};
  e.type = SDL_SYSWMEVENT;
  e.syswm.msg = &other;
  SDL_PushEvent(&e);
  EXPECT_TRUE(drain().empty());
  EXPECT_FALSE(win32NativeWindowLost(native));
  e.syswm.msg = &mine;
  SDL_PushEvent(&e);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_TRUE(win32NativeWindowLost(native));
  DispatchMessageA(&m);
  EXPECT_EQ(IsWindow(w), 0);
}
#endif

// Another program destroys the window, or the connection to the display goes: the window counts
// as closed by the user, once, and nothing of SDL touches it again (SDL would wait on it).
TEST_F(SdlTest, AWindowTheWindowSystemTookAwayIsClosedOnce) {
  struct Case {
    const char* what;
    void (*lose)(const void* native);
  };
  const Case cases[] = {
      {"destroyed by another program", [](const void* n) { win32x11::simulateWindowDestroyed(n); }},
      {"the connection gone", [](const void*) { win32x11::simulateDisplayGone(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!w) SetUp();
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(win32NativeWindowLost(native));
    c.lose(native);
    EXPECT_TRUE(win32NativeWindowLost(native));
    // Only this window's messages: a simulated screen an earlier case showed is closed as well.
    auto mine = [&] {
      std::vector<MSG> v;
      for (const MSG& m : drain())
        if (m.hwnd == w) v.push_back(m);
      return v;
    };
    std::vector<MSG> got = mine();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_TRUE(mine().empty());
    DispatchMessageA(&got[0]);  // DefWindowProc destroys it, without SDL
    EXPECT_EQ(IsWindow(w), 0);
    EXPECT_EQ(win32NativeWindow(w), nullptr);
    EXPECT_TRUE(win32x11::anyLost());
    win32x11::reset();
    w = nullptr;
    native = nullptr;
  }
}

// A renderer of the hosts and demos draws into the window's surface, not through an OpenGL whose
// drawing threads crash when another program takes the window away.
TEST_F(SdlTest, RenderersDrawInSoftware) {
  if (std::getenv("SDL_RENDER_DRIVER")) GTEST_SKIP() << "the environment chose a renderer";
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  ASSERT_NE(driver, nullptr);
  EXPECT_STREQ(driver, "software");
}

TEST_F(SdlTest, NoWindowIsMadeOnALostConnection) {
  win32x11::simulateDisplayGone();
  HWND other = CreateWindowExA(0, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(other, nullptr);
  win32x11::reset();
}

#endif
