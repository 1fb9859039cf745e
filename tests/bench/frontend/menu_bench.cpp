// A menu frame on the player 1 keys page: menuUpdate running its 13 key passes and menuDraw of
// the page's labels and bound keys, against the same fontPrint calls made directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "game/frontend/menu.h"
#include "game/frontend/pages.h"
#include "game/program/game.h"

namespace {

// Compares a full menu frame with the bare text printing it contains. One shared Scene loads
// synthetic fonts, builds the menus, makes the keys page the root and records the strings, fonts
// and positions that page shows. BM_MenuFrame then moves the fake clock and runs menuUpdate and
// menuDraw, while BM_SameFontPrints replays the recorded list, so the gap between them is the menu
// code's own cost. Time stands still unless the frame benchmark advances g_now.
uint32_t g_now = 0;
uint32_t benchClock() { return g_now; }

struct Print {
  std::string text;
  int slot, x, y;
};

struct Scene {
  std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 400);
  std::vector<uint8_t> identity = std::vector<uint8_t>(65536);
  MenuPage* keys = nullptr;
  std::vector<Print> prints;  // what menuDraw prints on that page

  Scene() {
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    fontInit();
    for (int f = 0; f < 5; ++f) {
      datakit::QftFont font;
      font.cellWidth = 12;
      font.height = 16;
      for (int c = 32; c < 256; ++c) {
        datakit::QftGlyph g{uint8_t(c), 10, std::vector<uint8_t>(10 * 16)};
        // About a third of the pixels are 0, in a pattern shifted by the character code, so the
        // glyphs are neither solid nor empty.
        for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = (i * 7 + c) % 3 ? uint8_t(40 + f) : 0;
        font.glyphs.push_back(g);
      }
      std::vector<uint8_t> bytes = datakit::writeQft(font);
      GameFonts[f] = fontLoadMem(bytes.data(), 0, bytes.size());
      fontSlots[GameFonts[f]].proportional = 1;
      fontSlots[GameFonts[f]].spacing = 0;
    }
    // Row s holds 256 copies of s, so entry 41 * 256 + 7 is 41. The two globals below point into
    // this vector, which must outlive all drawing.
    for (int s = 0; s < 256; ++s) std::memset(identity.data() + s * 256, s, 256);
    gameColourTable = identity.data();
    gfx2dColourTable = identity.data();
    gfxSetScreen(screen.data(), 640, 640, 400, 8);
    menuClock = benchClock;
    BuildMenus();
    keys = LanguagePageTables[MENU_FRENCH][13];
    keys->keyFilter = nullptr;  // the manager alone, not the page code
    keys->update = nullptr;
    menuContext.rootPage = keys;
    menuInit();
    // Must follow menuInit, since the current item decides which label state and font are
    // recorded. Every item on this page needs a textField, as it is read without a test.
    for (int32_t i = 0; i < keys->itemCount; ++i) {
      const MenuItem& it = keys->items[i];
      int current = i == keys->currentItem;
      const MenuItemState* l = menuLabelState(&it, current);
      prints.push_back({l->text, GameFonts[l->font], 320 + l->textX, 200 + l->textY});
      const MenuTextField* f = it.textField;
      // The key name is looked up once and copied, so a later change of binding would not reach
      // the recorded list. The cast keeps the index within 0 to 255.
      prints.push_back({KeyNameTable[uint8_t(*f->target)], GameFonts[current ? f->fontCurrent : f->fontOther],
                        320 + f->textX, 200 + f->textY});
    }
  }
};
Scene& scene() {
  // Built on the first call and kept until the process ends, so the engine's init calls run once
  // for both benchmarks.
  static Scene s;
  return s;
}

void BM_MenuFrame(benchmark::State& state) {
  scene();  // the menus built before the timed loop
  for (auto _ : state) {
    g_now += 400;  // a long frame: 13 passes over the key table
    benchmark::DoNotOptimize(menuUpdate());
    benchmark::DoNotOptimize(menuDraw());
  }
}
BENCHMARK(BM_MenuFrame);

void BM_SameFontPrints(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    gfxDirectFrameBuffer = 0;
    for (const Print& p : s.prints) benchmark::DoNotOptimize(fontPrint(p.text.c_str(), p.slot, p.x, p.y));
    gfxDirectFrameBuffer = 1;
  }
}
BENCHMARK(BM_SameFontPrints);

}  // namespace
