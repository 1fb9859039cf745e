// Test card of the display path: an 8-bit overlay through the palette (colour 0 transparent),
// every blend mode, chroma key, the untextured look, lines and points, and a textured
// perspective strip. Shown in a window, or with --headless written to --out (default
// display.png).
//   demo-display [--headless] [--out FILE] [--seconds N] [--script FILE] [--window]
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "datakit/col.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"

namespace {

GrVertex vtx(float x, float y, float s, float t, float oow) {
  GrVertex v{};
  v.x = x;
  v.y = y;
  v.oow = oow;
  v.tmuvtx[0].sow = s * oow;
  v.tmuvtx[0].tow = t * oow;
  v.tmuvtx[0].oow = oow;
  return v;
}

void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
          float wl = 1, float wr = 1) {
  GrVertex a = vtx(x0, y0, s0, t0, 1 / wl), b = vtx(x1, y0, s1, t0, 1 / wr),
           c = vtx(x1, y1, s1, t1, 1 / wr), d = vtx(x0, y1, s0, t1, 1 / wl);
  guDrawTriangleWithClip(&a, &b, &c);
  guDrawTriangleWithClip(&a, &d, &c);
}

// Texture page: a checker of two ramps with a keyed ring (colour 0) in every tile.
std::vector<uint8_t> makePage() {
  std::vector<uint8_t> t(65536);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int cx = (x & 63) - 32, cy = (y & 63) - 32, r2 = cx * cx + cy * cy;
      bool dark = ((x >> 6) ^ (y >> 6)) & 1;
      // Grey ramp on dark tiles, orange ramp on light ones (the demo palette's last two ramps).
      uint8_t c = static_cast<uint8_t>((dark ? 196 : 226) + ((x + y) & 63) * 29 / 63);
      if (r2 > 100 && r2 < 180) c = 0;
      t[y * 256 + x] = c;
    }
  return t;
}

void textured(GrMipMapId_t id) {
  guTexSource(id);
  grTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
  guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
  guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
}

void drawCard(GrMipMapId_t page, float phase, const std::vector<uint8_t>& overlay) {
  grClipWindow(0, 0, 640, 480);
  grBufferClear(0x101840, 255, 0xFFFF);
  // Stripes under the blend panels, so each mode shows over a known picture.
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  for (int i = 0; i < 16; ++i) {
    grConstantColorValue(i & 1 ? 0xFFC0C0C0 : 0xFF404040);
    quad(20 + i * 38, 40, 20 + i * 38 + 19, 250, 0, 0, 0, 0);
  }
  struct Panel { GrAlphaBlendFnc_t sf, df; GrColor_t cc; bool key; };
  const Panel panels[5] = {
      {GR_BLEND_ONE, GR_BLEND_ZERO, 0xFF000000, false},                           // opaque
      {GR_BLEND_ONE, GR_BLEND_ZERO, 0xFF000000, true},                            // keyed
      {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 0x7F000000, true},       // translucent
      {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, 0x7F000000, true},                       // additive
      {GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR, 0xFF000000, true},            // shadow
  };
  textured(page);
  grChromakeyValue(PaletteRgb32[0]);
  for (int i = 0; i < 5; ++i) {
    const Panel& p = panels[i];
    grAlphaBlendFunction(p.sf, p.df, GR_BLEND_ONE, GR_BLEND_ZERO);
    grConstantColorValue(p.cc);
    grChromakeyMode(p.key ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
    float x = 30 + i * 120.0f;
    quad(x, 60, x + 100, 230, 0, 0, 128, 192);
  }
  grChromakeyMode(GR_CHROMAKEY_DISABLE);
  // The untextured look: iterated red, green and blue.
  guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  GrVertex a = vtx(540, 260, 0, 0, 1), b = vtx(620, 260, 0, 0, 1), c = vtx(540, 330, 0, 0, 1);
  a.r = 255;
  b.g = 255;
  c.b = 255;
  guDrawTriangleWithClip(&a, &b, &c);
  // Lines and points.
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  grConstantColorValue(0xFFFFFF00);
  for (int i = 0; i < 20; ++i) {
    GrVertex p = vtx(30 + i * 5.0f, 270, 0, 0, 1), q = vtx(130, 270 + i * 3.0f, 0, 0, 1);
    grAADrawLine(&p, &q);
    GrVertex pt = vtx(150 + i * 4.0f, 280 + (i % 5) * 4.0f, 0, 0, 1);
    grAADrawPoint(&pt);
  }
  // Perspective strip: w from 1 at the left to 4 at the right, scrolling.
  textured(page);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  quad(0, 350, 640, 470, phase, 0, phase + 1024, 256, 1, 4);
  // The 8-bit overlay through the palette.
  gfxBlit8(overlay.data(), 640, 0, 0, 640, 480, &gfxScreenRecords[0], 0, 0);
}

std::vector<uint8_t> makeOverlay() {
  std::vector<uint8_t> o(640 * 480, 0);
  auto rect = [&](int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) o[y * 640 + x] = c;
  };
  rect(0, 0, 640, 4, 255);
  rect(0, 476, 640, 480, 255);
  rect(0, 0, 4, 480, 255);
  rect(636, 0, 640, 480, 255);
  for (int i = 0; i < 240; ++i) rect(20 + i * 2, 8, 22 + i * 2, 30, static_cast<uint8_t>(16 + i));
  rect(200, 260, 520, 340, 0);  // transparent window over the picture
  for (int y = 262; y < 338; y += 8) rect(202, y, 518, y + 1, 7);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-display";
  options.summary = "The display test card, in a window or (headless) written to a picture file.";
  options.options = {
      {"headless", "", "no window: write the card to --out"},
      {"out", "FILE", "headless: the picture file (default display.png)"},
      {"seconds", "N", "window: end after N seconds (default 5; 0 = when closed)", true, 0, 86400},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "with --script: a window even on a video driver that shows nothing"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  const char* out = optionValue("out") ? optionValue("out") : "display.png";
  const int seconds = optionInt("seconds", 5);

  DemoHostConfig host = demoHostConfig(options);
  host.windowNeedsScript = true;  // a window nobody may see must be closed by its script
  host.engine = DemoEngine::None;
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  const bool headless = started.headless;
  gfxSetMode();
  const datakit::Palette pal = datakit::demoPalette();
  const std::vector<uint8_t> palBytes = datakit::paletteBytes(pal);
  gfxSetPalette(palBytes.data());
  // Through the engine's upload, so that a board without paletted textures gets RGB 3-3-2 pages.
  texBuildRgb332(palBytes.data());
  const std::vector<uint8_t> pageTexels = makePage();
  const GrMipMapId_t page = static_cast<GrMipMapId_t>(texUploadPage(pageTexels.data()));
  const std::vector<uint8_t> overlay = makeOverlay();

  if (headless) {
    drawCard(page, 0, overlay);
    gfxShowFrame(&gfxScreenRecords[0]);
    if (!glideDumpFrontBuffer(out)) {
      fprintf(stderr, "demo-display: cannot write %s\n", out);
      return 1;
    }
    printf("demo-display: test card written to %s\n", out);
    gfxClose();
    return 0;
  }
  const HWND window = gfxMainWindow;
  const uint64_t start = win32Now();
  const char* why = "time is up";
  // Every frame waits for the board's retrace in the swap: the card is drawn 60 times a second.
  for (bool running = true; running;) {
    for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
      if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
        running = false;
        why = "the window was closed";
      } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        running = false;
        why = "Escape";
      }
      DispatchMessageA(&msg);
    }
    // A closed window is gone already (its window procedure destroyed it): nothing more is drawn.
    if (!running || !IsWindow(window)) break;
    if (seconds > 0 && win32Now() - start >= static_cast<uint64_t>(seconds) * 1000000u) break;
    drawCard(page, static_cast<float>(win32Now() - start) * 0.00005f, overlay);
    gfxShowFrame(&gfxScreenRecords[0]);
  }
  gfxClose();
  if (IsWindow(window)) DestroyWindow(window);
  printf("demo-display: ended (%s)\n", why);
  return 0;
}
