// The menus' own files: the menu palette and colour table, the car pictures (a side view per
// model in its colours, with its code), the seven track outlines in the sheet's order, and the
// car-selection frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/palette.h"
#include "datakit/pic.h"
#include "datakit/tables.h"
#include "tools/mkdata/car_pictures.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/glyphs.h"
#include "tools/mkdata/tracks.h"

namespace {

uint8_t ramp(int hue, int level) { return static_cast<uint8_t>(16 + (hue % 8) * 30 + level); }

// 3 x 5 letters of the codes, '#' ink.
const char* glyph(char c) {
  switch (c) {
    case 'A': return ".#.#.####.##.#.";
    case 'B': return "##.#.###.#.###.";
    case 'C': return ".###..#..#...##";
    case 'D': return "##.#.##.##.###.";
    case 'E': return "####..###..####";
    case 'F': return "####..###..#...";
    case 'G': return ".###..#.##.#.##";
    case 'M': return "#.####.#.#.#.#.";
    case 'N': return "##.#.##.##.##.#";
    case 'O': return ".#.#.##.##.#.#.";
    case 'R': return "##.#.###.#.##.#";
    case 'S': return ".###...#...###.";
    case 'T': return "###.#..#..#..#.";
    case 'U': return "#.##.##.##.#.#.";
    case 'V': return "#.##.##.##.#.#.";
    default: return "...............";
  }
}

void text(datakit::Picture& p, int x, int y, const char* s, int scale, uint8_t colour) {
  for (; *s; ++s, x += 4 * scale) {
    const char* g = glyph(*s);
    for (int i = 0; i < 15 && g[i]; ++i)
      if (g[i] == '#')
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) p.at(x + (i % 3) * scale + dx, y + (i / 3) * scale + dy) = colour;
  }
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

// Seven outlines; sheet position k holds track kOrder[k].
datakit::Picture trackPictures() {
  const int kOrder[7] = {5, 0, 1, 2, 4, 6, 3};
  datakit::Picture p(115, 693, 0);
  for (int k = 0; k < 7; ++k) {
    const int t = kOrder[k];
    const int top = 99 * k;
    for (int i = 0; i < 720; ++i) {
      const double a = i * 3.14159265358979 / 360.0;
      const double r = 1.0 + 0.25 * std::sin((t + 2) * a) + 0.1 * std::cos((t + 3) * a);
      const int x = 57 + static_cast<int>(std::lround(40 * r * std::cos(a)));
      const int y = 49 + static_cast<int>(std::lround(34 * r * std::sin(a)));
      for (int d = 0; d < 3; ++d)
        if (x + d < 115 && y >= 0 && y < 99) p.at(x + d, top + y) = ramp(t, 20);
    }
    text(p, 4, top + 2, std::to_string(t + 1).c_str(), 2, ramp(6, 29));
  }
  return p;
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
  return write(root, "marvolin\\data\\menu.col", datakit::writeCol(mkdata::menuScenePalette())) &&
         write(root, "marvolin\\data\\menu.tab", table) &&
         write(root, "marvolin\\data\\bilar.pic", datakit::writePic(carPictures(datakit::buildCarSet(), mkdata::menuScenePalette()))) &&
         write(root, "marvolin\\data\\trk_spr.pic", datakit::writePic(trackPictures())) &&
         write(root, "marvolin\\data\\car_sel.pic", datakit::writePic(carSelectFrame()));
}

}  // namespace

QX_MKDATA_GENERATOR("front end", 60, generateFrontEnd);
