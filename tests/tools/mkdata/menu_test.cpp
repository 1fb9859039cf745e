// The menu scene's generated data: the backdrop animation is well formed for the player (a
// vertex block before every frame, one set of definitions, indices and pages in range, every
// opcode, "quxx" last), loops through its play list, and the menu texture pages key their cells.
// The valley it shows is one surface: the road one strip with its markings along it, the water
// one piece lying on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "datakit/col.h"
#include "datakit/maths.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/frontend/script.h"
#include "tools/mkdata/menu_flight.h"

namespace {

uint16_t u16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o] | b[o + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t o) { return u16(b, o) | uint32_t(u16(b, o + 2)) << 16; }

class MenuFlight : public ::testing::Test {
 protected:
  // The player and the memory loadFlight started, however a case ended.
  void TearDown() override {
    scriptFree();
    memFreeAll();
  }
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
  std::set<uint32_t> pages, trianglePages;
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
      for (size_t i = 0; i < triangles; ++i)
        pages.insert(u32(b, p + 16 * i + 12)), trianglePages.insert(u32(b, p + 16 * i + 12));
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
  // Keyed, additive and the sign's pages among the textured triangles, and only the menu's own
  // pages (the car pages hold the cars' liveries, no picture for the valley); every effect sheet
  // among the sprites.
  EXPECT_TRUE(trianglePages.count(1) && trianglePages.count(5) && trianglePages.count(9));
  EXPECT_LT(*trianglePages.rbegin(), 16u);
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

// The fall's water flows: each frame shows it on one of four cells of the water page, the next
// frame on the next cell, and from cell to cell the streaks move a quarter cell down its face
// (row 1 is its foot), foam and lip staying where they are.
TEST_F(MenuFlight, TheFallsWaterFlowsDownFromFrameToFrame) {
  const std::vector<uint8_t>& b = flight().file;
  std::vector<int> cellOf;  // definition -> its cell of the water page, or -1
  std::vector<int> shown;  // frame -> the fall's cell it shows, -1 none
  size_t pos = 0;
  while (pos + 8 <= b.size()) {
    const std::string tag(b.begin() + long(pos), b.begin() + long(pos) + 4);
    const uint32_t size = u32(b, pos + 4);
    const size_t p = pos + 8;
    if (tag == "quxx") break;
    if (tag == "qu02")
      for (size_t i = 0; i < size / 16; ++i) {
        const int s = u16(b, p + 16 * i) / 256, t = u16(b, p + 16 * i + 2) / 256;
        cellOf.push_back(u32(b, p + 16 * i + 12) == 5 ? (t / 64) * 4 + s / 64 : -1);
      }
    if (tag == "qu00") {
      std::set<int> cells;
      for (size_t q = p;;) {
        const int op = b[q++];
        if (op == 255) break;
        const int count = b[q++];
        for (int r = 0; r < count; ++r) {
          if (op == 17 || op == 18) {
            const int c = cellOf.at(u16(b, q + 6));
            if (c >= 1 && c <= 4) cells.insert(c);
          }
          q += op == 7 ? 8 : op == 11 ? 5 : op == 13 || op == 15 ? 7 : op == 18 ? 9 : 8;
        }
      }
      ASSERT_LE(cells.size(), 1u) << "frame " << shown.size() << " shows the fall in two phases";
      shown.push_back(cells.empty() ? -1 : *cells.begin());
    }
    pos = p + size;
  }
  ASSERT_EQ(shown.size(), size_t(mkdata::kMenuFlightFrames));
  int seen = 0, steps = 0;
  for (int f = 0; f + 1 < mkdata::kMenuFlightPeriod; ++f) {
    if (shown[size_t(f)] < 0) continue;
    ++seen;
    if (shown[size_t(f + 1)] < 0) continue;
    EXPECT_EQ(shown[size_t(f + 1)], shown[size_t(f)] % 4 + 1) << "frame " << f;
    ++steps;
  }
  EXPECT_GT(seen, mkdata::kMenuFlightPeriod / 4) << "the fall is in view";
  EXPECT_GT(steps, seen / 2);
  const std::vector<uint8_t> t = mkdata::menuTexturePages(datakit::demoPalette());
  auto texel = [&](int cell, int x, int y) {
    return t[5 * 65536 + size_t(cell / 4 * 64 + y) * 256 + size_t(cell % 4 * 64 + x)];
  };
  int moved = 0, still = 0;
  for (int c = 1; c <= 4; ++c)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int next = c % 4 + 1;
        if (y >= 7 && y + 16 <= 58) moved += texel(next, x, y) == texel(c, x, y + 16);
        if (y < 7 || y > 58) still += texel(next, x, y) == texel(c, x, y);
      }
  EXPECT_EQ(moved, 4 * 36 * 64) << "the streaks move a quarter cell down from phase to phase";
  EXPECT_EQ(still, 4 * 12 * 64) << "foam and lip stay";
  int streaks = 0;
  for (int x = 1; x < 64; ++x) streaks += texel(1, x, 30) != texel(1, x - 1, 30);
  EXPECT_GT(streaks, 4) << "streaks across the fall, not one sheet";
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

// ---------------------------------------------------------------- the valley
using Point = std::array<double, 3>;
using Key = std::array<long, 3>;
Key keyOf(const Point& p) { return {std::lround(p[0] * 16), std::lround(p[1] * 16), std::lround(p[2] * 16)}; }
double radius(const Point& p) { return std::hypot(p[0], p[2]); }

// Edges by their two corners (in the triangle's turn), to the triangles that hold them.
struct Edges {
  std::map<std::pair<Key, Key>, std::vector<size_t>> turned;
  explicit Edges(const std::vector<mkdata::MenuGroundTriangle>& g) {
    for (size_t t = 0; t < g.size(); ++t)
      for (int k = 0; k < 3; ++k) turned[{keyOf(g[t].p[size_t(k)]), keyOf(g[t].p[size_t((k + 1) % 3)])}].push_back(t);
  }
  // The triangles across the edge a -> b of a triangle.
  const std::vector<size_t>& across(const Point& a, const Point& b) const {
    static const std::vector<size_t> none;
    auto it = turned.find({keyOf(b), keyOf(a)});
    return it == turned.end() ? none : it->second;
  }
};

// Triangles of `g` that `keep` accepts, grouped into pieces joined by shared edges.
template <typename Keep>
std::vector<int> pieces(const std::vector<mkdata::MenuGroundTriangle>& g, const Edges& edges, Keep keep, int* count) {
  std::vector<int> piece(g.size(), -1);
  *count = 0;
  for (size_t start = 0; start < g.size(); ++start) {
    if (!keep(g[start]) || piece[start] >= 0) continue;
    std::vector<size_t> todo{start};
    piece[start] = *count;
    while (!todo.empty()) {
      const size_t t = todo.back();
      todo.pop_back();
      for (int k = 0; k < 3; ++k)
        for (size_t n : edges.across(g[t].p[size_t(k)], g[t].p[size_t((k + 1) % 3)]))
          if (keep(g[n]) && piece[n] < 0) piece[n] = *count, todo.push_back(n);
    }
    ++*count;
  }
  return piece;
}

const std::vector<mkdata::MenuGroundTriangle>& ground() {
  static const std::vector<mkdata::MenuGroundTriangle> g = mkdata::menuValleyGround();
  return g;
}

// Land, road and water are one surface over the valley's disc: every triangle faces up, every edge
// but the rim's is shared, the other way round, with exactly one other triangle, and seen from
// above the triangles cover the rim's polygon once (their areas add up to its area).
TEST(MenuValley, TheGroundIsOneSurfaceWithoutGapsOrOverlaps) {
  const auto& g = ground();
  ASSERT_GT(g.size(), 1000u);
  const Edges edges(g);
  double rim = 0;
  for (const auto& t : g)
    for (const auto& p : t.p) rim = std::max(rim, radius(p));
  double covered = 0;
  std::set<Key> rimCorners;
  for (size_t i = 0; i < g.size(); ++i) {
    const auto& p = g[i].p;
    const double up = (p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]);
    ASSERT_GT(up, 0) << "triangle " << i << " does not face up";
    covered += up / 2;
    for (int k = 0; k < 3; ++k) {
      const Point& a = p[size_t(k)];
      const Point& b = p[size_t((k + 1) % 3)];
      EXPECT_EQ(edges.turned.at({keyOf(a), keyOf(b)}).size(), 1u) << "triangle " << i << " overlaps another";
      const size_t n = edges.across(a, b).size();
      if (radius(a) > rim - 1 && radius(b) > rim - 1) {
        EXPECT_EQ(n, 0u);
        rimCorners.insert(keyOf(a));
      } else {
        EXPECT_EQ(n, 1u) << "a gap at the edge (" << a[0] << ", " << a[2] << ") - (" << b[0] << ", " << b[2] << ")";
      }
    }
  }
  const double sides = double(rimCorners.size());
  ASSERT_GE(sides, 48);
  EXPECT_NEAR(covered, sides / 2 * rim * rim * std::sin(2 * datakit::kPi / sides), 1.0);
}

// The road: one closed strip of pieces, each joined to the next along a whole edge, its two sides
// at the road's width; across it the cell's columns run from one side to the other (the edge lines
// on the sides, the dashed middle line on the middle), and its rows run along it, continuing from
// one piece into the next.
TEST(MenuValley, TheRoadIsOneStripWithItsMarkingsAlongIt) {
  const auto& g = ground();
  const Edges edges(g);
  auto road = [](const mkdata::MenuGroundTriangle& t) { return t.surface == mkdata::MenuSurface::kRoad; };
  int count = 0;
  pieces(g, edges, road, &count);
  EXPECT_EQ(count, 1);
  const double inner = mkdata::kMenuRoadRadius - mkdata::kMenuRoadHalfWidth;
  const double outer = mkdata::kMenuRoadRadius + mkdata::kMenuRoadHalfWidth;
  size_t roadTriangles = 0, joins = 0;
  std::map<Key, std::vector<Key>> side[2];  // outer, inner: corner to the next along the side
  for (size_t i = 0; i < g.size(); ++i) {
    if (!road(g[i])) continue;
    ++roadTriangles;
    const auto& t = g[i];
    const uint16_t s[3] = {t.texels.s0, t.texels.s1, t.texels.s2}, tt[3] = {t.texels.t0, t.texels.t1, t.texels.t2};
    for (int k = 0; k < 3; ++k) {
      const double r = radius(t.p[size_t(k)]);
      ASSERT_TRUE(std::abs(r - inner) < 0.5 || std::abs(r - outer) < 0.5) << "a road corner off its sides at " << r;
      // Across: column 1 on the inner side, 62 on the outer (within its cell of 64).
      const double column = (s[k] % (64 * 256)) / 256.0;
      EXPECT_NEAR(column, std::abs(r - inner) < 0.5 ? 1 : 62, 0.01);
    }
    // Along: the rows grow with the angle round the ring, and a corner shared with the next piece
    // has the row it has there (the cell's last row meets its first: the cell tiles).
    for (int k = 0; k < 3; ++k) {
      const Point& a = t.p[size_t(k)];
      const Point& b = t.p[size_t((k + 1) % 3)];
      const double turn = std::remainder(std::atan2(b[2], b[0]) - std::atan2(a[2], a[0]), 2 * datakit::kPi);
      const double dRow = (int(tt[(k + 1) % 3]) - int(tt[k])) / 256.0;
      if (std::abs(turn) < 1e-9) {
        EXPECT_NEAR(dRow, 0, 0.01) << "a row across the road is not square to it";
      } else if (std::abs(radius(a) - radius(b)) < 0.5) {
        EXPECT_GT(dRow * turn, 0) << "rows run against the road";
      }
      for (size_t n : edges.across(a, b)) {
        if (!road(g[n])) continue;
        const auto& o = g[n];
        const uint16_t ot[3] = {o.texels.t0, o.texels.t1, o.texels.t2};
        for (int m = 0; m < 3; ++m)
          if (keyOf(o.p[size_t(m)]) == keyOf(a)) {
            const double here = (tt[k] % (64 * 256)) / 256.0, there = (ot[m] % (64 * 256)) / 256.0;
            EXPECT_TRUE(std::abs(here - there) < 0.01 || std::abs(std::abs(here - there) - 61) < 0.01)
                << "rows jump from " << here << " to " << there << " between two road triangles";
            ++joins;
          }
      }
    }
    // The strip's sides: its edges with no road beyond them.
    for (int k = 0; k < 3; ++k) {
      const Point& a = t.p[size_t(k)];
      const Point& b = t.p[size_t((k + 1) % 3)];
      bool roadBeyond = false;
      for (size_t n : edges.across(a, b)) roadBeyond = roadBeyond || road(g[n]);
      if (!roadBeyond) side[radius(a) < mkdata::kMenuRoadRadius][keyOf(a)].push_back(keyOf(b));
    }
  }
  EXPECT_GE(roadTriangles, 96u);
  EXPECT_EQ(joins, 2 * roadTriangles) << "each road triangle joins two others along whole edges";
  // Each side one closed line round the valley: from any corner, the side's edges lead once
  // through all its corners and back.
  for (const auto& s : side) {
    ASSERT_GE(s.size(), 48u);
    for (const auto& [from, to] : s) ASSERT_EQ(to.size(), 1u);
    size_t steps = 0;
    Key at = s.begin()->first;
    do {
      auto it = s.find(at);
      ASSERT_NE(it, s.end()) << "a side of the road ends";
      at = it->second[0];
      ++steps;
    } while (at != s.begin()->first && steps <= s.size());
    EXPECT_EQ(steps, s.size()) << "the road's side is not one closed line";
  }
}

// The water: lake, river and fall in one piece, but for the road's bridge (the river's two columns
// pass under it: four edges of water along the road, and nowhere else); the lake flat at its
// level; the river down its course never climbing, and the fall on the cliff's face between.
TEST(MenuValley, TheWaterIsOnePieceLyingOnTheGround) {
  const auto& g = ground();
  const Edges edges(g);
  auto water = [](const mkdata::MenuGroundTriangle& t) {
    return t.surface == mkdata::MenuSurface::kWater || t.surface == mkdata::MenuSurface::kFall;
  };
  auto road = [](const mkdata::MenuGroundTriangle& t) { return t.surface == mkdata::MenuSurface::kRoad; };
  int count = 0;
  pieces(g, edges, [&](const mkdata::MenuGroundTriangle& t) { return water(t) || road(t); }, &count);
  EXPECT_EQ(count, 1);
  size_t underTheRoad = 0;
  for (const auto& t : g)
    if (water(t))
      for (int k = 0; k < 3; ++k)
        for (size_t n : edges.across(t.p[size_t(k)], t.p[size_t((k + 1) % 3)])) underTheRoad += road(g[n]);
  EXPECT_EQ(underTheRoad, 4u);
  double lakeArea = 0, fallDrop = 0, reach = 0;
  for (size_t i = 0; i < g.size(); ++i) {
    if (!water(g[i])) continue;
    const auto& p = g[i].p;
    EXPECT_EQ(g[i].texels.page, 5u);
    const double lake = mkdata::kMenuLakeLevel;
    const bool flat = p[0][1] == lake && p[1][1] == lake && p[2][1] == lake;
    if (flat) {
      lakeArea += std::abs((p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][2] - p[0][2])) / 2;
      continue;
    }
    for (const auto& q : p) EXPECT_GE(q[1], mkdata::kMenuLakeLevel);
    // Along the river's course (outward) the water never runs downhill.
    for (int k = 0; k < 3; ++k) {
      const Point& a = p[size_t(k)];
      const Point& b = p[size_t((k + 1) % 3)];
      const Point& lower = radius(a) < radius(b) ? a : b;
      const Point& upper = radius(a) < radius(b) ? b : a;
      if (radius(upper) > radius(lower) + 1) {
        EXPECT_GE(upper[1], lower[1] - 1e-9) << "the river climbs at r " << radius(lower);
      }
    }
    reach = std::max(reach, radius(p[0]));
    if (g[i].surface == mkdata::MenuSurface::kFall) {
      double lo = 1e9, hi = -1e9;
      for (const auto& q : p) lo = std::min(lo, q[1]), hi = std::max(hi, q[1]);
      fallDrop = std::max(fallDrop, hi - lo);
    }
  }
  EXPECT_GT(lakeArea, 3.14 * 500 * 500);
  EXPECT_GT(reach, 2 * mkdata::kMenuRoadRadius - 400) << "the river comes from high up the valley";
  EXPECT_GT(fallDrop, 200);
}

// The ground's height at (x, z), from the triangle under it.
double groundAt(double x, double z) {
  for (const auto& t : ground()) {
    const auto& p = t.p;
    const double d = (p[1][2] - p[2][2]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][2] - p[2][2]);
    if (std::abs(d) < 1e-9) continue;
    const double a = ((p[1][2] - p[2][2]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (z - p[2][2])) / d;
    const double b = ((p[2][2] - p[0][2]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (z - p[2][2])) / d;
    if (a < -1e-9 || b < -1e-9 || a + b > 1 + 1e-9) continue;
    return a * p[0][1] + b * p[1][1] + (1 - a - b) * p[2][1];
  }
  ADD_FAILURE() << "no ground under (" << x << ", " << z << ")";
  return 0;
}

struct Extent {
  double low = 1e9, high = -1e9;
  void add(double v) { low = std::min(low, v), high = std::max(high, v); }
};

const std::vector<mkdata::MenuPiece>& pieces() {
  static const std::vector<mkdata::MenuPiece> p = mkdata::menuValleyPieces();
  return p;
}

// The sign by the road stands on its two posts: each reaches into the ground under it and up
// behind the board, under the board's length; the board stands clear of the ground, and its two
// faces show cells of the menu's own pages that nothing else of the valley uses.
TEST(MenuValley, TheSignStandsOnItsPostsWithAPictureOfItsOwn) {
  const mkdata::MenuPiece* board = nullptr;
  std::vector<const mkdata::MenuPiece*> posts;
  for (const auto& p : pieces()) {
    if (p.kind == mkdata::MenuPieceKind::kSignBoard) board = &p;
    if (p.kind == mkdata::MenuPieceKind::kSignPost) posts.push_back(&p);
  }
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(posts.size(), 2u);
  Extent boardY;
  double clearance = 1e9;
  std::array<double, 3> ends[2]{};  // the board's two bottom corners farthest apart
  double apart = -1;
  for (const auto& t : board->triangles)
    for (const auto& q : t) {
      boardY.add(q[1]);
      clearance = std::min(clearance, q[1] - groundAt(q[0], q[2]));
      for (const auto& t2 : board->triangles)
        for (const auto& r : t2)
          if (std::hypot(q[0] - r[0], q[2] - r[2]) > apart)
            apart = std::hypot(q[0] - r[0], q[2] - r[2]), ends[0] = q, ends[1] = r;
    }
  EXPECT_GT(clearance, 20) << "the board stands clear of the ground";
  for (const auto* post : posts) {
    Extent y;
    double sunk = 1e9, along = 0, n = 0;
    for (const auto& t : post->triangles)
      for (const auto& q : t) {
        y.add(q[1]);
        if (q[1] < y.low + 1e-9) sunk = std::min(sunk, q[1] - groundAt(q[0], q[2]));
        // Where the post stands along the board, 0 .. 1 from one end to the other.
        const double ex = ends[1][0] - ends[0][0], ez = ends[1][2] - ends[0][2];
        along += ((q[0] - ends[0][0]) * ex + (q[2] - ends[0][2]) * ez) / (ex * ex + ez * ez), ++n;
      }
    EXPECT_LT(sunk, 0) << "post " << post->index << " stands in the ground";
    EXPECT_GT(y.high, boardY.low + (boardY.high - boardY.low) / 2)
        << "post " << post->index << " reaches up behind the board";
    EXPECT_GT(along / n, 0.1) << "post " << post->index << " is under the board";
    EXPECT_LT(along / n, 0.9) << "post " << post->index << " is under the board";
  }
  // The board's picture: its texels' cells, none of them one the ground uses.
  auto cellsOf = [](const datakit::PfmTriangleDef& d) {
    std::set<std::pair<uint32_t, int>> c;
    const uint16_t s[3] = {d.s0, d.s1, d.s2}, t[3] = {d.t0, d.t1, d.t2};
    for (int k = 0; k < 3; ++k) c.insert({d.page, (t[k] / 256 / 64) * 4 + s[k] / 256 / 64});
    return c;
  };
  ASSERT_EQ(board->texels.size(), board->triangles.size());
  std::set<std::pair<uint32_t, int>> boardCells;
  for (const auto& d : board->texels) {
    EXPECT_LT(d.page, 16u) << "a page of the menu's own";
    for (const auto& c : cellsOf(d)) boardCells.insert(c);
  }
  EXPECT_GE(boardCells.size(), 2u) << "a picture on each face";
  for (const auto& g : ground())
    for (const auto& c : cellsOf(g.texels))
      EXPECT_EQ(boardCells.count(c), 0u) << "the ground uses the sign's cell " << c.second;
}

// Where the road crosses the river a parapet stands along each edge of the deck, on it, higher
// than the deck, from beyond one bank to beyond the other.
TEST(MenuValley, TheBridgeHasAParapetAlongEachEdgeFromBankToBank) {
  const double edges[2] = {mkdata::kMenuRoadRadius - mkdata::kMenuRoadHalfWidth,
                           mkdata::kMenuRoadRadius + mkdata::kMenuRoadHalfWidth};
  int found = 0;
  for (const auto& p : pieces()) {
    if (p.kind != mkdata::MenuPieceKind::kParapet) continue;
    ++found;
    ASSERT_TRUE(p.index == 0 || p.index == 1);
    const double edge = edges[p.index];
    Extent angle, height, across;
    for (const auto& t : p.triangles)
      for (const auto& q : t) angle.add(std::atan2(q[2], q[0])), height.add(q[1]), across.add(radius(q));
    // The water's banks where they meet this edge of the road, and the deck's corners there.
    Extent banks, deck;
    for (const auto& g : ground())
      for (const auto& q : g.p)
        if (std::abs(radius(q) - edge) < 0.5) {
          const double a = std::atan2(q[2], q[0]);
          if (g.surface == mkdata::MenuSurface::kWater) banks.add(a);
          if (g.surface == mkdata::MenuSurface::kRoad && a >= angle.low && a <= angle.high) deck.add(q[1]);
        }
    ASSERT_LT(banks.low, banks.high) << "the river meets the road's edge";
    ASSERT_LE(deck.low, deck.high) << "the deck under parapet " << p.index;
    EXPECT_LT(angle.low * edge, banks.low * edge - 10) << "parapet " << p.index << " starts beyond the bank";
    EXPECT_GT(angle.high * edge, banks.high * edge + 10) << "parapet " << p.index << " ends beyond the bank";
    EXPECT_GE(height.low, deck.low - 1) << "parapet " << p.index << " stands on the deck";
    EXPECT_GE(height.high, deck.high + 12) << "parapet " << p.index << " stands above the deck";
    EXPECT_LT(std::max(std::abs(across.low - edge), std::abs(across.high - edge)), 15)
        << "parapet " << p.index << " at the edge";
    EXPECT_GE(across.low, edges[0] - 3) << "parapet " << p.index << " on the road";
    EXPECT_LE(across.high, edges[1] + 3) << "parapet " << p.index << " on the road";
  }
  EXPECT_EQ(found, 2);
}

// The road's markings keep one spacing all round, over the bridge too: along the road every
// triangle's rows advance at the same rate with the angle (within a tenth).
TEST(MenuValley, TheRoadsMarkingsKeepTheirSpacingOverTheBridge) {
  std::vector<double> rates;
  for (const auto& g : ground()) {
    if (g.surface != mkdata::MenuSurface::kRoad) continue;
    const uint16_t tt[3] = {g.texels.t0, g.texels.t1, g.texels.t2};
    for (int k = 0; k < 3; ++k) {
      const Point& a = g.p[size_t(k)];
      const Point& b = g.p[size_t((k + 1) % 3)];
      if (std::abs(radius(a) - radius(b)) > 0.5) continue;
      const double turn = std::abs(std::remainder(std::atan2(b[2], b[0]) - std::atan2(a[2], a[0]), 2 * datakit::kPi));
      if (turn < 1e-6) continue;
      rates.push_back(std::abs(int(tt[(k + 1) % 3]) - int(tt[k])) / 256.0 / turn);
    }
  }
  ASSERT_GE(rates.size(), 96u);
  std::vector<double> sorted = rates;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (double r : rates) EXPECT_NEAR(r / median, 1.0, 0.1) << "rows per radian " << r << " against " << median;
}

}  // namespace
