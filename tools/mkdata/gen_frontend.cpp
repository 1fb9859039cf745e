// The menus' own files: the menu palette and colour table, the car pictures (each model drawn
// from the race's car, with its name), the seven track maps in the sheet's order, and the
// car-selection frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/palette.h"
#include "datakit/pic.h"
#include "datakit/tables.h"
#include "datakit/track.h"
#include "tools/mkdata/car_pictures.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/glyphs.h"
#include "tools/mkdata/tracks.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Words in the letter patterns, one pixel per cell, in `ink` over a one-pixel `shadow`.
void words(datakit::Picture& p, int x, int y, const char* s, uint8_t ink, uint8_t shadow) {
  for (int pass = 0; pass < 2; ++pass) {
    int cx = x;
    for (const char* c = s; *c; ++c) {
      const mkdata::Pattern* g = mkdata::patternOf(*c);
      int w = 3;
      if (g)
        for (int r = 0; r < 9; ++r)
          for (int k = 0; g->rows[r][k]; ++k) {
            w = std::max(w, k + 1);
            if (g->rows[r][k] == '#') p.at(cx + k + 1 - pass, y + r + 1 - pass) = pass ? ink : shadow;
          }
      cx += w + 1;
    }
  }
}

// Each model as the race draws it, three quarters from the front, with its name.
datakit::Picture carPictures(const datakit::CarSet& set, const datakit::Palette& palette) {
  datakit::Picture p(186, 671, 0);
  const std::vector<uint8_t> colours = mkdata::sharedPictureColours();
  for (int m = 0; m < 11; ++m) {
    const datakit::Picture car = mkdata::carPicture(set, m, 150, 52, mkdata::CarView{}, palette, colours);
    for (int y = 0; y < car.height; ++y)
      for (int x = 0; x < car.width; ++x) p.at(18 + x, 61 * m + y) = car.pixels[size_t(y) * car.width + x];
    words(p, 2, 61 * m + 50, datakit::kCarModels[m], datakit::kPalFontMini, datakit::kPalFontShadow);
  }
  return p;
}

// Each track's road as a map, from its level files (its sections in driving order), with the
// start line; sheet position k holds track kOrder[k]. Colours every palette shares.
bool trackPictures(const std::string& root, datakit::Picture& p) {
  const int kOrder[7] = {5, 0, 1, 2, 4, 6, 3};
  p = datakit::Picture(115, 693, 0);
  for (int k = 0; k < 7; ++k) {
    const int t = kOrder[k], top = 99 * k;
    const std::string base = std::string("LEVELS\\") + mkdata::kTrackNames[t] + "\\" + mkdata::kTrackNames[t];
    const std::vector<uint8_t> plc = readFile(mkdata::caseKeptPath(root, base + ".PLC")),
                               msh = readFile(mkdata::caseKeptPath(root, base + ".MSH"));
    const datakit::WalkResult walk = datakit::walkSections(plc, msh);
    if (!walk.error.empty() || walk.markers.size() < 3) {
      std::fprintf(stderr, "front end: track %s: %s\n", mkdata::kTrackNames[t], walk.error.c_str());
      return false;
    }
    std::vector<std::array<double, 2>> pts;
    for (int m : walk.markers) {
      auto rd = [&](size_t o) { return int32_t(uint32_t(plc[o]) | uint32_t(plc[o + 1]) << 8 | uint32_t(plc[o + 2]) << 16 | uint32_t(plc[o + 3]) << 24); };
      const size_t o = 4 + 20 * size_t(m);
      pts.push_back({double(rd(o + 8)), double(rd(o + 16))});
    }
    double x0 = 1e18, x1 = -1e18, z0 = 1e18, z1 = -1e18;
    for (const auto& q : pts) x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]), z0 = std::min(z0, q[1]), z1 = std::max(z1, q[1]);
    const double scale = std::min(103.0 / std::max(1.0, x1 - x0), 87.0 / std::max(1.0, z1 - z0));
    auto at = [&](const std::array<double, 2>& q) {
      // North up: world z grows up the picture.
      return std::array<double, 2>{57.5 + (q[0] - (x0 + x1) / 2) * scale, 49.5 - (q[1] - (z0 + z1) / 2) * scale};
    };
    // The road three pixels wide over a dark edge, drawn in two passes.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < pts.size(); ++i) {
        const auto a0 = at(pts[i]), a1 = at(pts[(i + 1) % pts.size()]);
        const int steps = int(std::ceil(std::hypot(a1[0] - a0[0], a1[1] - a0[1]) * 2)) + 1;
        for (int s = 0; s <= steps; ++s) {
          const double x = a0[0] + (a1[0] - a0[0]) * s / steps, y = a0[1] + (a1[1] - a0[1]) * s / steps;
          const int r = pass == 0 ? 2 : 1;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
              const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
              if (px >= 0 && px < 115 && py >= 0 && py < 99)
                p.at(px, top + py) = pass == 0 ? datakit::kPalPanelOutline : datakit::kPalPanelLine;
            }
        }
      }
    // The start line: a white and red bar across the first section.
    const auto s0 = at(pts[0]), s1 = at(pts[1]);
    const double hx = s1[0] - s0[0], hy = s1[1] - s0[1], hl = std::max(1e-6, std::hypot(hx, hy));
    for (int d = -4; d <= 4; ++d)
      for (int w = 0; w < 2; ++w) {
        const int px = int(std::lround(s0[0] - hy / hl * d + hx / hl * w)), py = int(std::lround(s0[1] + hx / hl * d + hy / hl * w));
        if (px >= 0 && px < 115 && py >= 0 && py < 99) p.at(px, top + py) = (d + 4) % 2 ? datakit::kPalFixed[2] : uint8_t(16);
      }
    words(p, 2, top + 1, std::to_string(t + 1).c_str(), 189, datakit::kPalFontShadow);
  }
  return true;
}

// The window round the chosen car: the panels' frame lines with gold brackets at its corners.
datakit::Picture carSelectFrame() {
  datakit::Picture p(255, 74, 0);
  const uint8_t lines[3] = {datakit::kPalPanelOutline, datakit::kPalPanelLine, datakit::kPalPanelInner};
  for (int b = 0; b < 3; ++b) p.frame(b, b, 255 - 2 * b, 74 - 2 * b, lines[b]);
  for (int b = 0; b < 3; ++b) p.at(b, b) = p.at(254 - b, b) = p.at(b, 73 - b) = p.at(254 - b, 73 - b) = 0;
  const uint8_t gold = 189;  // the highlight's gold
  for (int k = 3; k < 18; ++k)
    for (int t = 3; t < 5; ++t) {
      p.at(k, t) = p.at(t, k) = p.at(254 - k, t) = p.at(254 - t, k) = gold;
      p.at(k, 73 - t) = p.at(t, 73 - k) = p.at(254 - k, 73 - t) = p.at(254 - t, 73 - k) = gold;
    }
  return p;
}

bool write(const std::string& root, const char* path, const std::vector<uint8_t>& bytes) {
  if (datakit::writeFile(mkdata::hostPath(root, path), bytes)) return true;
  std::fprintf(stderr, "front end: cannot write %s\n", path);
  return false;
}

bool generateFrontEnd(const std::string& root) {
  const std::vector<uint8_t> table =
      datakit::table256x256([](int s, int d) { return static_cast<uint8_t>(s == 0 ? d : s); });
  datakit::Picture tracks;
  return trackPictures(root, tracks) &&
         write(root, "marvolin\\data\\menu.col", datakit::writeCol(mkdata::menuScenePalette())) &&
         write(root, "marvolin\\data\\menu.tab", table) &&
         write(root, "marvolin\\data\\bilar.pic", datakit::writePic(carPictures(datakit::buildCarSet(), mkdata::menuScenePalette()))) &&
         write(root, "marvolin\\data\\trk_spr.pic", datakit::writePic(tracks)) &&
         write(root, "marvolin\\data\\car_sel.pic", datakit::writePic(carSelectFrame()));
}

}  // namespace

QX_MKDATA_GENERATOR("front end", 60, generateFrontEnd);
