// The menu scene's generated data: the backdrop animation is well formed for the player (a
// vertex block before every frame, one set of definitions, indices and pages in range, every
// opcode, "quxx" last), loops through its play list, and the menu texture pages key their cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "datakit/col.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/frontend/script.h"
#include "tools/mkdata/menu_flight.h"

namespace {

uint16_t u16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o] | b[o + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t o) { return u16(b, o) | uint32_t(u16(b, o + 2)) << 16; }

class MenuFlight : public ::testing::Test {
 protected:
  static const mkdata::MenuFlight& flight() {
    static const mkdata::MenuFlight f = mkdata::buildMenuFlight(datakit::demoPalette());
    return f;
  }
  // The flight into the script player, pages 0..28 as texture ids 0..28.
  static int32_t loadFlight() {
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    int32_t pageTable[30];
    for (int i = 0; i < 29; ++i) pageTable[i] = i;
    pageTable[29] = 0;
    static uint8_t shade[4], blend[4];
    DrawWord tables[3] = {reinterpret_cast<DrawWord>(shade), reinterpret_cast<DrawWord>(blend), 0};
    const std::vector<uint8_t>& b = flight().file;
    return scriptLoad(b.data(), b.size(), pageTable, 29, tables);
  }
};

TEST_F(MenuFlight, ChunksAndRecordsAreWhatThePlayerTakes) {
  const std::vector<uint8_t>& b = flight().file;
  size_t pos = 0, triangles = 0, sprites = 0, qu02 = 0, qu03 = 0, frames = 0;
  uint32_t vertices = 0;
  bool vertexBlockFresh = false, ended = false;
  std::set<int> opcodes;
  std::set<uint32_t> pages;
  while (pos + 8 <= b.size()) {
    std::string tag(b.begin() + long(pos), b.begin() + long(pos) + 4);
    uint32_t size = u32(b, pos + 4);
    size_t p = pos + 8;
    ASSERT_LE(p + size, b.size());
    if (tag == "quxx") {
      ended = true;
      EXPECT_EQ(pos + 8, b.size());  // the last chunk
      break;
    }
    if (tag == "qu02") {
      ++qu02, triangles = size / 16;
      for (size_t i = 0; i < triangles; ++i) pages.insert(u32(b, p + 16 * i + 12));
    } else if (tag == "qu03") {
      ++qu03, sprites = size / 16;
      for (size_t i = 0; i < sprites; ++i) pages.insert(u16(b, p + 16 * i + 12));
    } else if (tag == "qu01") {
      vertices = size / 4;
      vertexBlockFresh = true;
    } else {
      ASSERT_EQ(tag, "qu00");
      EXPECT_TRUE(vertexBlockFresh) << "frame " << frames << " has no vertex block of its own";
      vertexBlockFresh = false;
      ++frames;
      size_t q = p, end = p + size;
      auto vertex = [&](size_t at) { EXPECT_LT(u16(b, at), vertices) << "frame " << frames; };
      for (;;) {
        ASSERT_LT(q, end);
        int op = b[q++];
        if (op == 255) break;
        int count = b[q++];
        opcodes.insert(op);
        for (int r = 0; r < count; ++r) {
          switch (op) {
            case 7: EXPECT_LT(u16(b, q), sprites); vertex(q + 6); q += 8; break;
            case 11: vertex(q), vertex(q + 2); q += 5; break;
            case 13: q += 7; break;
            case 15: vertex(q), vertex(q + 2), vertex(q + 4); EXPECT_NE(b[q + 6], 0); q += 7; break;
            case 17: case 18:
              vertex(q), vertex(q + 2), vertex(q + 4);
              EXPECT_LT(u16(b, q + 6), triangles);
              q += op == 17 ? 8 : 9;
              break;
            case 19:
              vertex(q), vertex(q + 2), vertex(q + 4);
              EXPECT_GE(b[q + 6], 32);
              EXPECT_LE(b[q + 6], 63);
              EXPECT_LE(b[q + 7], 1);
              q += 8;
              break;
            default: FAIL() << "opcode " << op;
          }
        }
      }
      EXPECT_EQ(q, end);
    }
    pos = p + size;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(qu02, 1u);
  EXPECT_EQ(qu03, 1u);
  EXPECT_EQ(frames, size_t(mkdata::kMenuFlightFrames));
  EXPECT_EQ(opcodes, (std::set<int>{7, 11, 13, 15, 17, 18, 19}));
  for (uint32_t p : pages) EXPECT_LT(p, 29u);
  // Keyed, additive and car pages among the textured triangles; every effect sheet among the sprites.
  EXPECT_TRUE(pages.count(1) && pages.count(5) && pages.count(16) && pages.count(22));
  for (uint32_t p = 23; p <= 28; ++p) EXPECT_TRUE(pages.count(p)) << p;
}

TEST_F(MenuFlight, EveryFrameBuildsWithEveryKindShown) {
  ASSERT_EQ(loadFlight(), mkdata::kMenuFlightFrames);
  std::set<DrawWord> types;
  for (int f = 0; f < mkdata::kMenuFlightFrames; ++f) {
    DrawList l = scriptBuildFrame(f);
    ASSERT_NE(l, nullptr) << f;
    for (; *l; ++l) types.insert((*l)[0]);
  }
  EXPECT_EQ(types, (std::set<DrawWord>{0, 7, 11, 15, 20, 26, 27, 117, 118, 124}));
  scriptFree();
  memFreeAll();
}

// Frames rasterised by coverage alone (pixel centres, edges inclusive, so two triangles that share
// an edge leave no gap): every pixel of the 640 x 400 picture is under a solid triangle (flat or
// plain textured), and every additive pixel lies over solid water (page 5), not over the forest.
TEST_F(MenuFlight, TheBackdropIsSolidWhereverTheCameraLooks) {
  ASSERT_EQ(loadFlight(), mkdata::kMenuFlightFrames);
  constexpr int W = 640, H = 400;
  std::vector<uint8_t> covered(size_t(W) * H), overWater(size_t(W) * H);
  for (int f = 0; f < mkdata::kMenuFlightFrames; f += 6) {
    DrawList l = scriptBuildFrame(f);
    ASSERT_NE(l, nullptr) << f;
    std::fill(covered.begin(), covered.end(), 0);
    std::fill(overWater.begin(), overWater.end(), 0);
    int seeThrough = 0;
    for (; *l; ++l) {
      const DrawWord* c = *l;
      const DrawWord t = c[0];
      const bool solid = t == DRAW_FLAT || t == DRAW_AFFINE, additive = t == DRAW_AFFINE_KEYED_ADDITIVE;
      if (!solid && !additive) continue;
      const bool textured = t != DRAW_FLAT;
      int64_t x[3], y[3];
      for (int k = 0; k < 3; ++k) {
        x[k] = textured ? c[1 + 5 * k] : c[1 + 2 * k];
        y[k] = textured ? c[2 + 5 * k] : c[2 + 2 * k];
      }
      const bool water = textured && c[16] == 5;
      const int64_t x0 = std::max<int64_t>(0, std::min({x[0], x[1], x[2]}) >> 8);
      const int64_t x1 = std::min<int64_t>(W - 1, std::max({x[0], x[1], x[2]}) >> 8);
      const int64_t y0 = std::max<int64_t>(0, std::min({y[0], y[1], y[2]}) >> 8);
      const int64_t y1 = std::min<int64_t>(H - 1, std::max({y[0], y[1], y[2]}) >> 8);
      for (int64_t py = y0; py <= y1; ++py)
        for (int64_t px = x0; px <= x1; ++px) {
          const int64_t sx = px * 256 + 128, sy = py * 256 + 128;
          int64_t e[3];
          for (int k = 0; k < 3; ++k) {
            const int j = (k + 1) % 3;
            e[k] = (x[j] - x[k]) * (sy - y[k]) - (y[j] - y[k]) * (sx - x[k]);
          }
          if (!((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0))) continue;
          const size_t i = size_t(py) * W + size_t(px);
          if (solid) covered[i] = 1, overWater[i] = water;
          else if (!covered[i] || !overWater[i]) ++seeThrough;
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0) << "uncovered pixels in frame " << f;
    EXPECT_EQ(seeThrough, 0) << "additive pixels over something else than water in frame " << f;
  }
  scriptFree();
}

TEST_F(MenuFlight, ThePlayListStaysInsideTheFrames) {
  const auto& list = flight().playList;
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].first, 0u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_LE(list[i].first + list[i].count, uint32_t(flight().frames - 1));
    // Each switching call shows first + count, where the next entry starts again.
    if (i + 1 < list.size()) {
      EXPECT_EQ(list[i].first + list[i].count + 1, list[i + 1].first);
    }
  }
}

TEST(MenuTexture, SixteenPagesWithKeyedGapsAndThePatchedCells) {
  std::vector<uint8_t> t = mkdata::menuTexturePages(datakit::demoPalette());
  ASSERT_EQ(t.size(), 16u * 65536);
  auto cellHasZero = [&](int page, int cell) {
    size_t base = size_t(page) * 65536 + size_t(cell / 4) * 16384 + size_t(cell % 4) * 64;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (t[base + size_t(y) * 256 + size_t(x)] == 0) return true;
    return false;
  };
  for (auto [page, cell] : {std::pair{1, 8}, {1, 12}, {2, 1}, {6, 3}, {5, 11}}) EXPECT_TRUE(cellHasZero(page, cell)) << page << ":" << cell;
  for (auto [page, cell] : {std::pair{0, 0}, {1, 0}, {3, 2}, {5, 5}, {5, 0}}) EXPECT_FALSE(cellHasZero(page, cell)) << page << ":" << cell;
}

}  // namespace
