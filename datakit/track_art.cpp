// Art: the texture pages of the track's cells in its palette plan, and the tiles its .TFX patch
// brings at load (their cells hold a "missing" pattern on the pages).
#include <algorithm>
#include <cmath>
#include <set>

#include "datakit/noise.h"
#include "datakit/palette.h"
#include "datakit/tex.h"
#include "datakit/tfx.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {
namespace {

class ArtPlan {
 public:
  explicit ArtPlan(const TrackPlan& s) : plan(s), noise(s.seed * 7919u + 13u) {
    for (int k = 0; k < 4; ++k) {
      smoothTiles[k].resize(4096);
      grainTiles[k].resize(4096);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          smoothTiles[k][size_t(y * 64 + x)] = noise.fractal(x + k * 64, y, 16);
          grainTiles[k][size_t(y * 64 + x)] = noise.lattice(x + k * 97, y + k * 31);
        }
    }
  }

  uint8_t ramp(int r, int level) const {  // level 0..255
    return rampIndex(r, level * (rampSteps(r) - 1) / 255);
  }
  // Art of one texel of a cell (x, y in 0..63).
  uint8_t texel(int cell, int x, int y) const {
    int n = smoothTiles[cell % 4][size_t(y * 64 + x)];
    int fine = grainTiles[(cell / 4 + cell / 16) % 4][size_t(y * 64 + x)];
    auto shade = [&](int r, int base, int var) { return ramp(r, std::clamp(base + (n - 128) * var / 128, 0, 255)); };
    switch (cell) {
      case kCellAsphalt: return shade(0, 110 + (fine & 15), 40);
      case kCellConcrete: return shade(0, 170 + (fine & 7), 25);
      case kCellCobbles: return ((x % 16 == 0) || (y % 16 == 0)) ? ramp(0, 50) : shade(0, 150, 50);
      case kCellGravel: return shade(2, 140 + (fine & 63) - 32, 40);
      case kCellWet: return (fine & 31) == 0 ? ramp(3, 150) : shade(0, 70 + (fine & 15), 45);
      case kCellKerb: return ((y / 16) % 2) ? uint8_t(16) : uint8_t(215);
      case kCellVerge: return shade(1, 140 + (fine & 31) - 16, 70);
      case kCellHill: return shade(2, 120, 90);
      case kCellStart: return (y >= 24 && y < 40) ? (((x / 8 + y / 8) % 2) ? uint8_t(16) : uint8_t(1)) : shade(0, 110, 40);
      case kCellGrid:
        return (y == 2 || y == 3 || ((x == 2 || x == 3 || x == 60 || x == 61) && y < 24)) ? uint8_t(16)
                                                                                          : shade(0, 110, 40);
      case kCellBarrier: return (((x + y) / 8) % 2) ? uint8_t(215) : uint8_t(251);
      case kCellTree: case kCellPalm: return treeTexel(cell, x, y, n);
      case kCellRock: return shade(2, 150, 110);
      case kCellDirt: return shade(2, 90, 60);
      case kCellWall: return shade(5, 150, 40);
      case kCellWindows: return ((x % 16) > 3 && (y % 16) > 4) ? ramp(6, 60 + (fine & 63)) : shade(5, 170, 30);
      case kCellRoof: return shade(7, 120 + ((y % 8) < 2 ? -60 : 0), 30);
      case kCellSeats: return (y % 8 < 4) ? ramp(7, 120 + (fine & 63)) : ramp(0, 60);
      case kCellSignL: case kCellSignR: return signTexel(cell == kCellSignL, x, y);
      case kCellBanner: return (y < 8 || y > 55) ? uint8_t(1) : (((x / 8 + y / 8) % 2) ? uint8_t(16) : uint8_t(1));
      case kCellWood: return shade(4, 110 + ((x % 11) == 0 ? -50 : 0), 35);
      case kCellLava: return ramp(7, std::clamp(n * 2 - 60, 0, 255));
      case kCellSnow: return ramp(6, 200 + (n - 128) / 8);
      case kCellSand: return shade(1, 200, 30);
      case kCellConcreteWall: return shade(0, 190, 20);
      case kCellRail: return (x % 16 < 3) ? ramp(0, 40) : shade(4, 90, 30);
      default: break;
    }
    if (isWater(cell)) {
      // Frames are one seamless tile drifting by a quarter of a cell each, so that a surface
      // laid over many pieces shows no seams and each step moves it on.
      const int frame = waterFrame(cell);
      auto tile = [&](int k, int dx, int dy) {
        return smoothTiles[k][size_t(((y + dy) & 63) * 64 + ((x + dx) & 63))];
      };
      const int w = tile(0, frame * 16, frame * 8);
      if (plan.lavaSurface) {
        // Dark crust broken by glowing veins where the two drifting fields cross their middles.
        const int v = std::min(std::abs(w - 128), std::abs(tile(1, 64 - frame * 8, frame * 16) - 128));
        const int glow = v < 5 ? 255 - v * 8 : v < 12 ? 200 - (v - 5) * 12 : 0;
        return ramp(7, std::max(glow, std::clamp(45 + (w - 128) / 3 + (fine & 15), 20, 90)));
      }
      return ramp(3, std::clamp(90 + (w - 128) + ((x + y + frame * 16) % 32 < 3 ? 80 : 0), 0, 255));
    }
    if (cell >= 232 && cell < 236) {  // additive glow: bright in the middle, 0 round it
      int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
      return d2 < 900 ? uint8_t(rampIndex(7, (rampSteps(7) - 1) * (900 - d2) / 900)) : uint8_t(0);
    }
    if (cell >= 236) return keyedTexel(cell, x, y, n);
    // Spare cells: the track's ground in varied ramps (never blank).
    return shade(cell % 8, 120, 60);
  }
  static bool isWater(int cell) { return cell == kCellWater0 || (cell >= kCellWater1 && cell < kCellWater1 + 3); }
  static int waterFrame(int cell) { return cell == kCellWater0 ? 0 : cell - kCellWater1 + 1; }
  uint8_t treeTexel(int cell, int x, int y, int n) const {
    if (cell == kCellTree) {  // a conifer or leafy tree on colour 0
      if (plan.index == 0 || plan.index == 4) return coniferTexel(x, y, n);
      if (y > 52) return (x >= 29 && x <= 34) ? ramp(4, 80) : 0;
      if (plan.index == 1) {  // a cactus: a trunk and two arms
        bool trunk = std::abs(x - 32) <= 5 && y > 6;
        bool arms = (std::abs(x - 18) <= 4 && y > 16 && y < 36) || (std::abs(x - 46) <= 4 && y > 10 && y < 30) ||
                    (y >= 32 && y <= 36 && x >= 18 && x <= 32) || (y >= 26 && y <= 30 && x >= 32 && x <= 46);
        return trunk || arms ? uint8_t(x % 4 == 0 ? 26 : 27 + (n >> 7)) : 0;  // the shared greens
      }
      int half = int(28 * std::sqrt(std::max(0.0, 1.0 - std::pow((y - 26) / 27.0, 2))));
      return std::abs(x - 32) <= half ? ramp(1, std::clamp(60 + (n - 128) + (x - 32) * 2, 10, 200)) : 0;
    }
    // a palm: trunk and fronds
    if (y > 16) return std::abs(x - 32 - (y - 16) / 8) <= 2 ? ramp(4, 120 + (y % 4) * 20) : 0;
    int dx = x - 32, dy = y - 12;
    bool frond = std::abs(dy + std::abs(dx) / 3) < 3 && std::abs(dx) < 30;
    return frond ? ramp(1, 90 + (n & 63)) : 0;
  }
  // A spruce: five tiers of drooping boughs round a thin trunk, each tier's hem hanging in
  // ragged tips, lit from the upper left, needles in grain. Seen close up (the intro flies past
  // trees at the verge) the tiers and tips still read as boughs, not as a stepped cone.
  uint8_t coniferTexel(int x, int y, int n) const {
    const int dx = x - 32;
    const uint32_t grain = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) * 2654435761u >> 24;
    struct Tier {
      int top, hem;
      double narrow, wide;  // half widths at its top and its hem
    };
    static const Tier kTiers[5] = {{3, 14, 0.8, 7}, {11, 25, 2, 12}, {21, 36, 3, 16}, {31, 46, 4, 19}, {40, 54, 5, 22}};
    // The lowest tier that covers the texel: it lies in front of the ones above it.
    for (int k = 4; k >= 0; --k) {
      const Tier& t = kTiers[k];
      // The hem hangs in tips two texels wide, a saw four texels across.
      const int hem = t.hem - std::max(0, (std::abs(dx) + k) % 4 - 1);
      const double f = double(y - t.top) / (hem - t.top);
      if (f < 0 || f > 1) continue;
      // Along the sides the boughs' ends stand out a texel or two, row by row.
      const double half = t.narrow + (t.wide - t.narrow) * std::pow(f, 1.4) + (y + 2 * k) % 3 * 0.5;
      if (std::abs(dx + 0.5) > half) continue;
      int level = 120 + int(100 * f) - dx * 3 + int(grain % 31) - 15 + (n - 128) / 4;
      if (f < 0.2) level -= 45;  // in the shade of the tier above
      if (grain % 9 == 0) level -= 55;  // a gap between the needles
      return ramp(1, std::clamp(level, 40, 255));
    }
    if (y >= 44 && dx >= -2 && dx <= 1) return ramp(4, 70 + (dx < 0 ? 35 : 0) + int(grain % 24));  // the trunk
    return 0;
  }
  uint8_t signTexel(bool left, int x, int y) const {
    if (x < 3 || y < 3 || x > 60 || y > 60) return 16;
    int ax = left ? 63 - x : x;
    bool arrow = (std::abs(y - 32) < 6 && ax > 14 && ax < 40) || (ax >= 36 && std::abs(y - 32) < (52 - ax));
    return arrow ? uint8_t(16) : uint8_t(215);
  }
  uint8_t keyedTexel(int cell, int x, int y, int n) const {
    // Fences, foliage and lamp art keyed on colour 0.
    if (cell < 240) return ((x % 8) < 2 || (y % 8) < 2) ? ramp(0, 60 + cell % 4 * 30) : 0;
    int dx = x - 32, dy = y - 32;
    return (dx * dx + dy * dy < 28 * 28 && ((n + x) & 7) != 0) ? ramp(cell % 8, 80 + (n & 127)) : 0;
  }
  // "Missing" pattern: the .TFX replaces these tiles at load.
  static uint8_t missing(int x, int y) { return ((x / 8 + y / 8) % 2) ? uint8_t(215) : uint8_t(16); }
 private:
  const TrackPlan& plan;
  NoisePainter noise;
  // Four seamless 64 x 64 noise tiles and four of texel grain, shared by the cells: painting
  // sixteen pages texel by texel from fresh noise would cost most of the generator's time.
  std::vector<int> smoothTiles[4], grainTiles[4];
};

}  // namespace

void paintTextures(const TrackPlan& plan, std::map<std::string, std::vector<uint8_t>>& files) {
  for (int d : plan.tfxTiles)
    if (d < 0 || d >= plan.texturePages * 16) refuse(plan, "tfx tile " + std::to_string(d), "outside the texture pages");
  ArtPlan art(plan);
  std::set<int> patched(plan.tfxTiles.begin(), plan.tfxTiles.end());
  std::vector<std::vector<uint8_t>> pages;
  for (int pg = 0; pg < plan.texturePages; ++pg) {
    std::vector<uint8_t> page(TEX_PAGE_BYTES);
    for (int k = 0; k < 16; ++k) {
      int cell = pg * 16 + k;
      bool missing = patched.count(cell) != 0;
      int artCell = cell < 256 ? cell : cell % 32;
      if (!plan.keyedArt && cell >= 232 && cell < 256) artCell = cell % 232;
      size_t at = size_t((k / 4) * 64) * 256 + size_t((k % 4) * 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          uint8_t v = missing ? ArtPlan::missing(x, y) : art.texel(artCell, x, y);
          if (!plan.keyedArt && v == 0) v = 1;
          page[at + size_t(y) * 256 + size_t(x)] = v;
        }
    }
    pages.push_back(std::move(page));
  }
  files["TEX"] = texFile(pages);
  if (!plan.tfxTiles.empty()) {
    std::vector<Tile> tiles;
    for (int d : plan.tfxTiles) {
      Tile t(kTileBytes);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) t[size_t(y) * 64 + size_t(x)] = art.texel(d, x, y);
      tiles.push_back(t);
    }
    files["TFX"] = tfxFile(tiles);
  }
}

}  // namespace datakit::trackgen
