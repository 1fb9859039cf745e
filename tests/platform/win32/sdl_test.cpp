// The SDL backend on SDL's dummy video driver: windows and the events that become messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/win32.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>

namespace {
struct SdlTest : ::testing::Test {
  HWND w = nullptr;
  SDL_Window* native = nullptr;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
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
  void TearDown() override { win32Configure(Win32Config{}); }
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
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Win32Config c;
  c.backend = Win32Backend::Sdl;
  win32Configure(c);
  EXPECT_FALSE(win32SdlAvailable());
  win32Configure(Win32Config{});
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

#endif
