// What the menu tests share: a started 2D engine with five marked fonts (every glyph a block of
// its font's own colour, 1 + index, five pixels wide), a 640 x 400 8-bit picture as the surface,
// a clock the test moves, and helpers to press keys and read back where a font drew.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"
#include "engine/input/keyboard.h"
#include "game/frontend/menu.h"
#include "game/program/game.h"
#include "tests/support/guards.h"

namespace menutest {

inline uint32_t g_now = 0;
inline uint32_t testClock() { return g_now; }

constexpr int kFonts = 5;
constexpr int kGlyphWidth = 5, kGlyphHeight = 4;

inline uint8_t g_identity[65536];

struct Engine2d : ::testing::Test {
  qxtest::Restore<const uint8_t*> keepColours{gfx2dColourTable};
  qxtest::Restore<int32_t> keepDirect{gfxDirectFrameBuffer};
  qxtest::Restore<uint32_t (*)()> keepClock{menuClock};
  std::vector<uint8_t> pic = std::vector<uint8_t>(640 * 400, 0);
  int32_t slots[kFonts] = {};

  void SetUp() override {
    gameState = GameState{};
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    fontInit();
    for (int f = 0; f < kFonts; ++f) {
      datakit::QftFont font;
      font.cellWidth = kGlyphWidth;
      font.height = kGlyphHeight;
      for (int c = 32; c < 256; ++c)  // the blank advances like any glyph but draws nothing
        font.glyphs.push_back({uint8_t(c), kGlyphWidth,
                               std::vector<uint8_t>(kGlyphWidth * kGlyphHeight,
                                                    uint8_t(c == 32 ? 0 : 1 + f))});
      std::vector<uint8_t> bytes = datakit::writeQft(font);
      slots[f] = fontLoadMem(bytes.data(), 0, bytes.size());
      fontSlots[slots[f]].proportional = 1;
      fontSlots[slots[f]].spacing = 0;
      GameFonts[f] = slots[f];
    }
    for (int s = 0; s < 256; ++s) std::memset(g_identity + s * 256, s, 256);
    gameColourTable = g_identity;
    gfx2dColourTable = g_identity;
    gfxSetScreen(pic.data(), 640, 640, 400, 8);
    for (auto& k : keyPressed) k = 0;
    g_now = 1000;
    menuClock = testClock;
  }
  void TearDown() override {
    menuExit();
    fontExit();
    imageStoreInit();
    memFreeAll();
    gameState = GameState{};
  }

  // One frame `ms` after the previous one with these keys pressed.
  int frame(std::initializer_list<uint8_t> keys = {}, uint32_t ms = 0) {
    for (uint8_t k : keys) keyPressed[k] = 1;
    g_now += ms;
    return menuUpdate();
  }
  void clearPicture() { std::fill(pic.begin(), pic.end(), 0); }
  void draw() {
    clearPicture();
    menuDraw();
  }
  // First and last column of row y drawn in font f's colour; {-1, -1} when none.
  std::pair<int, int> span(int y, int f) const {
    int first = -1, last = -1;
    for (int x = 0; x < 640; ++x)
      if (pic[size_t(y) * 640 + x] == 1 + f) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  // Where a text of n characters drawn at screen (x, y) in font f lands.
  static std::pair<int, int> textSpan(int x, int n) { return {x, x + n * kGlyphWidth - 1}; }
};

}  // namespace menutest
