// What the game needs to start: the system palette and pictures (every rectangle any part of the
// game cuts from them drawn and outlined), the panel tiles in the colours the highlight table
// remaps and the texture file the start-up checks for (the intro clips are gen_intro.cpp's).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/menubkg.h"
#include "datakit/palette.h"
#include "datakit/pic.h"
#include "datakit/tex.h"
#include "tools/mkdata/gen_hud.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/title_art.h"
#include "tools/mkdata/tracks.h"

namespace {

// Demo palette ramps: 16 + 30 h + k, h 0 red, 1 green, 2 blue, 3 yellow, 4 cyan, 5 magenta,
// 6 grey, 7 orange.
uint8_t ramp(int hue, int level) { return static_cast<uint8_t>(16 + hue * 30 + level); }

void cut(datakit::Picture& p, int x, int y, int w, int h, int hue) {
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      if (x + xx < p.width && y + yy < p.height) p.at(x + xx, y + yy) = ramp(hue, 6 + (xx + yy) % 18);
  p.frame(x, y, w, h, ramp(6, 29));
}

// Digits 0..9 as 3 x 5 patterns (bit 2 the left column), for the numbered pictures.
const uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                                {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
void number(datakit::Picture& p, int x, int y, int value, int scale, uint8_t colour) {
  const std::string text = std::to_string(value);
  for (size_t c = 0; c < text.size(); ++c)
    for (int r = 0; r < 5; ++r)
      for (int b = 0; b < 3; ++b)
        if (kDigits[text[c] - '0'][r] & (4 >> b))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              if (x + int(c) * 4 * scale + b * scale + dx < p.width && y + r * scale + dy < p.height)
                p.at(x + int(c) * 4 * scale + b * scale + dx, y + r * scale + dy) = colour;
}

datakit::Picture systemPicture() {
  datakit::Picture p(256, 412, 0);
  // Car pictures of models 0..10 and the ghost's (11), drawn from the race's cars.
  mkdata::drawCarThumbnails(p, 0, 0, datakit::buildCarSet());
  // The retry token: a disc with a ring.
  cut(p, 204, 0, 28, 25, 3);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 28; ++x) {
      const int d = (x - 13) * (x - 13) + (y - 12) * (y - 12);
      p.at(204 + x, y) = d > 144 ? 0 : d > 100 ? ramp(7, 28) : ramp(3, 10 + (x + y) % 15);
    }
  // The place column: ranks 1..6.
  for (int k = 0; k < 6; ++k) {
    cut(p, 227, 80 + 24 * k, 29, 24, k % 6);
    number(p, 227 + 9, 80 + 24 * k + 4, k + 1, 3, ramp(6, 29));
  }
  mkdata::drawTitle(p, 0, 132, 215, 58, 86);  // the logo's origin is (86, 0)
  // The failure banner: red with a white cross.
  cut(p, 0, 190, 153, 50, 0);
  for (int t = 0; t < 40; ++t)
    for (int w = 0; w < 3; ++w) {
      p.at(56 + t + w, 195 + t) = ramp(6, 29);
      p.at(96 - t + w, 195 + t) = ramp(6, 29);
    }
  cut(p, 153, 190, 61, 58, 1);                                                     // the 61 x 58 sprite
  mkdata::drawCreditsLogoA(p, 0, 248);
  mkdata::drawCreditsLogoB(p, 0, 306);
  mkdata::drawCorner(p, 236, 0, false, false);
  mkdata::drawCorner(p, 236, 20, true, false);
  mkdata::drawCorner(p, 236, 40, false, true);
  mkdata::drawCorner(p, 236, 60, true, true);
  mkdata::drawSystemRaceParts(p);
  return p;
}

datakit::Picture systemPicture2() { return mkdata::placeBannerPicture(); }

// The panels: a three-line frame (outline, steel line, inner line; all colours the highlight
// table remaps) round the body, whose gradient draws the frame's top and bottom edges and a dark
// slate between. Every piece of a panel is one side of such a box: a left side's lines stand in
// the three columns left of the body, a right side's in the three right of it; the top edge is
// rows 8..10 of a panel's band (its body lines 0..2), the bottom edge rows 29..31 (rows 10..12 of
// the band below). Where a panel joins the one above, the lower box lies over the upper one.
constexpr uint8_t kOutline = datakit::kPalPanelOutline, kLine = datakit::kPalPanelLine,
                  kInner = datakit::kPalPanelInner;

datakit::PanelTile tile(int width) { return datakit::PanelTile{width, std::vector<uint8_t>(size_t(width) * 19, 0)}; }
void put(datakit::PanelTile& t, int x, int y, uint8_t c) {
  if (x >= 0 && x < t.width && y >= 0 && y < 19) t.pixels[size_t(y) * t.width + x] = c;
}

// One side's three lines in rows y0..y1, outermost at column `outer`, the body on the right
// (left side) or on the left (right side); `top` rounds its upper end into the top edge (rows
// y0..y0 + 2), `bottom` its lower end into the bottom edge (rows y1 - 2..y1).
void side(datakit::PanelTile& t, bool left, int outer, int y0, int y1, bool top, bool bottom) {
  const uint8_t lines[3] = {kOutline, kLine, kInner};  // outside in
  auto col = [&](int k) { return left ? outer + k : outer - k; };
  for (int y = y0; y <= y1; ++y)
    for (int k = 0; k < 3; ++k) put(t, col(k), y, lines[k]);
  if (top) {
    put(t, col(0), y0, 0), put(t, col(1), y0, kOutline), put(t, col(2), y0, kOutline);
    put(t, col(1), y0 + 1, kLine), put(t, col(2), y0 + 1, kLine);
  }
  if (bottom) {
    put(t, col(0), y1, 0), put(t, col(1), y1, kOutline), put(t, col(2), y1, kOutline);
    put(t, col(1), y1 - 1, kLine), put(t, col(2), y1 - 1, kLine);
  }
}
void clearFrom(datakit::PanelTile& t, int x0, int x1, int y0) {
  for (int y = y0; y < 19; ++y)
    for (int x = std::max(0, x0); x <= std::min(t.width - 1, x1); ++x) put(t, x, y, 0);
}

// A join: the upper panel's side ends (its bottom edge at rows 10..12) and the lower one's
// begins (its top edge at rows 8..10), `shift` = lower side - upper side in pixels, outer
// columns given for the upper side. Sides within two pixels run on as one straight line.
datakit::PanelTile joinTile(bool left, int upperOuter, int shift) {
  datakit::PanelTile t = tile(32);
  const int lowerOuter = upperOuter + shift;
  const bool straight = std::abs(shift) <= 2;
  side(t, left, upperOuter, 0, 12, false, !straight);
  side(t, left, lowerOuter, straight ? 0 : 8, 18, !straight, false);
  // Inside the lower box (rows 8 on, beyond its inner line) its own body shows.
  if (left) clearFrom(t, lowerOuter + 3, 31, 8);
  else clearFrom(t, 0, lowerOuter - 3, 8);
  return t;
}

datakit::MenuBkg panelTiles() {
  datakit::MenuBkg m;
  // Corners: a left corner's body starts right after its 16 columns, a right corner's body ends
  // right before it.
  m.corners[0] = tile(16), side(m.corners[0], true, 13, 8, 18, true, false);
  m.corners[1] = tile(16), side(m.corners[1], false, 2, 8, 18, true, false);
  m.corners[2] = tile(16), side(m.corners[2], true, 13, 0, 12, false, true);
  m.corners[3] = tile(16), side(m.corners[3], false, 2, 0, 12, false, true);
  // Left joins at x0 + d - 19 (the upper side at column 29, the lower d further left) and at
  // x0 - 19 (the lower side at 29, the upper d further left); right joins at x1 + 13 (the lower
  // side at column 2, the upper d further right) and at x1 - d + 13 (the upper at 2).
  for (int k = 2; k <= 59; ++k) {
    datakit::PanelTile& t = m.joins[k - 2];
    if (k <= 15) t = joinTile(true, 29, -(k - 2));
    else if (k <= 28) t = joinTile(true, 29 - (k - 15), k - 15);
    else if (k <= 44) t = joinTile(false, 2 + (k - 29), -(k - 29));
    else t = joinTile(false, 2, k - 44);
  }
  // The lower panel's corner under a wider panel above, and the sides of a narrower panel above
  // that end on the top edge.
  m.inner[0] = tile(16), side(m.inner[0], true, 10, 8, 18, true, false);
  m.inner[1] = tile(16), side(m.inner[1], false, 2, 8, 18, true, false);
  m.inner[2] = tile(16), side(m.inner[2], true, 10, 0, 7, false, false);
  m.inner[3] = tile(16), side(m.inner[3], false, 2, 0, 7, false, false);
  // Body lines top to bottom: the top edge, a lighter rim, the slate darkening downward, the
  // bottom edge.
  const uint8_t* body = datakit::kPalPanelBody;
  for (int i = 0; i < 24; ++i) {
    static const uint8_t edge[24] = {kOutline, kLine, kInner};
    uint8_t c = i < 3 ? edge[i] : i == 3 ? body[0] : i <= 8 ? body[1] : i <= 14 ? body[2] : i <= 20 ? body[3]
              : i == 21 ? kInner : i == 22 ? kLine : kOutline;
    m.gradient[size_t(i)] = c;
  }
  return m;
}

bool put(const std::string& root, const char* path, const std::vector<uint8_t>& bytes) {
  if (datakit::writeFile(mkdata::hostPath(root, path), bytes)) return true;
  std::fprintf(stderr, "start-up: cannot write %s\n", path);
  return false;
}

bool generateStartup(const std::string& root) {
  bool ok = put(root, "SYS.COL", datakit::writeCol(mkdata::menuScenePalette())) &&
            put(root, "n_Sysgfx.pic", datakit::writePic(systemPicture())) &&
            put(root, "n_Sysg_2.pic", datakit::writePic(systemPicture2())) &&
            put(root, "MenuBkg.dat", datakit::writeMenuBkg(panelTiles()));
  // What the start-up's data check opens; the track generator, which runs later, writes the real one.
  if (ok)
    ok = put(root, "levels\\japan\\japan.tex",
             datakit::texFile({datakit::texPage([](int x, int y) { return ramp(((x >> 5) ^ (y >> 5)) & 1 ? 6 : 2, (x + y) % 30); })}));
  return ok;
}

}  // namespace

QX_MKDATA_GENERATOR("start-up", 30, generateStartup);
