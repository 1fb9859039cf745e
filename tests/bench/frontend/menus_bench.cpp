// The menus' per-frame costs against plain copies and fills of the same picture in the same run:
// the clip frame doubled through the palette, the iris, a steady page frame, a page redraw and
// the best-times table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gfx2d/display.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/page_step.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/program/game.h"
#include "game/state/race_setup.h"
#include "game/view/panels.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/display.h"
#include "tests/support/startup_tree.h"
#include "tests/support/tempdir.h"

namespace {

// Shared by the benchmarks below. The engine's globals keep raw pointers into this object (page
// buffer, screen, page), so it must neither move nor end while a benchmark runs; menus() holds it
// as a static for that reason.
struct Menus {
  qxtest::TempDir dir;
  std::vector<uint8_t> pageBuffer = std::vector<uint8_t>(MENU_PICTURE_BYTES, 0);
  std::vector<uint8_t> screen = std::vector<uint8_t>(MENU_PICTURE_BYTES, 0);
  MenuItemState states[7][4] = {};
  MenuItem items[7] = {};
  int32_t values[7] = {};
  MenuPage options{};
  const char* labels[7] = {"GAME OPTIONS", "GFX OPTIONS", "SOUND OPTIONS", "PLAYER 1 OPTIONS",
                           "PLAYER 2 OPTIONS", "RESTORE SETTINGS", "RESET GHOST CAR"};
  Menus() {
    qxtest::writeStartupTree(dir);
    fsSetRoot(dir.path());
    qxtest::openDisplay(glideDefaultConfig(), true);
    GameInit();
    gfxScreenMode = ScreenMode{640, 400, 8, 1};
    gfxSetMode();
    MenuPageBuffer = pageBuffer.data();
    MenuScreen = screen.data();
    // 64000 bytes are one 320 x 200 picture. Since 7 is odd, 256 pixels in a row hold each byte
    // value once (pixel 36 is 252, pixel 37 wraps to 3), so the palette lookup meets every colour.
    for (int i = 0; i < 64000; ++i) pageBuffer[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 7; ++i) {
      // Each item gets four states with the same label, and s & 1 makes their last field alternate
      // 0, 1, 0, 1. The rows lie 19 apart, from -60 for the first item to 54 for the seventh.
      for (int s = 0; s < 4; ++s) states[i][s] = MenuItemState{nullptr, 0, int16_t(-60 + 19 * i), 0, 0, 0,
                                                               labels[i], -120, int16_t(-60 + 19 * i), int16_t(s & 1)};
      items[i].states = states[i];
      items[i].stateCount = 4;
      items[i].selectable = 1;
    }
    options.itemCount = 7;
    options.items = items;
    MenuPageTable[1] = &options;
    menuState.page = &options;
    panelInit();
  }
};

// Built by whichever benchmark runs first, so a filtered run works too. The benchmarks call it
// ahead of their timed loop, which keeps the set-up out of the figures.
Menus& menus() {
  static Menus m;
  return m;
}

void BM_ClipFrame(benchmark::State& state) {
  menus();
  for (auto _ : state) ShowClipFrame();
}
BENCHMARK(BM_ClipFrame);

void BM_CopyRgb565(benchmark::State& state) {
  menus();
  std::vector<uint16_t> picture(640 * 400, 0x1234);
  for (auto _ : state) {
    LockFrameBuffer();
    // The source is packed at 640 pixels a row while the frame buffer advances by its own pitch,
    // hence a copy per row.
    for (int y = 0; y < 400; ++y)
      std::memcpy(frameBufferPixels + y * frameBufferPitch, picture.data() + y * 640, 640 * 2);
    UnlockFrameBuffer();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyRgb565);

void BM_MenuWipe(benchmark::State& state) {
  menus();
  for (auto _ : state) MenuWipe(static_cast<double>(state.range(0)));
}
BENCHMARK(BM_MenuWipe)->Arg(10)->Arg(0);

void BM_BlackFill(benchmark::State& state) {
  menus();
  for (auto _ : state) {
    LockFrameBuffer();
    for (int y = 0; y < 400; ++y) std::memset(frameBufferPixels + y * frameBufferPitch, 0, 640 * 2);
    UnlockFrameBuffer();
    // Keeps the compiler from treating the fill as a dead store.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlackFill);

// The options page without redraw; the backdrop's stand-in clear is part of it.
void BM_SteadyMenuFrame(benchmark::State& state) {
  menus();
  redrawPage = 0;
  for (auto _ : state) MenuPageUpdate();
}
BENCHMARK(BM_SteadyMenuFrame);

void BM_RedrawOptionsPage(benchmark::State& state) {
  menus();
  for (auto _ : state) RedrawMenuPage();
}
BENCHMARK(BM_RedrawOptionsPage);

void BM_DrawBestTimes(benchmark::State& state) {
  menus();
  // Loaded once before the loop, so the timing covers the drawing alone.
  LoadFrontEndSetup();
  for (auto _ : state) DrawBestTimes();
}
BENCHMARK(BM_DrawBestTimes);

}  // namespace
