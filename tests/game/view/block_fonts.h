// Test fonts that make drawn text easy to read back: game font k draws every glyph but the blank
// as a solid 4 x 3 block of colour 20 + k.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "datakit/qft.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "game/program/game.h"

namespace qxtest {

inline void loadBlockGameFonts() {
  imageStoreInit();
  gfxBuild2DTable();
  fontInit();
  for (int k = 0; k < GAME_FONT_COUNT; ++k) {
    datakit::QftFont f;
    f.cellWidth = 4;
    f.height = 3;
    for (int c = 32; c < 127; ++c)
      f.glyphs.push_back({uint8_t(c), 4, std::vector<uint8_t>(12, c == ' ' ? 0 : uint8_t(20 + k))});
    const std::vector<uint8_t> bytes = datakit::writeQft(f);
    GameFonts[k] = fontLoadMem(bytes.data(), 0, bytes.size());
    ASSERT_GE(GameFonts[k], 0);
    fontSlots[GameFonts[k]].proportional = 1;
    fontSlots[GameFonts[k]].spacing = 1;
  }
}

}  // namespace qxtest
