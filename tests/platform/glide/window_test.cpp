// The SDL presentation of the front buffer on SDL's dummy video driver: the window the picture is
// shown in can be closed under it at any time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/guards.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>

namespace {
struct GlideWindow : ::testing::Test {
  qxtest::EnvVar driver{"SDL_VIDEODRIVER", "dummy"};
  HWND window = nullptr;
  void SetUp() override {
    Win32Config c;
    c.backend = Win32Backend::Sdl;
    win32Configure(c);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Skidora";
    RegisterClassA(&wc);
    window = open();
    ASSERT_NE(window, nullptr) << "the dummy video driver gives a window";
  }
  void TearDown() override {
    glideAttachWindow(nullptr);
    glideConfigure(GlideConfig{});
    win32Configure(Win32Config{});
  }
  static HWND open() {
    return CreateWindowExA(0, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // The colour the window shows at its centre.
  static uint32_t shown(SDL_Window* w) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s || s->format->BytesPerPixel != 4) return ~0u;
    const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(s->h / 2) * s->pitch;
    Uint8 r, g, b;
    SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[s->w / 2], s->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | g << 8 | b;
  }
  static void swapCleared(GrColor_t colour) {
    grBufferClear(colour, 255, 0xFFFF);
    grBufferSwap(0);
  }
};

TEST_F(GlideWindow, SwapsAfterTheWindowIsClosedShowNothingAndANewWindowShowsAgain) {
  GlideConfig cfg;
  cfg.backend = GlideBackend::Sdl;
  glideConfigure(cfg);
  glideAttachWindow(win32NativeWindow(window));
  grGlideInit();
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                           GR_ORIGIN_UPPER_LEFT, 2, 0));
  swapCleared(0x00FF0000);
  SDL_Window* first = static_cast<SDL_Window*>(win32NativeWindow(window));
  EXPECT_EQ(shown(first), 0xFF0000u) << "the swap showed the picture";

  // The user closes the window: the window system destroys it while the board is still open.
  PostMessageA(window, WM_CLOSE, 0, 0);
  for (MSG m; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&m);
  ASSERT_FALSE(IsWindow(window));
  SDL_ClearError();
  for (int i = 0; i < 3; ++i) swapCleared(0x0000FF00);
  // Nothing was asked of SDL about the dead window (a stale handle makes it say "Invalid window").
  EXPECT_STREQ(SDL_GetError(), "");
  EXPECT_EQ(glideSwapCount(), 4);
  grSstWinClose();

  HWND second = open();
  ASSERT_NE(second, nullptr);
  glideAttachWindow(win32NativeWindow(second));
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                           GR_ORIGIN_UPPER_LEFT, 2, 0));
  swapCleared(0x000000FF);
  EXPECT_EQ(shown(static_cast<SDL_Window*>(win32NativeWindow(second))), 0x0000FFu);
  grSstWinClose();
  DestroyWindow(second);
  grGlideShutdown();
}
// Uncovered by another window while the program draws nothing (an inactive program waits for
// messages), the window shows the last picture again, not what covered it.
TEST_F(GlideWindow, AnUncoveredWindowShowsItsPictureAgain) {
  GlideConfig cfg;
  cfg.backend = GlideBackend::Sdl;
  glideConfigure(cfg);
  SDL_Window* native = static_cast<SDL_Window*>(win32NativeWindow(window));
  glideAttachWindow(native);
  grGlideInit();
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                           GR_ORIGIN_UPPER_LEFT, 2, 0));
  swapCleared(0x00FF0000);
  ASSERT_EQ(shown(native), 0xFF0000u);
  // What another window left there.
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 255, 0));
  ASSERT_EQ(shown(native), 0x00FF00u);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = SDL_GetWindowID(native);
  SDL_PushEvent(&e);
  MSG m;
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the window system's pump
  EXPECT_EQ(shown(native), 0xFF0000u);
  EXPECT_EQ(glideSwapCount(), 1) << "shown again, not a new frame";
  grSstWinClose();
  grGlideShutdown();
}

// In a window the swap waits for the next retrace on the real clock: frames come at most 60 a
// second, whatever the program does between them.
TEST_F(GlideWindow, SwapsInAWindowArePacedByTheRetrace) {
  GlideConfig cfg;
  cfg.backend = GlideBackend::Sdl;
  glideConfigure(cfg);
  glideAttachWindow(win32NativeWindow(window));
  glideSetClock(win32Now, win32AdvanceClock);  // as the display module sets it
  grGlideInit();
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                           GR_ORIGIN_UPPER_LEFT, 2, 0));
  grBufferSwap(1);
  const uint64_t start = win32Now();
  for (int i = 0; i < 6; ++i) grBufferSwap(1);
  EXPECT_GE(win32Now() - start, 5u * 16667u) << "six swaps span at least five retrace periods";
  const uint64_t before = win32Now();
  grBufferSwap(2);
  EXPECT_GE(win32Now() - before, 16667u) << "an interval of 2 waits past the next retrace";
  grSstWinClose();
  grGlideShutdown();
}
// The doubled picture in a window of its size: every window pixel is the colour of its picture
// pixel as SDL maps it, for every 565 value, and after frames that changed only some rows or pixels.
TEST(GlideWindowPicture, EveryColourIsShownDoubledAsSdlMapsIt) {
  qxtest::EnvVar driver("SDL_VIDEODRIVER", "dummy");
  Win32Config wc;
  wc.backend = Win32Backend::Sdl;
  wc.windowScale = 2;
  win32Configure(wc);
  qxtest::OnExit fresh([] {
    glideAttachWindow(nullptr);
    glideConfigure(GlideConfig{});
    win32Configure(Win32Config{});
  });
  WNDCLASSA cls{};
  cls.lpfnWndProc = DefWindowProcA;
  cls.lpszClassName = "Skidora";
  RegisterClassA(&cls);
  HWND window = CreateWindowExA(0, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SDL_Window* native = static_cast<SDL_Window*>(win32NativeWindow(window));
  GlideConfig cfg;
  cfg.backend = GlideBackend::Sdl;
  cfg.windowScale = 2;
  glideConfigure(cfg);
  glideAttachWindow(native);
  grGlideInit();
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0));
  std::vector<uint16_t> picture(640 * 480);
  auto present = [&] {
    GrLfbInfo_t info{};
    info.size = sizeof info;
    ASSERT_TRUE(
        grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        static_cast<uint16_t*>(info.lfbPtr)[y * (info.strideInBytes / 2) + x] = picture[y * 640 + x];
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    grBufferSwap(0);
  };
  auto expectShown = [&](const char* when) {
    SDL_Surface* s = SDL_GetWindowSurface(native);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, 1280);
    ASSERT_EQ(s->h, 960);
    int wrong = 0;
    for (int y = 0; y < 960; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch);
      for (int x = 0; x < 1280; ++x) {
        const uint16_t c = picture[(y / 2) * 640 + x / 2];
        const uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
        const Uint32 want =
            SDL_MapRGB(s->format, Uint8(r5 << 3 | r5 >> 2), Uint8(g6 << 2 | g6 >> 4), Uint8(b5 << 3 | b5 >> 2));
        if (row[x] != want && wrong++ < 3)
          ADD_FAILURE() << when << ": window pixel " << x << "," << y << " of 565 colour " << c;
      }
    }
    EXPECT_EQ(wrong, 0) << when;
  };
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 40503u);  // every value
  present();
  expectShown("the first frame");
  for (int y = 100; y < 140; ++y)
    for (int x = 0; x < 640; ++x) picture[y * 640 + x] = static_cast<uint16_t>(~picture[y * 640 + x]);
  present();
  expectShown("a frame that changed forty rows");
  // Single pixels here and there, at every place in a piece of eight, in rows that otherwise stay.
  for (int y = 0; y < 480; y += 7) picture[y * 640 + (y * 13) % 640] ^= 0x0821;
  present();
  expectShown("a frame that changed single pixels");
  grSstWinClose();
  grGlideShutdown();
  DestroyWindow(window);
}
}  // namespace

#endif
