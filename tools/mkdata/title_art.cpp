#include "tools/mkdata/title_art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "tools/mkdata/car_pictures.h"
#include "tools/mkdata/glyphs.h"
#include "tools/mkdata/tracks.h"

namespace mkdata {
namespace {

// Shared colours of the plan: the warm ramp 32..37 and 39, the grey ramp 40..63, white 16.
constexpr uint8_t kWhite = 16, kDarkRed = 32, kRed = 33, kOrange = 35, kAmber = 36, kGold = 37, kCream = 39;
constexpr uint8_t kBlack = datakit::kPalFontShadow;
uint8_t grey(int level) { return uint8_t(40 + std::clamp(level, 0, 23)); }

// Big letters: pattern rows 2..8 (capitals), each cell sx x sy pixels, leaning right by `lean`
// pixels per row from the bottom; a one-pixel outline and a drop shadow `drop` pixels down right.
// `fill` gives the colour of a row of the letters (0 at the top .. height - 1).
struct Lettering {
  int sx = 4, sy = 6, gap = 1;
  double lean = 0;
  int drop = 0;
  uint8_t outline = kBlack, shadow = kBlack;
};

int textWidth(const std::string& s, const Lettering& l) {
  int w = 0;
  for (char c : s) {
    const Pattern* g = patternOf(c);
    int cw = 3;
    if (g)
      for (int r = 2; r < 9; ++r) cw = std::max(cw, int(std::string(g->rows[r]).size()));
    w += (cw + l.gap) * l.sx;
  }
  return w - l.gap * l.sx;
}

template <typename Fill>
void letters(datakit::Picture& p, int x, int y, const std::string& s, const Lettering& l, Fill fill) {
  const int h = 7 * l.sy;
  std::vector<uint8_t> ink(size_t(p.width) * p.height, 0);
  int cx = x;
  for (char c : s) {
    const Pattern* g = patternOf(c);
    int cw = 3;
    if (g)
      for (int r = 2; r < 9; ++r) {
        const std::string row = g->rows[r];
        cw = std::max(cw, int(row.size()));
        for (int k = 0; k < int(row.size()); ++k)
          if (row[k] == '#')
            for (int dy = 0; dy < l.sy; ++dy) {
              const int py = y + (r - 2) * l.sy + dy;
              const int shift = int(std::lround(l.lean * (h - 1 - (py - y))));
              for (int dx = 0; dx < l.sx; ++dx) {
                const int px = cx + k * l.sx + dx + shift;
                if (px >= 0 && py >= 0 && px < p.width && py < p.height) ink[size_t(py) * p.width + px] = 1;
              }
            }
      }
    cx += (cw + l.gap) * l.sx;
  }
  auto inked = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < p.width && py < p.height && ink[size_t(py) * p.width + px];
  };
  for (int py = 0; py < p.height; ++py)
    for (int px = 0; px < p.width; ++px) {
      if (inked(px, py)) {
        p.at(px, py) = fill(py - y, h);
        continue;
      }
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge = edge || inked(px + dx, py + dy);
      if (edge) p.at(px, py) = l.outline;
      else if (l.drop > 0 && (inked(px - l.drop, py - l.drop) || inked(px - l.drop + 1, py - l.drop)))
        p.at(px, py) = l.shadow;
    }
}

}  // namespace

void drawTitle(datakit::Picture& p, int x, int y, int w, int h, int centre) {
  // SKIDORA in leaning gold-to-red capitals over a chequered band.
  Lettering l;
  l.sx = 4, l.sy = 6, l.lean = 0.2, l.drop = 3, l.shadow = kDarkRed;
  const std::string title = "SKIDORA";
  const int tw = textWidth(title, l) + int(l.lean * 7 * l.sy);
  const int tx = x + std::max(2, std::min(w - tw - 4, centre - tw / 2));
  // The band under the letters' lower half, as wide as the title.
  for (int by = y + 36; by < y + 50 && by < y + h; ++by)
    for (int bx = tx - 6; bx < tx + tw + 6; ++bx) {
      const bool edge = by == y + 36 || by == y + 49;
      const bool light = ((bx - tx) / 4 + (by - y - 37) / 4) % 2 == 0;
      p.at(bx, by) = edge ? kBlack : light ? kWhite : grey(2);
    }
  static const uint8_t ramp[7] = {kCream, kGold, kAmber, kOrange, datakit::kPalFixed[4], 34, kRed};
  letters(p, tx, y + 3, title, l, [&](int row, int height) { return ramp[std::clamp(row * 7 / height, 0, 6)]; });
}

void drawCreditsLogoA(datakit::Picture& p, int x, int y) {
  // The engine's wordmark: QUARN in steel over a thin red rule.
  Lettering l;
  l.sx = 5, l.sy = 5, l.drop = 2, l.shadow = grey(2);
  const std::string word = "QUARN";
  const int tw = textWidth(word, l);
  for (int bx = x + 10; bx < x + 243; ++bx)
    for (int by = y + 46; by < y + 50; ++by) p.at(bx, by) = by == y + 46 || by == y + 49 ? kBlack : 215;
  letters(p, x + (253 - tw) / 2, y + 6, word, l, [](int row, int height) { return grey(23 - row * 12 / height); });
}

void drawCreditsLogoB(datakit::Picture& p, int x, int y) {
  // A roundel: a chequered disc in a steel ring.
  const double cx = x + 62.5, cy = y + 52.5;
  for (int py = y; py < y + 106; ++py)
    for (int px = x; px < x + 126; ++px) {
      const double d = std::hypot(px - cx, py - cy);
      if (d > 50) continue;
      if (d > 46) p.at(px, py) = kBlack;
      else if (d > 40) p.at(px, py) = grey(18 - int(std::lround((px - cx + py - cy) / 10)));
      else if (d > 38) p.at(px, py) = kBlack;
      else p.at(px, py) = ((int(px - cx + 40) / 10 + int(py - cy + 40) / 10) % 2) ? kWhite : grey(1);
    }
}

void drawCarThumbnails(datakit::Picture& p, int x, int y, const datakit::CarSet& set) {
  const datakit::Palette palette = menuScenePalette();
  const std::vector<uint8_t> colours = sharedPictureColours();
  for (int k = 0; k < 12; ++k) {
    CarView view;
    view.yawDegrees = 35, view.pitchDegrees = 28, view.zoom = 0.95;
    view.ghost = k == 11;
    const datakit::Picture car = carPicture(set, k == 11 ? 0 : k, 51, 44, view, palette, colours);
    for (int yy = 0; yy < 44; ++yy)
      for (int xx = 0; xx < 51; ++xx) p.at(x + 51 * (k % 4) + xx, y + 44 * (k / 4) + yy) = car.pixels[size_t(yy) * 51 + xx];
  }
}

void drawCorner(datakit::Picture& p, int x, int y, bool right, bool bottom) {
  // An L of the panels' frame lines: outline, steel, inner, 4 pixels thick and 20 long.
  const uint8_t lines[4] = {datakit::kPalPanelOutline, datakit::kPalPanelLine, datakit::kPalPanelLine,
                            datakit::kPalPanelOutline};
  for (int yy = 0; yy < 20; ++yy)
    for (int xx = 0; xx < 20; ++xx) {
      const int cx = right ? 19 - xx : xx, cy = bottom ? 19 - yy : yy;
      const int d = std::min(cx, cy);
      p.at(x + xx, y + yy) = (cx < 4 || cy < 4) ? lines[std::min(d, 3)] : 0;
    }
}

}  // namespace mkdata
