#include "datakit/palette.h"

#include <algorithm>

#include "datakit/tables.h"

namespace datakit {
namespace {

// The indices 64..255 that are no fixed index, in order; ramp r takes a run of them.
const std::vector<uint8_t>& ownIndices() {
  static const std::vector<uint8_t> v = [] {
    std::vector<uint8_t> o;
    for (int i = 64; i < 256; ++i)
      if (!paletteIndexShared(i)) o.push_back(uint8_t(i));
    return o;
  }();
  return v;
}

Rgb scale(Rgb c, int num, int den) {
  return Rgb{uint8_t(c.r * num / den), uint8_t(c.g * num / den), uint8_t(c.b * num / den)};
}

}  // namespace

bool paletteIndexShared(int index) {
  if (index < 64) return true;
  for (uint8_t f : kPalFixed)
    if (f == index) return true;
  return false;
}

int rampSteps(int ramp) {
  int n = int(ownIndices().size());  // 186
  return n / 8 + (ramp < n % 8 ? 1 : 0);
}

uint8_t rampIndex(int ramp, int step) {
  int start = 0;
  for (int r = 0; r < ramp; ++r) start += rampSteps(r);
  step = std::clamp(step, 0, rampSteps(ramp) - 1);
  return ownIndices()[size_t(start + step)];
}

Palette planPalette(const TrackColours& colours) {
  Palette p{};
  p[0] = Rgb{0, 0, 0};
  for (int i = 1; i < 16; ++i) p[i] = Rgb{uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)};
  p[16] = Rgb{255, 255, 255};
  static const Rgb livery[5] = {{220, 30, 30}, {30, 90, 220}, {240, 200, 20}, {30, 170, 60}, {235, 235, 235}};
  for (int h = 0; h < 5; ++h)
    for (int k = 0; k < 3; ++k) p[17 + h * 3 + k] = scale(livery[h], 5 + 5 * k, 15);
  static const Rgb warm[8] = {{120, 10, 0}, {170, 30, 0}, {210, 60, 0}, {240, 110, 10},
                              {255, 160, 30}, {255, 210, 90}, {72, 72, 72}, {255, 245, 200}};
  for (int i = 0; i < 8; ++i) p[32 + i] = warm[i];
  for (int i = 40; i < 64; ++i) {
    uint8_t v = uint8_t(8 + (i - 40) * 10);
    p[i] = Rgb{v, v, uint8_t(std::min(255, v + 6))};
  }
  p[42] = Rgb{26, 26, 28};
  p[92] = Rgb{34, 32, 30};
  p[196] = Rgb{250, 250, 120};
  p[215] = Rgb{255, 40, 40};
  p[kPalSkidMark] = Rgb{12, 12, 13};
  p[kPalSkidMarkDark] = Rgb{7, 7, 7};
  p[kPalSkidMarkBrown] = Rgb{18, 14, 10};
  p[kPalShadow] = Rgb{5, 5, 6};
  p[244] = Rgb{255, 150, 0};
  p[251] = Rgb{250, 250, 250};
  for (int r = 0; r < 8; ++r) {
    int n = rampSteps(r);
    for (int s = 0; s < n; ++s) p[rampIndex(r, s)] = scale(colours.ramps[r], s + 3, n + 2);
  }
  // Only index 0 may be the key colour.
  for (int i = 1; i < 256; ++i)
    if (p[i].r == 0 && p[i].g == 0 && p[i].b == 0) p[i] = Rgb{1, 1, 1};
  return p;
}

NearestColour::NearestColour(const Palette& p) : pal_(p), cache_(65536, 0) {}

uint8_t NearestColour::operator()(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  size_t key = size_t(r >> 3) << 11 | size_t(g >> 2) << 5 | size_t(b >> 3);
  if (cache_[key]) return uint8_t(cache_[key] - 1);
  int qr = (r & ~7) | 4, qg = (g & ~3) | 2, qb = (b & ~7) | 4;
  int best = 1, bestD = 1 << 30;
  for (int i = 1; i < 256; ++i) {
    int dr = pal_[i].r - qr, dg = pal_[i].g - qg, db = pal_[i].b - qb;
    int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < bestD) bestD = d, best = i;
  }
  cache_[key] = int16_t(best + 1);
  return uint8_t(best);
}

std::vector<uint8_t> planShadeTable(const Palette& p) {
  NearestColour near(p);
  return table256x256([&](int r, int c) -> uint8_t {
    if (r == c) return (c >= 1 && c <= 15) ? uint8_t(32 + (c - 1) * 8 / 15) : uint8_t(c);
    if (c == 0) return 0;
    return near((p[c].r * 3 + p[r].r) / 4, (p[c].g * 3 + p[r].g) / 4, (p[c].b * 3 + p[r].b) / 4);
  });
}

std::vector<uint8_t> planColourTable(const Palette& p) {
  NearestColour near(p);
  return table256x256([&](int r, int c) -> uint8_t {
    if (r == 0) return uint8_t(c);
    if (r >= 6 && r <= 15) {
      if (c == 0) return 0;
      int k = 16 - r;  // 10 (row 6) .. 1 (row 15) tenths of the colour kept, plus a floor
      return near(p[c].r * (k + 1) / 12, p[c].g * (k + 1) / 12, p[c].b * (k + 1) / 12);
    }
    return uint8_t(r);
  });
}

std::vector<uint8_t> planPanTable(const Palette& p) {
  NearestColour near(p);
  return table256x256([&](int r, int c) -> uint8_t {
    if (r == 0) return uint8_t(c);
    return near((p[r].r + p[c].r) / 2, (p[r].g + p[c].g) / 2, (p[r].b + p[c].b) / 2);
  });
}

}  // namespace datakit
