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

void setSharedRoleColours(Palette& p) {
  // Menu fonts, fill and lower half: dark and light of a hue stand well apart in brightness, so
  // that the current item shows; labels red on the panels' dark slate, values blue on the
  // highlighted bronze.
  static const Rgb fonts[6][2] = {{{230, 54, 42}, {178, 30, 24}},    {{255, 214, 170}, {255, 160, 110}},
                                  {{86, 146, 255}, {52, 102, 214}},  {{214, 240, 255}, {140, 208, 255}},
                                  {{150, 122, 118}, {114, 90, 88}},  {{118, 130, 158}, {88, 98, 124}}};
  for (int k = 0; k < 6; ++k) {
    p[kPalFontRole[k]] = fonts[k][0];
    p[kPalFontRole[k] + 1] = fonts[k][1];
  }
  p[kPalFontShadow] = Rgb{8, 8, 14};
  p[kPalFontTime] = Rgb{255, 232, 64}, p[kPalFontTime + 1] = Rgb{236, 168, 24};
  p[kPalFontPosition] = Rgb{255, 255, 255}, p[kPalFontPosition + 1] = Rgb{196, 208, 232};
  p[kPalFontSpeed] = Rgb{150, 255, 130}, p[kPalFontSpeed + 1] = Rgb{64, 204, 72};
  p[kPalFontMini] = Rgb{240, 240, 224};
  p[kPalFontSmall] = Rgb{232, 236, 244}, p[kPalFontSmall + 1] = Rgb{176, 184, 204};
  // Panels: a steel frame round a dark slate body; the highlight table turns them to gold,
  // orange and bronze, each brighter than what it replaces.
  p[253] = Rgb{18, 20, 32};     // outline -> 188
  p[192] = Rgb{150, 160, 190};  // frame line -> 189
  p[194] = Rgb{50, 58, 88};     // inner line -> 244
  p[195] = Rgb{72, 82, 116};    // body rim -> 189
  p[213] = Rgb{38, 44, 68};     // body -> 180
  p[214] = Rgb{30, 35, 57};     // body -> 187
  p[193] = Rgb{22, 26, 45};     // body -> 245
  p[188] = Rgb{70, 46, 16};
  p[189] = Rgb{250, 212, 120};
  p[180] = Rgb{128, 86, 34};
  p[187] = Rgb{110, 72, 28};
  p[245] = Rgb{94, 60, 22};
  p[190] = Rgb{255, 255, 214};  // 196 (the needle's) highlighted
}

bool paletteIndexShared(int index) {
  if (index < 86) return true;
  for (uint8_t f : kPalFixed)
    if (f == index) return true;
  for (uint8_t f : kPalPanelColours)
    if (f == index) return true;
  return false;
}

int rampSteps(int ramp) {
  int n = int(ownIndices().size());  // 148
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
  setSharedRoleColours(p);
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
