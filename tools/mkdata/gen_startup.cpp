// What the game needs to start: the system palette and pictures (every rectangle any part of the
// game cuts from them drawn and outlined), the panel tiles in the colours the highlight table
// remaps, the six intro clips and the texture file the start-up checks for.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/cdp.h"
#include "datakit/col.h"
#include "datakit/menubkg.h"
#include "datakit/pic.h"
#include "datakit/tex.h"
#include "tools/mkdata/gen_hud.h"
#include "tools/mkdata/generators.h"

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

// A corner sprite: an L of two bars in the corner it belongs to, transparent elsewhere.
void cornerSprite(datakit::Picture& p, int x, int y, bool right, bool bottom) {
  for (int yy = 0; yy < 20; ++yy)
    for (int xx = 0; xx < 20; ++xx) {
      const int cx = right ? 19 - xx : xx, cy = bottom ? 19 - yy : yy;
      p.at(x + xx, y + yy) = (cx < 4 || cy < 4) ? ramp(7, 20 + (cx + cy) % 10) : 0;
    }
}

datakit::Picture systemPicture() {
  datakit::Picture p(256, 412, 0);
  // Car pictures of models 0..10 and the ghost's (11): a hue each and the number drawn on it.
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      cut(p, 51 * j, 44 * r, 51, 44, (r * 4 + j) % 8);
      number(p, 51 * j + 8, 44 * r + 12, r * 4 + j, 4, ramp(6, 29));
    }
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
  cut(p, 0, 132, 215, 58, 2);                                                      // logo
  // The failure banner: red with a white cross.
  cut(p, 0, 190, 153, 50, 0);
  for (int t = 0; t < 40; ++t)
    for (int w = 0; w < 3; ++w) {
      p.at(56 + t + w, 195 + t) = ramp(6, 29);
      p.at(96 - t + w, 195 + t) = ramp(6, 29);
    }
  cut(p, 153, 190, 61, 58, 1);                                                     // the 61 x 58 sprite
  cut(p, 0, 248, 253, 58, 5);                                                      // credits logo A
  cut(p, 0, 306, 126, 106, 0);                                                     // credits logo B
  cornerSprite(p, 236, 0, false, false);
  cornerSprite(p, 236, 20, true, false);
  cornerSprite(p, 236, 40, false, true);
  cornerSprite(p, 236, 60, true, true);
  mkdata::drawSystemRaceParts(p);
  return p;
}

datakit::Picture systemPicture2() { return mkdata::placeBannerPicture(); }

// Frame colours are the ones the highlight table remaps: 192 (line), 194 (inner line).
constexpr uint8_t kLine = 192, kInner = 194;

datakit::PanelTile tile(int width) { return datakit::PanelTile{width, std::vector<uint8_t>(size_t(width) * 19, 0)}; }
void vline(datakit::PanelTile& t, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y)
    if (x >= 0 && x < t.width) t.pixels[size_t(y) * t.width + x] = kLine;
}
void hline(datakit::PanelTile& t, int y, int x0, int x1) {
  for (int x = x0; x <= x1; ++x)
    if (x >= 0 && x < t.width) t.pixels[size_t(y) * t.width + x] = kLine;
}

datakit::MenuBkg panelTiles() {
  datakit::MenuBkg m;
  // The body starts 16 columns into a left corner and 8 rows below a panel's top; a right corner
  // starts right after the body.
  m.corners[0] = tile(16);
  vline(m.corners[0], 13, 7, 18);
  hline(m.corners[0], 7, 13, 15);
  vline(m.corners[0], 14, 8, 18);
  for (int y = 8; y < 19; ++y) m.corners[0].pixels[y * 16 + 14] = kInner;
  m.corners[1] = tile(16);
  vline(m.corners[1], 2, 7, 18);
  hline(m.corners[1], 7, 0, 2);
  for (int y = 8; y < 19; ++y) m.corners[1].pixels[y * 16 + 1] = kInner;
  m.corners[2] = tile(16);
  vline(m.corners[2], 13, 0, 13);
  hline(m.corners[2], 13, 13, 15);
  for (int y = 0; y < 13; ++y) m.corners[2].pixels[y * 16 + 14] = kInner;
  m.corners[3] = tile(16);
  vline(m.corners[3], 2, 0, 13);
  hline(m.corners[3], 13, 0, 2);
  for (int y = 0; y < 13; ++y) m.corners[3].pixels[y * 16 + 1] = kInner;
  // Joins: the upper panel's side line down to row 7, across to the lower one's, then down.
  for (int k = 2; k <= 59; ++k) {
    datakit::PanelTile t = tile(32);
    int upper, lower;
    if (k <= 15) { upper = 29; lower = 29 - (k - 2); }
    else if (k <= 28) { lower = 29; upper = 29 - (k - 15); }
    else if (k <= 44) { lower = 2; upper = 2 + (k - 29); }
    else { upper = 2; lower = 2 + (k - 44); }
    vline(t, upper, 0, 7);
    hline(t, 7, upper < lower ? upper : lower, upper < lower ? lower : upper);
    vline(t, lower, 7, 18);
    m.joins[k - 2] = t;
  }
  for (int i = 0; i < 4; ++i) {
    m.inner[i] = tile(16);
    hline(m.inner[i], 7, 0, 15);
  }
  const uint8_t gradient[24] = {196, 196, 213, 213, 214, 214, 214, 195, 195, 195, 193, 193,
                                193, 193, 195, 195, 195, 214, 214, 214, 213, 213, 196, 196};
  for (int i = 0; i < 24; ++i) m.gradient[i] = gradient[i];
  return m;
}

// One intro clip of 320 x 200 pictures: a backdrop in the clip's hue, a square crossing it and a
// bar that grows, about three seconds at 36 frames a second.
std::vector<uint8_t> introClip(int index) {
  constexpr int W = 320, H = 200, kFrames = 100;
  const int hue = index % 6;
  std::vector<std::vector<uint8_t>> pictures;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> pic(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) pic[size_t(y) * W + x] = ramp(hue, (y * 20 / H) + ((x / 40 + index) % 2) * 4);
    const int sx = (f * 3 + index * 40) % (W - 40), sy = 60 + int(40 * std::sin(f * 0.1 + index));
    for (int y = sy; y < sy + 40; ++y)
      for (int x = sx; x < sx + 40; ++x) pic[size_t(y) * W + x] = ramp(7, 29 - (x - sx + y - sy) % 8);
    for (int x = 0; x < W * f / kFrames; ++x)
      for (int y = 180; y < 190; ++y) pic[size_t(y) * W + x] = 255;  // values above 0xF5 need escapes
    pictures.push_back(std::move(pic));
  }
  return datakit::encodeCdp(datakit::demoPalette(), pictures, 0);
}

bool put(const std::string& root, const char* path, const std::vector<uint8_t>& bytes) {
  if (datakit::writeFile(mkdata::hostPath(root, path), bytes)) return true;
  std::fprintf(stderr, "start-up: cannot write %s\n", path);
  return false;
}

bool generateStartup(const std::string& root) {
  static const char* const clips[6] = {"marvolin\\data\\vnt1.cdp",   "marvolin\\data\\vnt2.cdp",
                                       "marvolin\\data\\skd3_0.cdp", "marvolin\\data\\skd3_1.cdp",
                                       "marvolin\\data\\skd3_2.cdp", "marvolin\\data\\skd3_3.cdp"};
  bool ok = put(root, "SYS.COL", datakit::writeCol(datakit::demoPalette())) &&
            put(root, "n_Sysgfx.pic", datakit::writePic(systemPicture())) &&
            put(root, "n_Sysg_2.pic", datakit::writePic(systemPicture2())) &&
            put(root, "MenuBkg.dat", datakit::writeMenuBkg(panelTiles()));
  for (int i = 0; ok && i < 6; ++i) ok = put(root, clips[i], introClip(i));
  // What the start-up's data check opens; the track generator, which runs later, writes the real one.
  if (ok)
    ok = put(root, "levels\\japan\\japan.tex",
             datakit::texFile({datakit::texPage([](int x, int y) { return ramp(((x >> 5) ^ (y >> 5)) & 1 ? 6 : 2, (x + y) % 30); })}));
  return ok;
}

}  // namespace

QX_MKDATA_GENERATOR("start-up", 30, generateStartup);
