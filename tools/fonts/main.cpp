// demo-fonts: every demo font printed left, centred and right, and a rotating, scaling sprite,
// composed in an 8-bit canvas. With a display it runs in a window (Escape or closing ends it);
// headless, or with --out FILE, it writes one frame as a BMP image (default fonts_demo.bmp).
//   demo-fonts [--headless] [--out FILE] [--frames N] [--script FILE] [--window]
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/col.h"
#include "datakit/maths.h"
#include "datakit/palette.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int kW = 640, kH = 480;

struct DemoFont {
  const char* path;
  const char* sample;  // what the font has glyphs for
};
const DemoFont kFonts[] = {
    {"marvolin\\data\\red_dark.qft", "RED DARK"},  {"marvolin\\data\\red_lite.qft", "RED LITE"},
    {"marvolin\\data\\bluedark.qft", "BLUE DARK"}, {"marvolin\\data\\bluelite.qft", "BLUE LITE"},
    {"marvolin\\data\\red_grey.qft", "RED GREY"},  {"marvolin\\data\\bluegrey.qft", "BLUE GREY"},
    {"fonts\\mini.qft", "MINI: abcdefghij (Y/N)?"}, {"fonts\\small.qft", "SMALL: 100% J'Y VAIS!"},
    {"FONTS\\yellow_s.qft", "12:34.56"}, {"FONTS\\pos_s.qft", "3/8"}, {"FONTS\\speed_s.qft", "042"},
    {"FONTS\\yellow.qft", "12:34.56"},   {"FONTS\\pos.qft", "3/8"},   {"FONTS\\speed.qft", "187"},
    {"FONTS\\yellow_h.qft", "--:--:--"}, {"FONTS\\pos_h.qft", "11"},  {"FONTS\\speed_h.qft", "250"},
};
constexpr int kFontCount = sizeof kFonts / sizeof kFonts[0];

// The palette plan the generated fonts are drawn for, with a colour wheel as the track's own
// ramps: the fonts show the colours they have in the menus and the races.
std::vector<uint8_t> makePalette() {
  datakit::TrackColours wheel{};
  for (int r = 0; r < 8; ++r) {
    const double a = r / 8.0 * 2 * datakit::kPi;
    wheel.ramps[r] = {uint8_t(128 + 127 * std::cos(a)), uint8_t(128 + 127 * std::cos(a - 2.094)),
                      uint8_t(128 + 127 * std::cos(a + 2.094))};
  }
  return datakit::paletteBytes(datakit::planPalette(wheel));
}

// The k-th of the track's own indices (the ramps' steps one after another), k wrapping.
uint8_t wheelIndex(int k) {
  int total = 0;
  for (int r = 0; r < 8; ++r) total += datakit::rampSteps(r);
  k %= total;
  for (int r = 0;; ++r) {
    if (k < datakit::rampSteps(r)) return datakit::rampIndex(r, k);
    k -= datakit::rampSteps(r);
  }
}

// A 64 x 64 picture: stripes of the wheel's ramps, a dark frame and a transparent hole in the middle.
std::vector<uint8_t> makePicture() {
  std::vector<uint8_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int dx = x - 32, dy = y - 32;
      const int r2 = dx * dx + dy * dy;
      uint8_t c = wheelIndex(x * 3 + y);
      if (x < 3 || y < 3 || x > 60 || y > 60) c = datakit::kPalFontShadow;
      if (r2 < 64) c = datakit::kPalKey;
      if (x > 20 && x < 44 && y > 28 && y < 36 && r2 >= 64) c = datakit::kPalWhite;  // a bar shows the turn
      px[y * 64 + x] = c;
    }
  return px;
}

// The canvas behind the texts: the menus' panel body, the colour the fonts are read against.
constexpr uint8_t kBackground = datakit::kPalPanelBody[1];

struct Demo {
  std::vector<uint8_t> canvas = std::vector<uint8_t>(kW * kH);
  std::vector<uint8_t> table = std::vector<uint8_t>(65536);
  std::vector<uint8_t> palette = makePalette();
  std::vector<uint8_t> picture = makePicture();
  int slots[kFontCount];
  SpriteRecord* sprite = nullptr;

  bool init() {
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) table[s * 256 + d] = static_cast<uint8_t>(s ? s : d);
    for (int i = 0; i < kFontCount; ++i) {
      slots[i] = fontLoad(kFonts[i].path, 0);
      if (slots[i] < 0) {
        std::fprintf(stderr, "demo-fonts: cannot load %s (error %u); run it in the demo data tree\n",
                     kFonts[i].path, engineLastError);
        return false;
      }
      fontSlots[slots[i]].proportional = 1;
    }
    SpriteDesc d{nullptr, 64, 64, 0, picture.data(), 64, 32 << 8, 32 << 8};
    sprite = gfxSpriteCreate(&d, nullptr);
    return sprite != nullptr;
  }

  void draw(double t) {
    std::fill(canvas.begin(), canvas.end(), kBackground);
    gfxSetScreen(canvas.data(), kW, kW, kH, 8);
    gfxDirectFrameBuffer = 0;
    gfx2dColourTable = table.data();
    int y = 4;
    for (int i = 0; i < kFontCount; ++i) {
      FontSlot& f = fontSlots[slots[i]];
      for (uint32_t align : {0u, 1u, 2u}) {
        f.alignment = align;
        fontPrint(kFonts[i].sample, slots[i], align == 0 ? 8 : align == 1 ? kW / 2 : kW - 8, y);
      }
      f.alignment = 0;
      y += f.height + 3;
    }
    const SpritePos pos{(kW / 2) << 8, 420 << 8};
    const SpriteTransform tr{static_cast<float>(1.2 + 0.7 * std::sin(t * 1.3)), static_cast<float>(t)};
    gfxDrawSprite(sprite, &pos, &tr);
    const SpritePos still{560 << 8, 420 << 8};
    gfxDrawSprite(sprite, &still, nullptr);
  }

  void toRgb(std::vector<uint8_t>& rgb) const {
    rgb.resize(static_cast<size_t>(kW) * kH * 3);
    for (int i = 0; i < kW * kH; ++i)
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = palette[canvas[i] * 3 + c];
  }
};

bool writeBmp(const std::string& path, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t row = kW * 3, size = 54 + row * kH;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { for (int k = 0; k < 4; ++k) h[at + k] = uint8_t(v >> (8 * k)); };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  put32(22, kH);
  h[26] = 1;
  h[28] = 24;
  put32(34, row * kH);
  bool ok = std::fwrite(h, 1, 54, f) == 54;
  std::vector<uint8_t> line(row);
  for (int y = kH - 1; y >= 0 && ok; --y) {  // bottom-up, BGR
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) line[x * 3 + c] = rgb[(static_cast<size_t>(y) * kW + x) * 3 + 2 - c];
    ok = std::fwrite(line.data(), 1, row, f) == row;
  }
  return std::fclose(f) == 0 && ok;
}

#ifdef QX_HAVE_SDL2
bool g_closed = false;

// Closing asks the loop to end; the window goes after the renderer that draws into it.
LRESULT fontsWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CLOSE) {
    g_closed = true;
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Returns the reason the run ended.
const char* runWindow(Demo& demo, int frames) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = fontsWindowProc;
  wc.lpszClassName = "DemoFonts";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "DemoFonts", "demo-fonts", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr,
                              nullptr, nullptr, nullptr);
  SDL_Window* win = static_cast<SDL_Window*>(win32NativeWindow(hwnd));
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
  SDL_Texture* tex = ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
  if (!tex) {
    if (ren) SDL_DestroyRenderer(ren);
    if (hwnd) DestroyWindow(hwnd);
    return nullptr;
  }
  std::vector<uint8_t> rgb;
  const char* why = "frames done";
  const uint64_t start = win32Now();
  for (int n = 0; frames <= 0 || n < frames; ++n) {
    bool escape = false;
    for (MSG m; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) {
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) escape = true;
      if (m.message == WM_QUIT) g_closed = true;
      DispatchMessageA(&m);
    }
    if (g_closed || escape) {
      why = g_closed ? "the window was closed" : "Escape";
      break;
    }
    demo.draw(static_cast<double>(win32Now() - start) / 1e6);
    demo.toRgb(rgb);
    SDL_UpdateTexture(tex, nullptr, rgb.data(), kW * 3);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    Sleep(16);  // about 60 frames a second
  }
  if (!win32NativeWindowLost(win)) {  // SDL would wait on a lost window
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
  }
  DestroyWindow(hwnd);
  return why;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-fonts";
  options.summary = "Every demo font and a turning, scaling sprite, in a window or (headless) written to a BMP.";
  options.options = {
      {"headless", "", "no window: write one frame to --out"},
      {"out", "FILE", "write one frame to FILE (default fonts_demo.bmp) instead of showing a window"},
      {"frames", "N", "window: end after N frames (default 0: when closed)", true, 0, 0x7FFFFFFF},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "with --script: a window even on a video driver that shows nothing"},
  };
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  const char* out = optionValue("out");
  DemoHostConfig host = demoHostConfig(options);
  host.headless = host.headless || out;
  host.windowNeedsScript = true;  // a window nobody may see must be closed by its script
  const DemoHost started = demoStartWindowSystem(host);
  if (!started.ok()) return started.status;
  Demo demo;
  if (!demo.init()) return 1;
  const char* ended = nullptr;
#ifdef QX_HAVE_SDL2
  const bool headless = started.headless;
  if (!headless) ended = runWindow(demo, optionInt("frames", 0));
  if (!headless && !ended) std::printf("demo-fonts: the window could not be drawn into, writing a file\n");
#endif
  if (ended) {
    std::printf("demo-fonts: ended (%s)\n", ended);
  } else {
    const std::string path = out ? out : "fonts_demo.bmp";
    demo.draw(0.6);
    std::vector<uint8_t> rgb;
    demo.toRgb(rgb);
    if (!writeBmp(path, rgb)) {
      std::fprintf(stderr, "demo-fonts: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("demo-fonts: wrote %s\n", path.c_str());
  }
  fontExit();
  engineExit();
  return 0;
}
